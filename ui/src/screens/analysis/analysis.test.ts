import { afterEach, describe, expect, it, vi } from 'vitest';
import type { GrossProfitReport, MisPeriodRow } from '../../api/records';
import { csvText } from '../../api/fileTransfer';
import { reportIds } from '../../shell/recentReports';
import { screenEntryById } from '../../shell/navigation/screenRegistry';
import { misReportModel, salesCsvName, salesCsvRows } from './misReport';
import { periodDays, ratioFigures, type RatioInputs } from './ratios';
import {
  DEFAULT_FAVORITES,
  moveHighlight,
  readFavoriteReports,
  reportCatalogue,
  searchReports,
  shownCategories,
  toggleFavoriteReport,
} from './reportCatalogue';
import { defaultMisFrom } from './MisReports';

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('the ratios', () => {
  const base: RatioInputs = {
    grossMarginBasisPoints: 2500, incomePaise: 1_000_000, profitOrLossPaise: 123_456, totalLiabilitiesPaise: 30_000_000,
    totalEquityPaise: 20_000_000, outstandingPaise: 500_000, cogsPaise: 750_000, closingStockPaise: 300_000, from: '2026-04-01', to: '2026-04-30',
  };

  it('computes the five figures from paise, halves rounded up', () => {
    expect(ratioFigures(base)).toEqual({
      grossProfit: '25.00%',
      netProfit: '12.35%', // 1234.56 bp -> 1235
      debtEquity: '1.50x', // 3,00,000.00 / 2,00,000.00
      receivableDays: '15 days', // 5000 / 10000 * 29 = 14.5 -> 15
      inventoryTurnover: '2.50x',
    });
  });

  it.each<[string, Partial<RatioInputs>, Partial<Record<keyof ReturnType<typeof ratioFigures>, string>>]>([
    ['zero income and revenue', { incomePaise: 0, grossMarginBasisPoints: 0 }, { grossProfit: '0.00%', netProfit: '—', receivableDays: '—' }],
    ['zero equity', { totalEquityPaise: 0 }, { debtEquity: '—' }],
    ['negative equity', { totalEquityPaise: -20_000_000 }, { debtEquity: '-1.50x' }],
    ['a loss', { profitOrLossPaise: -50_000 }, { netProfit: '-5.00%' }],
    ['no closing stock', { closingStockPaise: 0 }, { inventoryTurnover: '—' }],
    ['a multiple rounded half up at the second place', { totalLiabilitiesPaise: 3_010, totalEquityPaise: 2_000 }, { debtEquity: '1.51x' }],
    ['products past 2^53 paise stay exact', { profitOrLossPaise: 9_007_199_254_740_991, incomePaise: 9_007_199_254_740_993 }, { netProfit: '100.00%' }],
  ])('%s', (_, change, expected) => {
    expect(ratioFigures({ ...base, ...change })).toMatchObject(expected);
  });

  it.each([
    ['2026-04-01', '2026-04-30', 29],
    ['2026-04-01', '2026-04-01', 1],
    ['2026-04-30', '2026-04-01', 1],
    ['2026-03-01', '2026-04-01', 31],
  ])('counts %s to %s as %i period days', (from, to, days) => {
    expect(periodDays(from, to)).toBe(days);
  });
});

