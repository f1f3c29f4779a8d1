import { describe, expect, it } from 'vitest';
import type { BackupEntry, DayBookRow, ExpiryReportRow, MisPeriodRow, OpenBillTotals, ReorderReportRow } from '../../api/records';
import {
  asOfText,
  actionItems,
  ageingBuckets,
  backupAgeDays,
  presetPeriod,
  recentActivity,
  salesPurchaseTrend,
  voucherScreenId,
  type PresetKey,
} from './dashboardFigures';

// Local dates: the tests run in the time zone of the workstation, as the screen does.
const at = (y: number, m: number, d: number, h = 10) => new Date(y, m - 1, d, h);
const years = [
  { start_date: '2024-04-01', end_date: '2025-03-31', is_current: true },
  { start_date: '2025-04-01', end_date: '2026-03-31', is_current: false },
];

// The balance cards said "as of 2026-12-17"; dates read DD-MM-YYYY everywhere else.
describe('the date of the balance cards', () => {
  it('reads as the user writes a date', () => {
    expect(asOfText('2026-12-17')).toBe('as of 17-12-2026');
  });
});

describe('the period presets', () => {
  it.each<[string, PresetKey, Date, string, string]>([
    ['today is today', 'today', at(2025, 6, 15), '2025-06-15', '2025-06-15'],
    ['a week from a Sunday starts the Monday before', 'week', at(2025, 6, 15), '2025-06-09', '2025-06-15'],
    ['a week on a Monday is that day', 'week', at(2025, 6, 9), '2025-06-09', '2025-06-09'],
    ['a week across a month', 'week', at(2025, 7, 2), '2025-06-30', '2025-07-02'],
    ['this month on 31 January starts on 1 January', 'month', at(2026, 1, 31), '2026-01-01', '2026-01-31'],
    ['this quarter on 15 November starts on 1 October', 'quarter', at(2025, 11, 15), '2025-10-01', '2025-11-15'],
    ['this quarter on 31 March starts on 1 January', 'quarter', at(2026, 3, 31), '2026-01-01', '2026-03-31'],
    ['the financial year of a closed past year ends on its end date', 'fy', at(2025, 6, 15), '2024-04-01', '2025-03-31'],
    ['custom without dates is today', 'custom', at(2025, 6, 15), '2025-06-15', '2025-06-15'],
  ])('%s', (_, key, now, from, to) => {
    expect(presetPeriod(key, { now, years, customFrom: '', customTo: '' })).toMatchObject({ from, to });
  });

  it('takes the local date, not the UTC one, just after local midnight', () => {
    // 00:30 local: in India the UTC date is still the day before.
    expect(presetPeriod('today', { now: at(2025, 7, 1, 0), years, customFrom: '', customTo: '' }).from).toBe('2025-07-01');
  });

  it('cuts the current year at today, and without years gives today', () => {
    const current = [{ start_date: '2025-04-01', end_date: '2026-03-31', is_current: true }];
    expect(presetPeriod('fy', { now: at(2025, 6, 15), years: current, customFrom: '', customTo: '' })).toMatchObject({ from: '2025-04-01', to: '2025-06-15' });
    expect(presetPeriod('fy', { now: at(2025, 6, 15), years: [], customFrom: '', customTo: '' })).toMatchObject({ from: '2025-06-15', to: '2025-06-15' });
    expect(presetPeriod('custom', { now: at(2025, 6, 15), years: [], customFrom: '2025-05-01', customTo: '2025-05-31' })).toMatchObject({
      from: '2025-05-01', to: '2025-05-31', label: 'Custom',
    });
  });
});

const totals = (outstanding: number, bills: number, parties: number, buckets: [string, number, number][] = []): OpenBillTotals =>
  ({
    outstanding_paise: outstanding, bill_count: bills, party_count: parties,
    buckets: buckets.map(([ageing_bucket, outstanding_paise, bill_count]) => ({ ageing_bucket, outstanding_paise, bill_count })),
    overdue_paise: 0, overdue_bill_count: 0, overdue_party_count: 0,
  }) as OpenBillTotals;
// Totals of which the given part is overdue.
const overdue = (amount: number, bills: number, parties: number): OpenBillTotals =>
  ({ ...totals(amount + 999, bills + 1, parties + 1), overdue_paise: amount, overdue_bill_count: bills, overdue_party_count: parties }) as OpenBillTotals;

describe('the ageing widgets', () => {
  it('show the core\'s five buckets as four, "91-180" and "180+" together as "90+", with amounts and counts', () => {
    const buckets = ageingBuckets(totals(1005, 5, 3, [['0-30', 100, 1], ['31-60', 200, 1], ['61-90', 300, 1], ['91-180', 400, 1], ['180+', 5, 1]]));
    expect(buckets).toEqual([
      { label: '0-30', amountPaise: 100, count: 1 },
      { label: '31-60', amountPaise: 200, count: 1 },
      { label: '61-90', amountPaise: 300, count: 1 },
      { label: '90+', amountPaise: 405, count: 2 },
    ]);
  });
});

