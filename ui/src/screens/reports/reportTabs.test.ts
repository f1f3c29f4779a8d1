import { describe, expect, it } from 'vitest';
import { ageingSummary, quantityText, reportContextLine, reportRowNavigation, voucherTypeLabel, type ReportTabId, type RowKey } from './reportTabs';
import type { OpenBillTotals } from '../../api/records';

describe('voucherTypeLabel', () => {
  it.each([
    ['SALES', 'Sales'],
    ['CREDIT_NOTE', 'Credit Note'],
    ['STOCK_JOURNAL', 'Stock Journal'],
    ['RECEIPT_NOTE', 'Receipt Note'],
    ['MANUFACTURING_ENTRY', 'Manufacturing Entry'],
    ['__ODD__CODE_', 'Odd Code'],
    ['', ''],
  ])('%j reads %j', (code, label) => {
    expect(voucherTypeLabel(code)).toBe(label);
  });
});

describe('reportContextLine', () => {
  it.each<[ReportTabId, string]>([
    ['trial-balance', 'As of 31-03-2026'],
    ['balance-sheet', 'As of 31-03-2026'],
    ['receivables', 'Period: 01-04-2025 to 31-03-2026 · Ageing as of 31-03-2026'],
    ['payables', 'Period: 01-04-2025 to 31-03-2026 · Ageing as of 31-03-2026'],
    ['stock-summary', 'Current position'],
    ['daybook', '01-04-2025 – 31-03-2026'],
    ['gstr3b', '01-04-2025 – 31-03-2026'],
  ])('%s: %j', (tab, line) => {
    expect(reportContextLine(tab, '2025-04-01', '2026-03-31')).toBe(line);
  });
});

describe('reportRowNavigation', () => {
  it.each<[number | null, RowKey, number, number | null]>([
    [null, 'ArrowDown', 0, null],
    [3, 'ArrowUp', 0, null],
    [null, 'ArrowUp', 12, 11],
    [null, 'End', 12, 11],
    [null, 'PageUp', 12, 11],
    [null, 'ArrowDown', 12, 0],
    [null, 'Home', 12, 0],
    [null, 'PageDown', 12, 0],
    [0, 'ArrowUp', 12, 0],
    [11, 'ArrowDown', 12, 11],
    [4, 'ArrowDown', 12, 5],
    [4, 'ArrowUp', 12, 3],
    [2, 'PageDown', 12, 11],
    [0, 'PageDown', 30, 10],
    [15, 'PageUp', 30, 5],
    [5, 'PageUp', 30, 0],
    [7, 'Home', 12, 0],
    [7, 'End', 12, 11],
  ])('from %j, %s over %i rows: %j', (current, key, count, next) => {
    expect(reportRowNavigation(current, key, count)).toBe(next);
  });
});

describe('quantityText', () => {
  it.each([
    [1500, '1.5'],
    [10000, '10'],
    [1, '0.001'],
    [120, '0.12'],
    [0, '0'],
    [-2500, '-2.5'],
  ])('%i thousandths read %j', (milli, text) => {
    expect(quantityText(milli)).toBe(text);
  });
});

describe('ageingSummary', () => {
  // The summary showed four buckets ("90+") beside rows of the core's five.
  it('shows the core\'s five bands of every open bill, the ones its rows show, an empty band at zero', () => {
    const bucket = (ageing_bucket: string, outstanding_paise: number) => ({ ageing_bucket, outstanding_paise, bill_count: 1 });
    const totals = { outstanding_paise: 111, bill_count: 6, party_count: 1,
      buckets: [bucket('0-30', 3), bucket('61-90', 12), bucket('91-180', 32), bucket('180+', 64)] } as OpenBillTotals;
    expect(ageingSummary(totals)).toEqual([
      { bucket: '0-30', amount: 3 },
      { bucket: '31-60', amount: 0 },
      { bucket: '61-90', amount: 12 },
      { bucket: '91-180', amount: 32 },
      { bucket: '180+', amount: 64 },
    ]);
  });
});
