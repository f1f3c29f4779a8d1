// The report explorer's catalogue: every report the program has, by
// category, each opening the screen-registry entry of the same id; the search
// over it; and the active company's favourite reports, kept in the
// workstation's storage. Storage that cannot be read falls back to the
// defaults and a write that fails is dropped, silently: a preference is never
// an error.
import { readStored, writeStored } from '../../shell/storage';

export interface ReportCategory {
  id: string;
  title: string;
}

export interface CatalogueEntry {
  id: string;
  category: string;
  title: string;
  description: string;
  keywords: readonly string[];
}

export const reportCategories: readonly ReportCategory[] = [
  { id: 'business-overview', title: 'Business Overview' },
  { id: 'accounting', title: 'Accounting' },
  { id: 'sales', title: 'Sales' },
  { id: 'purchases', title: 'Purchases' },
  { id: 'parties-outstanding', title: 'Parties & Outstanding' },
  { id: 'inventory', title: 'Inventory' },
  { id: 'cash-bank', title: 'Cash & Bank' },
  { id: 'gst-tax', title: 'GST & Tax' },
  { id: 'profitability-analysis', title: 'Profitability & Analysis' },
  { id: 'audit-verification', title: 'Audit / Verification' },
  { id: 'ecommerce', title: 'E-Commerce' },
];

const e = (id: string, category: string, title: string, description: string, keywords: string[]): CatalogueEntry => ({
  id, category, title, description, keywords,
});

export const reportCatalogue: readonly CatalogueEntry[] = [
  e('mis-reports', 'business-overview', 'MIS Reports', 'Sales & purchase trends by month, gross profit, and marketplace-sourced sales — all SQL-aggregated from posted vouchers.', ['overview', 'profitability', 'sales mis', 'purchase mis', 'marketplace']),
  e('day-book', 'accounting', 'Day Book', 'Every posted voucher in a date range, in one register.', ['daily register', 'voucher list', 'transactions']),
  e('ledger-report', 'accounting', 'Ledger', 'Opening balance, entries, and running balance for one ledger account.', ['account statement', 'running balance']),
  e('trial-balance', 'accounting', 'Trial Balance', "Every ledger's debit/credit balance as of a date — total debit must equal total credit.", ['tb', 'balances']),
  e('profit-and-loss', 'accounting', 'Profit & Loss', 'Income and expenses for a period, and the resulting profit or loss.', ['p&l', 'income statement', 'profit', 'loss']),
  e('balance-sheet', 'accounting', 'Balance Sheet', 'Assets, liabilities, and equity as of a date.', ['financial position', 'assets', 'liabilities', 'equity']),
  e('gst-sales-register', 'sales', 'Sales Register', 'Every sales invoice with its GST split, for a period.', ['sales report', 'sales summary', 'output tax', 'gst']),
  e('gst-purchase-register', 'purchases', 'Purchase Register', 'Every purchase invoice with its GST split, for a period.', ['purchase report', 'purchase summary', 'input tax', 'gst']),
  e('receivables', 'parties-outstanding', 'Receivables', 'Outstanding customer bills with ageing, as of a date.', ['outstanding', 'debtors', 'ageing', 'customer outstanding']),
  e('payables', 'parties-outstanding', 'Payables', 'Outstanding supplier bills with ageing, as of a date.', ['outstanding', 'creditors', 'ageing', 'supplier outstanding']),
  e('stock-summary', 'inventory', 'Stock Summary', 'Opening, in, out, and closing quantity for every stock item.', ['inventory', 'closing stock']),
  e('stock-movement', 'inventory', 'Stock Movement', 'Chronological in/out/running-stock drill-down for one item, with an opening balance for the selected period.', ['inventory', 'movement', 'godown', 'batch', 'drill-down']),
  e('stock-valuation', 'inventory', 'Stock Valuation', 'FIFO or Weighted Average stock valuation and cost of goods sold.', ['fifo', 'weighted average', 'cogs', 'valuation']),
  e('bank-reconciliation', 'cash-bank', 'Bank Reconciliation', "Match bank ledger entries against the bank's own statement.", ['bank rec', 'unreconciled', 'statement match']),
  e('hsn-summary', 'gst-tax', 'HSN/SAC Summary', 'Taxable value and GST by HSN/SAC code, for a period.', ['hsn', 'sac']),
  e('gst-liability', 'gst-tax', 'GST Working', 'Working summary of output vs. input GST — not a statutory ITC-utilization calculation.', ['tax payable', 'gst liability']),
  e('gstr1', 'gst-tax', 'GSTR-1 Working', 'Local working figures for GSTR-1 — not a GSTN-schema file, and not itself a filing.', ['return', 'filing working']),
  e('gstr3b', 'gst-tax', 'GSTR-3B Working', 'Local working figures for GSTR-3B — not itself a filing.', ['return', 'filing working']),
  e('itc-reconciliation', 'gst-tax', '2B / ITC Reconciliation', 'Match your purchase records against GSTR-2B.', ['gstr-2b', 'input credit', 'match', '2b mismatch']),
  e('tds-tcs', 'gst-tax', 'TDS / TCS', 'TDS/TCS sections and deduction records.', ['tax deduction', 'tax collection']),
  e('ratio-analysis', 'profitability-analysis', 'Ratio Analysis', "A small set of financial ratios computed only from existing report totals — see each ratio's formula on the page.", ['ratio', 'gross profit', 'net profit', 'debt equity', 'receivable days', 'inventory turnover', 'financial health']),
  e('audit', 'audit-verification', 'Audit & Integrity', 'Change log and data-integrity checks.', ['log', 'integrity check']),
  e('gst-validation', 'audit-verification', 'GST Validation', 'Flags vouchers with missing/invalid GSTIN, HSN/SAC, or other data GST filing needs.', ['missing gstin', 'missing hsn', 'gst mismatch', 'warnings', 'errors']),
];

