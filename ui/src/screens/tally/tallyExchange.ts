// What the Tally screens work out without drawing anything: the export
// switches and file names, the rules that hold the import button back, which
// import command a choice calls, and the texts of the import's result.
import type { ExportOptions, FullTallyImportPreview, TallyImportProgressRecord } from '../../api/records';
import { sanitizeFileNamePart } from '../../print/pdf/fileNames';
import { formatRupees } from '../../shell/format/numbers';

// What a full import sends on its progress channel, one record a message.
export type TallyImportProgress = TallyImportProgressRecord;

export type ExportFlag = Exclude<keyof ExportOptions, 'all_masters'>;

export const EXPORT_FLAGS: readonly { key: ExportFlag; label: string }[] = [
  { key: 'accounting_masters', label: 'Accounting Masters (Groups, Ledgers)' },
  { key: 'inventory_masters', label: 'Inventory Masters (Units, Stock Items)' },
  { key: 'opening_balances', label: 'Opening Balances' },
  { key: 'sales', label: 'Sales' },
  { key: 'purchase', label: 'Purchase' },
  { key: 'credit_notes', label: 'Credit Notes' },
  { key: 'debit_notes', label: 'Debit Notes' },
  { key: 'receipts', label: 'Receipts' },
  { key: 'payments', label: 'Payments' },
  { key: 'contra', label: 'Contra' },
  { key: 'journal', label: 'Journal' },
  { key: 'inventory_transactions', label: 'Inventory Transactions (where supported)' },
];

export type ExportFlags = Record<ExportFlag, boolean>;

export function allFlagsOn(): ExportFlags {
  return Object.fromEntries(EXPORT_FLAGS.map(({ key }) => [key, true])) as ExportFlags;
}

// The whole company: every well-formed date lies between these two.
export const WHOLE_COMPANY = { fromDate: '0001-01-01', toDate: '9999-12-31' } as const;

// The full export carries every master, also those no voucher uses.
export function fullExportOptions(): ExportOptions {
  return { ...allFlagsOn(), all_masters: true };
}

export const TALLY_XML = { filterName: 'Tally XML', extensions: ['xml'] };

export function fullExportFileName(companyName: string, today: string): string {
  return `${sanitizeFileNamePart(companyName)}_Tally_Full_${today}.xml`;
}

export function rangeExportFileName(companyName: string, toDate: string): string {
  return `${sanitizeFileNamePart(companyName)}_TallyExport_${toDate}.xml`;
}

export function postingIntegrityText(netPaise: number): string {
  return netPaise === 0 ? 'PASS' : `NOT ZERO (net ${formatRupees(netPaise)})`;
}

const OTHER_WARNINGS = 'Other Warnings';

function warningCategory(warning: string): string {
  const text = warning.toLowerCase();
  if (text.includes('negative') && (text.includes('stock') || text.includes('quantity'))) {
    return 'Historical Negative Opening Stock (preserved as-is)';
  }
  if (text.includes('bill') && (text.includes('allocation') || text.includes('bill-wise') || text.includes('bill wise'))) {
    return 'Bill-wise Details Not Reconstructed';
  }
  return OTHER_WARNINGS;
}

// The categories in the order of their first warning, "Other Warnings" last.
export function warningCategories(warnings: readonly string[]): { label: string; count: number }[] {
  const counts = new Map<string, number>();
  for (const warning of warnings) {
    const label = warningCategory(warning);
    counts.set(label, (counts.get(label) ?? 0) + 1);
  }
  const rows = [...counts].map(([label, count]) => ({ label, count }));
  return [...rows.filter((r) => r.label !== OTHER_WARNINGS), ...rows.filter((r) => r.label === OTHER_WARNINGS)];
}

// Two previews name different companies; case and surrounding blanks do not count.
export function companyMismatch(
  master: FullTallyImportPreview | null,
  transactions: FullTallyImportPreview | null,
): { master: string; transactions: string } | null {
  const a = master?.company_name;
  const b = transactions?.company_name;
  if (!a || !b) return null;
  return a.trim().toLowerCase() === b.trim().toLowerCase() ? null : { master: a, transactions: b };
}

export type ImportMode = 'current' | 'new';

export interface ImportChoices {
  busy: boolean;
  mode: ImportMode;
  companyOpen: boolean;
  newCompanyName: string;
  masterPreview: FullTallyImportPreview | null;
  transactionsPreview: FullTallyImportPreview | null;
}

export function importDisabled(c: ImportChoices): boolean {
  if (c.busy || c.masterPreview === null) return true;
  if (c.mode === 'current' && !c.companyOpen) return true;
  if (c.mode === 'new' && c.newCompanyName.trim() === '') return true;
  if (c.masterPreview.errors.length > 0) return true;
  if (c.transactionsPreview !== null && c.transactionsPreview.errors.length > 0) return true;
  return companyMismatch(c.masterPreview, c.transactionsPreview) !== null;
}

// The import command a choice calls, with its arguments but the channel.
export type ImportCall =
  | { command: 'import_full_tally_company_into_current_company'; companyId: string; masterXml: string; transactionsXml: string }
  | { command: 'import_full_tally_company_from_master_and_transactions'; masterXml: string; transactionsXml: string; newCompanyName: string }
  | { command: 'import_full_tally_company_as_new_company'; xml: string; newCompanyName: string };

export function chooseImport(
  mode: ImportMode,
  companyId: string | null,
  masterXml: string,
  transactionsXml: string | null,
  newCompanyName: string,
): ImportCall {
  if (mode === 'current' && companyId !== null) {
    // Without a second file the one file holds the vouchers too.
    return { command: 'import_full_tally_company_into_current_company', companyId, masterXml, transactionsXml: transactionsXml ?? masterXml };
  }
  const name = newCompanyName.trim();
  if (transactionsXml !== null) {
    return { command: 'import_full_tally_company_from_master_and_transactions', masterXml, transactionsXml, newCompanyName: name };
  }
  return { command: 'import_full_tally_company_as_new_company', xml: masterXml, newCompanyName: name };
}

// The text of a failed call, as the core gave it.
export function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
