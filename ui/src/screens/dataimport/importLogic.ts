// The rules of the import screens that are not drawing: reading a chosen CSV
// file, the masters screen's column mapping and history rows, and the badges
// of the Data & Integrations hub.
import type { ImportBatch, IntegrationConfig } from '../../api/records';
import importFields from '../../shared/import_fields.json';
import { formatDateTime } from '../../shell/format';

// ---- the chosen file ----

export const NOT_UTF8 = "The file is not UTF-8 — save it as 'CSV UTF-8'.";

// The text of a CSV file's bytes. Excel's plain "CSV" is Windows-1252, whose
// accented letters and ₹ would otherwise arrive as replacement characters, so
// anything that is not UTF-8 is refused; a leading byte-order mark ("CSV
// UTF-8") is dropped.
export function decodeCsvBytes(bytes: Uint8Array): string {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    throw new Error(NOT_UTF8);
  }
}

export interface ChosenCsv {
  name: string;
  // Null while nothing was read (no file, or a file refused).
  text: string | null;
}

export const noCsv: ChosenCsv = { name: '', text: null };

// Reads the chosen file; a refused file keeps its name and gives the error.
export async function readCsvFile(file: File | undefined): Promise<{ chosen: ChosenCsv; error: string | null }> {
  if (!file) return { chosen: noCsv, error: null };
  try {
    return { chosen: { name: file.name, text: decodeCsvBytes(new Uint8Array(await file.arrayBuffer())) }, error: null };
  } catch (e) {
    return { chosen: { name: file.name, text: null }, error: e instanceof Error ? e.message : String(e) };
  }
}

// ---- the masters screen ----

export const importTypes = [
  { value: 'ACCOUNT_GROUPS', label: 'Account Groups' },
  { value: 'LEDGERS', label: 'Ledgers' },
  { value: 'ITEMS', label: 'Items' },
  { value: 'OPENING_BALANCES', label: 'Opening Balances' },
  { value: 'OPENING_STOCK', label: 'Opening Stock' },
  { value: 'PRICE_LIST_ITEMS', label: 'Price List Items' },
] as const;

export const duplicatePolicies = [
  { value: 'SKIP_EXISTING', label: 'Skip Existing' },
  { value: 'UPDATE_ALLOWED_FIELDS', label: 'Update Allowed Fields' },
  { value: 'CREATE_ONLY', label: 'Create Only (reject duplicates)' },
] as const;

// The type the screen opens with: the entry's, else LEDGERS.
export function initialImportType(given: string | undefined): string {
  return importTypes.some((t) => t.value === given) ? given! : 'LEDGERS';
}

export function templateFileName(importType: string): string {
  return `${importType.toLowerCase()}_template.csv`;
}

export type Mapping = Readonly<Record<string, string>>;

// The fields the mapping step offers a select for: every field of the type, in
// the core's own order (the one table both sides read), then any field the
// suggestion names that the table does not.
export function mappingFields(importType: string, suggested: Mapping): string[] {
  const keys = importFields.find((t) => t.type === importType)?.fields.map((f) => f.key) ?? [];
  return [...keys, ...Object.keys(suggested).filter((k) => !keys.includes(k))];
}

// One field mapped to a header, or unmapped ("(not mapped)" is the empty value).
export function setMapping(mapping: Mapping, field: string, header: string): Mapping {
  const next = { ...mapping };
  if (header === '') delete next[field];
  else next[field] = header;
  return next;
}

export function nothingSuggested(suggested: Mapping, working: Mapping): boolean {
  return Object.keys(suggested).length === 0 && Object.keys(working).length === 0;
}

// A history row's cells as shown: the moment in the workstation's own time
// (the core keeps it in UTC), as every other date and time reads.
export function historyCells(batch: ImportBatch): { date: string; file: string; by: string } {
  return {
    date: formatDateTime(batch.created_at),
    file: batch.file_name || '-',
    by: batch.performed_by || '-',
  };
}

// ---- the hub ----

export interface HubStatus {
  badge: string;
  note: string;
}

// What the hub reads of a marketplace account.
export type MarketplaceAccountStatus = {
  connection_status: string;
  sync_error_summary: string | null;
};

const setupNote = {
  amazon: 'Amazon connector service configuration and public app approval are required for a live connection.',
  flipkart: 'Flipkart developer access is required for a live connection.',
};

export function connectorStatus(marketplace: 'amazon' | 'flipkart', accounts: readonly MarketplaceAccountStatus[]): HubStatus {
  if (accounts.some((a) => a.connection_status === 'CONNECTED')) {
    return { badge: 'Connected', note: 'Connector: Fixture — no live API credentials configured in this environment.' };
  }
  const failed = accounts.find((a) => a.connection_status === 'ERROR');
  if (failed) return { badge: 'Authorization Required', note: failed.sync_error_summary || 'The last connection attempt failed.' };
  return { badge: 'Fixture / Setup Required', note: setupNote[marketplace] };
}

export function complianceStatus(enabled: boolean, config: Pick<IntegrationConfig, 'environment'> | null): HubStatus {
  if (!enabled) return { badge: 'Not Configured', note: 'Not enabled for this company yet.' };
  if (config?.environment === 'SANDBOX') return { badge: 'Sandbox Ready', note: 'Credentials required before live use.' };
  return { badge: 'Authorization Required', note: 'Production credentials/authorization not yet completed.' };
}

const mutedBadges = new Set(['Not Configured', 'Fixture / Setup Required', 'Not Yet Verified']);

export function badgeClass(badge: string): string {
  return mutedBadges.has(badge) ? 'badge muted' : 'badge';
}