export function categoryTitle(id: string): string {
  return reportCategories.find((c) => c.id === id)?.title ?? id;
}

// The categories that hold at least one entry, in their order.
export function shownCategories(): ReportCategory[] {
  return reportCategories.filter((c) => reportCatalogue.some((entry) => entry.category === c.id));
}

export function catalogueEntry(id: string): CatalogueEntry | undefined {
  return reportCatalogue.find((entry) => entry.id === id);
}

// Ids mapped to their entries, unknown ids skipped.
export function entriesOf(ids: readonly string[]): CatalogueEntry[] {
  return ids.map(catalogueEntry).filter((entry): entry is CatalogueEntry => entry !== undefined);
}

export function searchReports(query: string): CatalogueEntry[] {
  const wanted = query.trim().toLowerCase();
  if (wanted === '') return [];
  return reportCatalogue.filter((entry) =>
    [entry.title, entry.description, categoryTitle(entry.category), ...entry.keywords].join(' ').toLowerCase().includes(wanted),
  );
}

// ---- favourites ----

export const FAVORITE_REPORTS_KEY_PREFIX = 'korva.report-favorites.v1.';
export const DEFAULT_FAVORITES: readonly string[] = ['trial-balance', 'day-book', 'receivables'];

function readIdList(text: string | null): string[] | null {
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) && value.every((id) => typeof id === 'string') ? value : null;
  } catch {
    return null;
  }
}

export function readFavoriteReports(companyId: string): string[] {
  return readIdList(readStored(FAVORITE_REPORTS_KEY_PREFIX + companyId)) ?? [...DEFAULT_FAVORITES];
}

// Removes a favourite, or adds it at the end; returns the new list.
export function toggleFavoriteReport(companyId: string, reportId: string): string[] {
  const now = readFavoriteReports(companyId);
  const next = now.includes(reportId) ? now.filter((id) => id !== reportId) : [...now, reportId];
  writeStored(FAVORITE_REPORTS_KEY_PREFIX + companyId, JSON.stringify(next));
  return next;
}

// ---- the result list's keys ----

// The highlighted result after a key: one row, the first or last, or ten rows.
// From no highlight, ArrowUp, End and PageUp pick the last, the others the
// first. Null for a key that does not move the highlight.
export function moveHighlight(key: string, current: number | null, count: number): number | null {
  if (count === 0) return null;
  const last = count - 1;
  if (current === null) {
    if (key === 'ArrowUp' || key === 'End' || key === 'PageUp') return last;
    if (key === 'ArrowDown' || key === 'Home' || key === 'PageDown') return 0;
    return null;
  }
  switch (key) {
    case 'ArrowUp': return Math.max(0, current - 1);
    case 'ArrowDown': return Math.min(last, current + 1);
    case 'Home': return 0;
    case 'End': return last;
    case 'PageUp': return Math.max(0, current - 10);
    case 'PageDown': return Math.min(last, current + 10);
    default: return null;
  }
}