describe('the trends and recent activity', () => {
  const mis = (period: string, total: number) => ({ period, total_paise: total, taxable_paise: 0, tax_paise: 0, voucher_count: 1 }) as MisPeriodRow;
  it('merges the months of both lists in order, with 0 for a missing month', () => {
    expect(salesPurchaseTrend([mis('2025-06', 10), mis('2025-04', 5)], [mis('2025-05', 7), mis('2025-06', 3)])).toEqual([
      { month: '2025-04', salesPaise: 5, purchasesPaise: 0 },
      { month: '2025-05', salesPaise: 0, purchasesPaise: 7 },
      { month: '2025-06', salesPaise: 10, purchasesPaise: 3 },
    ]);
  });

  it('shows the last ten day book rows newest first, each opening its voucher screen', () => {
    const rows = Array.from({ length: 12 }, (_, i) => ({ voucher_id: `v${i}`, voucher_type: 'SALES', debit_paise: i, credit_paise: 100 - i }) as DayBookRow);
    const recent = recentActivity(rows);
    expect(recent.map((r) => r.row.voucher_id)).toEqual(['v11', 'v10', 'v9', 'v8', 'v7', 'v6', 'v5', 'v4', 'v3', 'v2']);
    expect(recent[0].amountPaise).toBe(89);
    expect(['SALES', 'CREDIT_NOTE', 'JOURNAL', 'STOCK_ADJUSTMENT'].map(voucherScreenId)).toEqual(['sales-invoice', 'credit-notes', 'journal', 'day-book']);
  });
});

describe('the Action Center', () => {
  const nowMs = Date.parse('2025-06-15T10:00:00Z');
  const backup = (createdAt: string) => ({ name: 'b', path: '/b', created_at: createdAt, size_bytes: 1 }) as BackupEntry;
  const expiry = (bucket: string) => ({ batch_id: bucket, bucket }) as ExpiryReportRow;
  const reorder = (id: string) => ({ item_id: id }) as ReorderReportRow;

  it('shows the overdue bills\' total and parties as one item, none when nothing is overdue, one party in the singular', () => {
    const [item] = actionItems({ nowMs, receivables: overdue(500, 5, 2), backups: [backup('2025-06-14T10:00:00Z')] });
    expect(item).toMatchObject({ severity: 'ATTENTION', headline: '₹5.00 overdue from 2 customers', actionLabel: 'View Receivables', target: 'receivables' });
    expect(actionItems({ nowMs, payables: overdue(250, 1, 1) })[0].headline).toBe('₹2.50 overdue to 1 supplier');
    expect(actionItems({ nowMs, receivables: totals(700, 3, 2), payables: totals(0, 0, 0) })).toEqual([]);
  });

  it('puts an expired batch first as IMPORTANT, before every ATTENTION item', () => {
    const items = actionItems({ nowMs, receivables: overdue(100, 1, 1), reorder: [reorder('x')], expiry: [expiry('EXPIRING_30'), expiry('EXPIRED'), expiry('FRESH')] });
    expect(items.map((i) => [i.severity, i.headline, i.detail])).toEqual([
      ['IMPORTANT', '2 batches expired or expiring soon', '1 already expired.'],
      ['ATTENTION', '₹1.00 overdue from 1 customer', 'These customer payments are past their due date.'],
      ['ATTENTION', '1 item below reorder level', 'Restock soon to avoid running out.'],
    ]);
    expect(actionItems({ nowMs, expiry: [expiry('EXPIRING_30')] })[0]).toMatchObject({ severity: 'ATTENTION', headline: '1 batch expiring soon', detail: 'Review before they expire.' });
  });

  it('counts only HIGH integrity issues', () => {
    const issues = [{ severity: 'HIGH' }, { severity: 'LOW' }, { severity: 'HIGH' }].map((i) => ({ issue: '', reference: '', suggested_action: '', ...i }));
    expect(actionItems({ nowMs, integrity: issues })[0]).toMatchObject({ severity: 'IMPORTANT', headline: '2 data integrity issues found', target: 'audit' });
  });

  it.each<[string, BackupEntry[] | undefined, string | null]>([
    ['no backup asks for one', [], 'No backup has been taken yet'],
    ['a backup 13 days old adds nothing', [backup('2025-06-02T10:00:00Z')], null],
    ['a backup 14 days old is flagged', [backup('2025-06-01T10:00:00Z')], 'Last backup was 14 days ago'],
    ['only the newest backup counts', [backup('2025-01-01T10:00:00Z'), backup('2025-06-10T10:00:00Z')], null],
    ['a failed list adds nothing', undefined, null],
  ])('backup: %s', (_, backups, headline) => {
    const items = actionItems({ nowMs, backups });
    expect(items[0]?.headline ?? null).toBe(headline);
  });

  it('ages a backup in whole elapsed days, rounded down', () => {
    expect(backupAgeDays('2025-06-01T10:00:01Z', nowMs)).toBe(13);
    expect(backupAgeDays('2025-06-01T10:00:00Z', nowMs)).toBe(14);
  });
});
