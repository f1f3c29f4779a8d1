// The active company's recently opened reports, which the report explorer
// offers first. The shell records every navigation to a report screen; the
// list lives in the workstation's storage, one list per company.
import { readStored, writeStored } from './storage';

export const RECENT_REPORTS_KEY_PREFIX = 'korva.report-recent.v1.';
const RECENT_REPORTS_LIMIT = 8;

// The ids of the report explorer's reports, each a screen-registry id.
export const reportIds: ReadonlySet<string> = new Set([
  'mis-reports',
  'day-book',
  'ledger-report',
  'trial-balance',
  'profit-and-loss',
  'balance-sheet',
  'gst-sales-register',
  'gst-purchase-register',
  'receivables',
  'payables',
  'stock-summary',
  'stock-movement',
  'stock-valuation',
  'bank-reconciliation',
  'hsn-summary',
  'gst-liability',
  'gstr1',
  'gstr3b',
  'itc-reconciliation',
  'tds-tcs',
  'ratio-analysis',
  'audit',
  'gst-validation',
]);

export function readRecentReports(companyId: string): string[] {
  const text = readStored(RECENT_REPORTS_KEY_PREFIX + companyId);
  if (text === null) return [];
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? value.filter((id): id is string => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

// Screens that are not reports are left alone.
export function recordRecentReport(companyId: string, reportId: string): void {
  if (!reportIds.has(reportId)) return;
  const list = [reportId, ...readRecentReports(companyId).filter((id) => id !== reportId)].slice(0, RECENT_REPORTS_LIMIT);
  writeStored(RECENT_REPORTS_KEY_PREFIX + companyId, JSON.stringify(list));
}
