// What the dashboard works out from the core's answers: the period of each
// preset, the ageing buckets, the trend rows, the GST and cash sums and the
// Action Center's items. The screen only draws these; nothing here asks the
// core, and every sum is of integer paise.
//
// "Today" and the presets are the workstation's local calendar date (in India
// the UTC date is still yesterday until 05:30), so the figures move at local
// midnight.
import type {
  BackupEntry,
  DayBookRow,
  ExpiryReportRow,
  FinancialYear,
  GstLiabilitySummary,
  IntegrityIssue,
  MisPeriodRow,
  OpenBillTotals,
  ReorderReportRow,
} from '../../api/records';
import { currentFinancialYear, formatDate, formatRupees, padTwoDigits, toIsoDate } from '../../shell/format';

export type PresetKey = 'today' | 'week' | 'month' | 'quarter' | 'fy' | 'custom';

export const presets: readonly { key: PresetKey; label: string }[] = [
  { key: 'today', label: 'Today' },
  { key: 'week', label: 'This Week' },
  { key: 'month', label: 'This Month' },
  { key: 'quarter', label: 'This Quarter' },
  { key: 'fy', label: 'Financial Year' },
  { key: 'custom', label: 'Custom' },
];

export interface Period {
  from: string;
  to: string;
  label: string;
}

export interface PeriodInputs {
  now: Date;
  years: readonly Pick<FinancialYear, 'start_date' | 'end_date' | 'is_current'>[];
  customFrom: string;
  customTo: string;
}

// The date a balance card stands at, as the user reads dates: "as of 17-12-2026".
export function asOfText(date: string): string {
  return `as of ${formatDate(date)}`;
}

export function presetLabel(key: PresetKey): string {
  return presets.find((p) => p.key === key)!.label;
}

// The period a preset stands for on the local date of `now`.
export function presetPeriod(key: PresetKey, { now, years, customFrom, customTo }: PeriodInputs): Period {
  const today = toIsoDate(now);
  const label = presetLabel(key);
  switch (key) {
    case 'today':
      return { from: today, to: today, label };
    case 'week': {
      // Monday starts the week: getDay() is 0 on a Sunday.
      const sinceMonday = (now.getDay() + 6) % 7;
      const monday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - sinceMonday);
      return { from: toIsoDate(monday), to: today, label };
    }
    case 'month':
      return { from: `${today.slice(0, 8)}01`, to: today, label };
    case 'quarter': {
      const firstMonth = Math.floor(now.getMonth() / 3) * 3 + 1;
      return { from: `${today.slice(0, 5)}${padTwoDigits(firstMonth)}-01`, to: today, label };
    }
    case 'fy': {
      const year = currentFinancialYear(years);
      if (!year) return { from: today, to: today, label };
      return { from: year.start_date, to: year.end_date < today ? year.end_date : today, label };
    }
    case 'custom':
      return { from: customFrom || today, to: customTo || today, label };
  }
}

// ---- ageing ----

export interface AgeingBucket {
  label: string;
  amountPaise: number;
  count: number;
}

// The core's ageing bands of a bill, youngest first: the receivables and
// payables reports show these, in their rows and in their summary.
export const ageingBands = ['0-30', '31-60', '61-90', '91-180', '180+'] as const;

// The dashboard shows the core's bands as four: the two past 90 days together.
const AGEING_LABELS: Readonly<Record<string, string>> = { '0-30': '0-30', '31-60': '31-60', '61-90': '61-90', '91-180': '90+', '180+': '90+' };

export function ageingBuckets(totals: Pick<OpenBillTotals, 'buckets'>): AgeingBucket[] {
  const buckets = ['0-30', '31-60', '61-90', '90+'].map((label) => ({ label, amountPaise: 0, count: 0 }));
  for (const b of totals.buckets) {
    const bucket = buckets.find((x) => x.label === AGEING_LABELS[b.ageing_bucket]);
    if (!bucket) continue;
    bucket.amountPaise += b.outstanding_paise;
    bucket.count += b.bill_count;
  }
  return buckets;
}