describe('the MIS report', () => {
  const row = (period: string, taxable: number, tax: number): MisPeriodRow => ({ period, taxable_paise: taxable, tax_paise: tax, total_paise: taxable + tax, voucher_count: 2 }) as MisPeriodRow;
  const company = { name: 'Acme', address: null, logo: null };

  it('writes the sales CSV with two decimals, quoted cells, CR LF and no byte-order mark', () => {
    expect(salesCsvName('2025-04-01', '2025-06-15')).toBe('sales-mis-2025-04-01-to-2025-06-15.csv');
    const text = csvText(salesCsvRows([row('2025-06', 123_450, -5)]));
    expect(text).toBe('"Period","Taxable","Tax","Total","Vouchers"\r\n"2025-06","1234.50","-0.05","1234.45","2"');
    expect(text.charCodeAt(0)).not.toBe(0xfeff);
  });

  it('leads with profitability only once it has arrived, and counts as empty without rows', () => {
    const empty = misReportModel(company, '2025-04-01', '2025-06-15', 'FIFO', {});
    expect(empty.sections.map((s) => s.heading)).toEqual(['Sales MIS by Month', 'Purchase MIS by Month', 'Sales by Marketplace Source']);
    expect(empty.sections.every((s) => s.rows.length === 0)).toBe(true);
    const p = { revenue_paise: 100_000, cogs_paise: 60_000, gross_profit_paise: 40_000, gross_margin_basis_points: 4000 } as GrossProfitReport;
    const model = misReportModel(company, '2025-04-01', '2025-06-15', 'FIFO', { profitability: p, sales: [row('2025-05', 100_000, 18_000)] });
    expect(model.context).toBe('01-04-2025 — 15-06-2025 · FIFO');
    expect(model.sections[0].rows).toEqual([['Revenue', '₹1,000.00'], ['COGS (FIFO)', '₹600.00'], ['Gross Profit', '₹400.00'], ['Gross Margin', '40.00%']]);
    expect(model.sections[1].rows).toEqual([['2025-05', '₹1,000.00', '₹180.00', '₹1,180.00', '2']]);
  });

  it('defaults From to 1 April of the calendar year, after To in February', () => {
    expect(defaultMisFrom('2026-02-10')).toBe('2026-04-01');
    expect(defaultMisFrom('2025-06-15')).toBe('2025-04-01');
  });
});

describe('the report catalogue', () => {
  it('lists exactly the reports the shell records as recent, each a screen', () => {
    expect(new Set(reportCatalogue.map((e) => e.id))).toEqual(reportIds);
    for (const entry of reportCatalogue) expect(screenEntryById(entry.id), entry.id).toBeDefined();
    expect(shownCategories().map((c) => c.id)).not.toContain('ecommerce');
  });

  it.each([
    ['customer outstanding', ['receivables']],
    ['  HSN ', ['hsn-summary', 'gst-validation']],
    ['cash & bank', ['bank-reconciliation']],
    ['nothing like this', []],
    ['   ', []],
  ])('finds %j', (query, ids) => {
    expect(searchReports(query).map((e) => e.id)).toEqual(ids);
  });

  it.each<[string, number | null, number, number | null]>([
    ['ArrowDown', null, 5, 0],
    ['ArrowUp', null, 5, 4],
    ['End', null, 5, 4],
    ['PageUp', null, 5, 4],
    ['Home', null, 5, 0],
    ['PageDown', null, 5, 0],
    ['ArrowDown', 4, 5, 4],
    ['ArrowUp', 0, 5, 0],
    ['PageDown', 2, 30, 12],
    ['PageUp', 12, 30, 2],
    ['PageUp', 3, 30, 0],
    ['Tab', 2, 5, null],
    ['ArrowDown', null, 0, null],
  ])('%s from %s of %i results goes to %s', (key, from, count, to) => {
    expect(moveHighlight(key, from, count)).toBe(to);
  });
});

describe('the favourite reports', () => {
  it('start from the defaults, toggle per company, and keep their order', () => {
    expect(readFavoriteReports('c1')).toEqual(DEFAULT_FAVORITES);
    expect(toggleFavoriteReport('c1', 'day-book')).toEqual(['trial-balance', 'receivables']);
    expect(toggleFavoriteReport('c1', 'day-book')).toEqual(['trial-balance', 'receivables', 'day-book']);
    expect(JSON.parse(localStorage.getItem('korva.report-favorites.v1.c1')!)).toEqual(['trial-balance', 'receivables', 'day-book']);
    expect(readFavoriteReports('c2')).toEqual(DEFAULT_FAVORITES);
  });

  it('fall back to the defaults when the stored list is unreadable, and drop a failed write', () => {
    for (const bad of ['not json', '{"a":1}', '[1,2]']) {
      localStorage.setItem('korva.report-favorites.v1.c1', bad);
      expect(readFavoriteReports('c1')).toEqual(DEFAULT_FAVORITES);
    }
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    expect(readFavoriteReports('c1')).toEqual(DEFAULT_FAVORITES);
    expect(toggleFavoriteReport('c1', 'audit')).toEqual([...DEFAULT_FAVORITES, 'audit']);
  });
});
