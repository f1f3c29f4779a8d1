// The reports screen's sixteen tabs and the small texts every rendering of a
// report shares: the voucher type labels, the context line under the title,
// the keyboard's row moves and plain quantities. Screen, sections, CSV and
// PDF all read them from here so that they cannot drift apart.
import type {
  BalanceSheet,
  DayBookRow,
  GrossProfitReport,
  GstLiabilitySummary,
  Gstr1Working,
  Gstr3bWorking,
  GstValidationWarning,
  GstRegisterRow,
  HsnSummaryRow,
  LedgerStatement,
  OpenBillTotals,
  OutstandingBillRow,
  ProfitAndLoss,
  StockMovementReport,
  StockSummaryRow,
  StockValuationRow,
  TrialBalance,
} from '../../api/records';
import { formatDate } from '../../shell/format';
import { ageingBands } from '../dashboard/dashboardFigures';

export type ReportTabId =
  | 'daybook'
  | 'ledger'
  | 'trial-balance'
  | 'pl'
  | 'balance-sheet'
  | 'stock-summary'
  | 'stock-movement'
  | 'receivables'
  | 'payables'
  | 'gst-sales'
  | 'gst-purchase'
  | 'hsn-summary'
  | 'gst-liability'
  | 'gstr1'
  | 'gstr3b'
  | 'gst-validation';

// Which date inputs a tab shows.
export type DateInputs = 'range' | 'as-of' | 'none';

export interface ReportTab {
  id: ReportTabId;
  label: string;
  dates: DateInputs;
}

export const reportTabs: readonly ReportTab[] = [
  { id: 'daybook', label: 'Day Book', dates: 'range' },
  { id: 'ledger', label: 'Ledger', dates: 'range' },
  { id: 'trial-balance', label: 'Trial Balance', dates: 'as-of' },
  { id: 'pl', label: 'Profit & Loss', dates: 'range' },
  { id: 'balance-sheet', label: 'Balance Sheet', dates: 'as-of' },
  { id: 'stock-summary', label: 'Stock Summary', dates: 'none' },
  { id: 'stock-movement', label: 'Stock Movement', dates: 'range' },
  { id: 'receivables', label: 'Receivables', dates: 'range' },
  { id: 'payables', label: 'Payables', dates: 'range' },
  { id: 'gst-sales', label: 'GST Sales Register', dates: 'range' },
  { id: 'gst-purchase', label: 'GST Purchase Register', dates: 'range' },
  { id: 'hsn-summary', label: 'HSN Summary', dates: 'range' },
  { id: 'gst-liability', label: 'GST Liability', dates: 'range' },
  { id: 'gstr1', label: 'GSTR-1 Working', dates: 'range' },
  { id: 'gstr3b', label: 'GSTR-3B Working', dates: 'range' },
  { id: 'gst-validation', label: 'GST Validation', dates: 'range' },
];

export function isReportTab(id: string | undefined): id is ReportTabId {
  return reportTabs.some((tab) => tab.id === id);
}

export function tabLabel(id: ReportTabId): string {
  return reportTabs.find((tab) => tab.id === id)?.label ?? id;
}

// The printed and saved forms of these tabs are wide tables.
const landscapeTabs: ReadonlySet<ReportTabId> = new Set([
  'stock-summary',
  'stock-movement',
  'receivables',
  'payables',
  'gst-sales',
  'gst-purchase',
  'hsn-summary',
  'gst-validation',
]);

export function tabOrientation(id: ReportTabId): 'portrait' | 'landscape' {
  return landscapeTabs.has(id) ? 'landscape' : 'portrait';
}

// The open bills as of `asOf` read so far, a page at a time, with the totals
// of all of them; `nextCursor` is null once every bill is read.
export interface OpenBillsResult {
  asOf: string;
  rows: OutstandingBillRow[];
  totals: OpenBillTotals;
  nextCursor: string | null;
}

