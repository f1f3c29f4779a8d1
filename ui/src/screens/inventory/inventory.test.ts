import { describe, expect, it } from 'vitest';
import type { StockValuationRow } from '../../api/records';
import { paise } from '../../shell/format';
import { ADJUSTMENT_REQUIRED, adjustmentProblem } from './GodownsStockAdjustment';
import { bomComponents } from './Manufacturing';
import { valuationCsvName, valuationCsvRows } from './StockValuation';
import { plainQuantity } from './quantity';

const year = { start_date: '2025-04-01', end_date: '2026-03-31' };
const form = { itemId: 'i', date: '2025-06-01', quantity: '1', reason: 'Count' };

describe('the stock adjustment form', () => {
  it.each([
    ['no item', { itemId: '' }, ADJUSTMENT_REQUIRED],
    ['no date', { date: '' }, ADJUSTMENT_REQUIRED],
    ['four decimals', { quantity: '1.2345' }, ADJUSTMENT_REQUIRED],
    ['not a number', { quantity: 'two' }, ADJUSTMENT_REQUIRED],
    ['a reason of spaces', { reason: '   ' }, ADJUSTMENT_REQUIRED],
    ['a date before the year', { date: '2025-03-31' }, 'Date must be within the active financial year (01-04-2025 to 31-03-2026).'],
    ['a date after the year', { date: '2026-04-01' }, 'Date must be within the active financial year (01-04-2025 to 31-03-2026).'],
    ['the last day of the year', { date: '2026-03-31' }, null],
    ['a quantity with spaces around it', { quantity: ' 2.5 ' }, null],
  ])('%s', (_, change, problem) => {
    expect(adjustmentProblem({ ...form, ...change }, year)).toBe(problem);
  });
});

describe('saving a BOM', () => {
  it('keeps the rows with a component and a valid quantity, in screen order, in thousandths', () => {
    const rows = [
      { key: 1, itemId: 'a', quantity: 'abc' },
      { key: 2, itemId: 'b', quantity: '2.01' },
      { key: 3, itemId: '', quantity: '1' },
      { key: 4, itemId: 'c', quantity: '0' },
      { key: 5, itemId: 'd', quantity: '1.2345' },
    ];
    expect(bomComponents(rows)).toEqual([
      { component_item_id: 'b', quantity_per_unit_scaled: 2010 },
      { component_item_id: 'c', quantity_per_unit_scaled: 0 },
    ]);
  });
});

describe('the valuation export', () => {
  it('puts the valuation before the average cost, in plain rupees', () => {
    const row: StockValuationRow = {
      item_id: 'i',
      item_name: 'Widget "A", large',
      unit_code: 'NOS',
      quantity_on_hand_scaled: 2010,
      valuation_paise: paise(12345678),
      average_cost_paise_per_unit: paise(5),
      method: 'FIFO',
      has_estimated_cost_movements: false,
      has_negative_stock_movements: false,
    };
    expect(valuationCsvRows([row])).toEqual([
      ['Item', 'Unit', 'Qty on Hand', 'Valuation', 'Avg Cost/Unit'],
      ['Widget "A", large', 'NOS', '2.01', '123456.78', '0.05'],
    ]);
    expect(valuationCsvName('FIFO', '2025-06-01')).toBe('stock-valuation-FIFO-2025-06-01.csv');
  });
});

describe('quantities on these screens', () => {
  it.each([
    [2010, '2.01'],
    [3000, '3'],
    [10000, '10'],
    [-500, '-0.5'],
    [1, '0.001'],
    [0, '0'],
  ])('%i thousandths show as %s', (milli, text) => {
    expect(plainQuantity(milli)).toBe(text);
  });
});