// A bar's width in percent of the largest value shown beside it (at least 1,
// so that an all-zero chart divides by something).
export function barPercent(value: number, values: readonly number[]): number {
  const largest = Math.max(1, ...values);
  return Math.max(0, Math.min(100, (value / largest) * 100));
}

export function sumPaise(values: readonly number[]): number {
  return values.reduce((sum, v) => sum + v, 0);
}

// ---- trends ----

export interface TrendRow {
  month: string;
  salesPaise: number;
  purchasesPaise: number;
}

export function salesPurchaseTrend(sales: readonly MisPeriodRow[], purchases: readonly MisPeriodRow[]): TrendRow[] {
  const months = [...new Set([...sales.map((r) => r.period), ...purchases.map((r) => r.period)])].sort();
  const total = (rows: readonly MisPeriodRow[], month: string) => rows.find((r) => r.period === month)?.total_paise ?? 0;
  return months.map((month) => ({ month, salesPaise: total(sales, month), purchasesPaise: total(purchases, month) }));
}

const voucherAmount = (row: Pick<DayBookRow, 'debit_paise' | 'credit_paise'>) => Math.max(row.debit_paise, row.credit_paise);

export function cashFlow(rows: readonly DayBookRow[]): { inPaise: number; outPaise: number } {
  const of = (type: string) => sumPaise(rows.filter((r) => r.voucher_type === type).map(voucherAmount));
  return { inPaise: of('RECEIPT'), outPaise: of('PAYMENT') };
}

// ---- GST ----

export function gstFigures(s: GstLiabilitySummary): { outputPaise: number; inputPaise: number; netLabel: string; netPaise: number } {
  return {
    outputPaise: s.output_cgst_paise + s.output_sgst_paise + s.output_igst_paise,
    inputPaise: s.input_cgst_paise + s.input_sgst_paise + s.input_igst_paise,
    netLabel: s.net_liability_paise < 0 ? 'Net GST Credit' : 'Net GST Payable',
    netPaise: Math.abs(s.net_liability_paise),
  };
}

// ---- recent activity ----

const VOUCHER_SCREENS: Readonly<Record<string, string>> = {
  SALES: 'sales-invoice',
  PURCHASE: 'purchase-invoice',
  CREDIT_NOTE: 'credit-notes',
  DEBIT_NOTE: 'debit-notes',
  RECEIPT: 'receipt',
  PAYMENT: 'payment',
  CONTRA: 'contra',
  JOURNAL: 'journal',
};

export function voucherScreenId(voucherType: string): string {
  return Object.hasOwn(VOUCHER_SCREENS, voucherType) ? VOUCHER_SCREENS[voucherType] : 'day-book';
}

// The day book lists oldest first; the dashboard shows its last ten, newest first.
export function recentActivity(rows: readonly DayBookRow[]): { row: DayBookRow; amountPaise: number }[] {
  return rows
    .slice(-10)
    .reverse()
    .map((row) => ({ row, amountPaise: voucherAmount(row) }));
}

// ---- Action Center ----

export type Severity = 'IMPORTANT' | 'ATTENTION' | 'INFO';

export interface ActionItem {
  id: string;
  severity: Severity;
  headline: string;
  detail: string;
  actionLabel: string;
  target: string;
}

// Each source is the answer of its call, or undefined when that call failed
// (or has not answered): a failed call adds nothing.
export interface ActionSources {
  nowMs: number;
  // The open bills' totals, with the part due before today.
  receivables?: OpenBillTotals;
  payables?: OpenBillTotals;
  reorder?: readonly ReorderReportRow[];
  expiry?: readonly ExpiryReportRow[];
  integrity?: readonly IntegrityIssue[];
  backups?: readonly BackupEntry[];
}

const plural = (n: number, word: string, suffix = 's') => `${n} ${word}${n === 1 ? '' : suffix}`;

const MS_PER_DAY = 86_400_000;

// Whole days elapsed since the moment, rounded down.
export function backupAgeDays(createdAt: string, nowMs: number): number {
  return Math.floor((nowMs - Date.parse(createdAt)) / MS_PER_DAY);
}