// What each tab keeps as its result.
export interface ReportResults {
  daybook: DayBookRow[];
  ledger: LedgerStatement;
  'trial-balance': TrialBalance;
  pl: { pl: ProfitAndLoss; profitability: GrossProfitReport | null };
  'balance-sheet': BalanceSheet;
  'stock-summary': { rows: StockSummaryRow[]; valuation: StockValuationRow[] | null };
  'stock-movement': StockMovementReport;
  receivables: OpenBillsResult;
  payables: OpenBillsResult;
  'gst-sales': GstRegisterRow[];
  'gst-purchase': GstRegisterRow[];
  'hsn-summary': HsnSummaryRow[];
  'gst-liability': GstLiabilitySummary;
  gstr1: Gstr1Working;
  gstr3b: Gstr3bWorking;
  'gst-validation': GstValidationWarning[];
}

export type AnyReportResult = { [K in ReportTabId]: { tab: K; data: ReportResults[K] } }[ReportTabId];

const voucherTypeLabels: Readonly<Record<string, string>> = {
  SALES: 'Sales',
  PURCHASE: 'Purchase',
  RECEIPT: 'Receipt',
  PAYMENT: 'Payment',
  CONTRA: 'Contra',
  JOURNAL: 'Journal',
  CREDIT_NOTE: 'Credit Note',
  DEBIT_NOTE: 'Debit Note',
  STOCK_JOURNAL: 'Stock Journal',
  DELIVERY_NOTE: 'Delivery Note',
  RECEIPT_NOTE: 'Receipt Note',
  // Year closing's voucher that carries a closed year's result into the next.
  OPENING: 'Year-end Carry',
};

export function voucherTypeLabel(code: string): string {
  if (Object.hasOwn(voucherTypeLabels, code)) return voucherTypeLabels[code];
  return code
    .toLowerCase()
    .split('_')
    .filter((part) => part !== '')
    .map((part) => part.charAt(0).toUpperCase() + part.slice(1))
    .join(' ');
}

export function reportContextLine(tab: ReportTabId, from: string, to: string): string {
  if (tab === 'trial-balance' || tab === 'balance-sheet') return `As of ${formatDate(to)}`;
  if (tab === 'receivables' || tab === 'payables') {
    return `Period: ${formatDate(from)} to ${formatDate(to)} · Ageing as of ${formatDate(to)}`;
  }
  if (tab === 'stock-summary') return 'Current position';
  return `${formatDate(from)} – ${formatDate(to)}`;
}

export type RowKey = 'ArrowUp' | 'ArrowDown' | 'Home' | 'End' | 'PageUp' | 'PageDown';

export const rowKeys: readonly string[] = ['ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown'];

const PAGE = 10;

// The row the keyboard moves to, or null when there are no rows.
export function reportRowNavigation(current: number | null, key: RowKey, count: number): number | null {
  if (count <= 0) return null;
  const last = count - 1;
  if (current === null) return key === 'ArrowUp' || key === 'End' || key === 'PageUp' ? last : 0;
  const clamp = (n: number) => Math.min(last, Math.max(0, n));
  switch (key) {
    case 'ArrowUp':
      return clamp(current - 1);
    case 'ArrowDown':
      return clamp(current + 1);
    case 'Home':
      return 0;
    case 'End':
      return last;
    case 'PageUp':
      return clamp(current - PAGE);
    case 'PageDown':
      return clamp(current + PAGE);
  }
}

// Thousandths as a plain decimal: 1500 is "1.5", 10000 is "10".
export function quantityText(milli: number): string {
  const sign = milli < 0 ? '-' : '';
  const mag = Math.abs(Math.trunc(milli));
  const whole = Math.floor(mag / 1000);
  const rest = mag % 1000;
  if (rest === 0) return `${sign}${whole}`;
  return `${sign}${whole}.${String(rest).padStart(3, '0').replace(/0+$/, '')}`;
}

// Basis points as a percentage with two decimals: 1850 is "18.50".
export function basisPointsText(bp: number): string {
  return (bp / 100).toFixed(2);
}

// The receivables screen's ageing summary, from the totals of every open
// bill: the core's bands, the same as the rows', each with what is
// outstanding in it (nothing when no bill is).
export function ageingSummary(totals: OpenBillTotals): { bucket: string; amount: number }[] {
  return ageingBands.map((bucket) => ({ bucket, amount: totals.buckets.find((b) => b.ageing_bucket === bucket)?.outstanding_paise ?? 0 }));
}