function overdueItem(totals: OpenBillTotals | undefined, side: 'receivables' | 'payables'): ActionItem[] {
  if (!totals || totals.overdue_bill_count === 0) return [];
  const parties = totals.overdue_party_count;
  const amount = formatRupees(totals.overdue_paise);
  return side === 'receivables'
    ? [{
        id: 'overdue-receivables', severity: 'ATTENTION', headline: `${amount} overdue from ${plural(parties, 'customer')}`,
        detail: 'These customer payments are past their due date.', actionLabel: 'View Receivables', target: 'receivables',
      }]
    : [{
        id: 'overdue-payables', severity: 'ATTENTION', headline: `${amount} overdue to ${plural(parties, 'supplier')}`,
        detail: 'These supplier payments are past their due date.', actionLabel: 'View Payables', target: 'payables',
      }];
}

function batchItem(rows: readonly ExpiryReportRow[] | undefined): ActionItem[] {
  const expired = (rows ?? []).filter((r) => r.bucket === 'EXPIRED').length;
  const expiring = (rows ?? []).filter((r) => r.bucket === 'EXPIRING_30').length;
  const n = expired + expiring;
  if (n === 0) return [];
  return [{
    id: 'batches', severity: expired > 0 ? 'IMPORTANT' : 'ATTENTION',
    headline: `${plural(n, 'batch', 'es')} ${expired > 0 ? 'expired or expiring soon' : 'expiring soon'}`,
    detail: expired > 0 ? `${expired} already expired.` : 'Review before they expire.', actionLabel: 'Review', target: 'batch',
  }];
}

function backupItem(entries: readonly BackupEntry[] | undefined, nowMs: number): ActionItem[] {
  if (entries === undefined) return [];
  if (entries.length === 0) {
    return [{
      id: 'backup', severity: 'INFO', headline: 'No backup has been taken yet', detail: 'Create a backup to protect your business data.',
      actionLabel: 'Backup Now', target: 'backup',
    }];
  }
  // The newest by its text; of equal ones, the first listed.
  const latest = entries.reduce((best, e) => (e.created_at > best.created_at ? e : best));
  const days = backupAgeDays(latest.created_at, nowMs);
  if (!(days >= 14)) return [];
  return [{
    id: 'backup', severity: 'ATTENTION', headline: `Last backup was ${days} days ago`, detail: 'Consider creating a fresh backup.',
    actionLabel: 'Open Backup', target: 'backup',
  }];
}

const SEVERITY_ORDER: readonly Severity[] = ['IMPORTANT', 'ATTENTION', 'INFO'];

// The items in severity order, keeping their listed order within a severity
// (Array.prototype.sort is stable).
export function actionItems(s: ActionSources): ActionItem[] {
  const reorder = s.reorder ?? [];
  const high = (s.integrity ?? []).filter((i) => i.severity === 'HIGH').length;
  const items: ActionItem[] = [
    ...overdueItem(s.receivables, 'receivables'),
    ...overdueItem(s.payables, 'payables'),
    ...(reorder.length > 0
      ? [{
          id: 'low-stock', severity: 'ATTENTION' as const, headline: `${plural(reorder.length, 'item')} below reorder level`,
          detail: 'Restock soon to avoid running out.', actionLabel: 'Review Stock', target: 'batch',
        }]
      : []),
    ...batchItem(s.expiry),
    ...(high > 0
      ? [{
          id: 'integrity', severity: 'IMPORTANT' as const, headline: `${plural(high, 'data integrity issue')} found`,
          detail: 'These may affect the accuracy of your reports.', actionLabel: 'Review', target: 'audit',
        }]
      : []),
    ...backupItem(s.backups, s.nowMs),
  ];
  return items.sort((a, b) => SEVERITY_ORDER.indexOf(a.severity) - SEVERITY_ORDER.indexOf(b.severity));
}

export const severityLabels: Readonly<Record<Severity, string>> = { IMPORTANT: 'Important: ', ATTENTION: 'Attention: ', INFO: 'Info: ' };
