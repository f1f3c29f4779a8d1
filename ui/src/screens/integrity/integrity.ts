// The pure parts of the Audit & Integrity and Company Transfer screens.
import type { AuditEntry, SqliteIntegrityResult } from '../../api/records';

// The entity filter's "All".
export const ALL_ENTITIES = '';

// The SQLite line: "ok", or every line the engine gave.
export function sqliteVerdict(result: SqliteIntegrityResult): string {
  return `SQLite integrity_check: ${result.ok ? 'ok' : result.details.join('; ')}`;
}

// Each entity type of the rows once, sorted.
export function entityTypes(rows: readonly AuditEntry[]): string[] {
  return [...new Set(rows.map((row) => row.entity_type))].sort();
}

export function filterByEntity(rows: readonly AuditEntry[], entityType: string): readonly AuditEntry[] {
  return entityType === ALL_ENTITIES ? rows : rows.filter((row) => row.entity_type === entityType);
}

// Every run of characters other than ASCII letters and digits becomes one "_".
export function packageFileName(companyName: string): string {
  return `${companyName.replace(/[^A-Za-z0-9]+/g, '_')}.korvabackup`;
}

export function exportedLine(companyName: string, sizeBytes: number, schemaVersion: number): string {
  return `Exported ${companyName} (${Math.round(sizeBytes / 1024)} KB, schema v${schemaVersion}).`;
}

// ---- importing a package ----

export const MASTER_DB_IMPORT_REFUSAL =
  'This is a KORVA application database, not a standalone company backup. Use Backup & Restore for a complete KORVA backup.';
export const BACKUP_MEMBER_IMPORT_REFUSAL =
  'This file belongs to a complete KORVA backup. Restore the backup folder using Backup & Restore instead of importing this company file separately.';

// The application's own database, by its file name.
export function isMasterDatabaseName(name: string): boolean {
  return name.toLowerCase() === 'master.db';
}

// A company file inside a full backup folder: ".../backups/<backup>/companies/<file>.db".
export function isFullBackupMember(path: string): boolean {
  return /(^|\/)backups\/[^/]+\/companies\/[^/]+\.db$/i.test(path.replaceAll('\\', '/'));
}

// Why a picked file must not be imported as a package, or null.
export function importRefusal(path: string, name: string): string | null {
  if (isMasterDatabaseName(name)) return MASTER_DB_IMPORT_REFUSAL;
  if (isFullBackupMember(path)) return BACKUP_MEMBER_IMPORT_REFUSAL;
  return null;
}

// " · schema v44 · exported 2025-06-01 10:20:30 · 2 financial year(s)", after the bold name.
export function importPreviewDetails(preview: { schema_version: number; exported_at: string; financial_year_count: number }): string {
  const exported = preview.exported_at.slice(0, 19).replace('T', ' ');
  return ` · schema v${preview.schema_version} · exported ${exported} · ${preview.financial_year_count} financial year(s)`;
}

// The note shown when a company of the package's name is already here, or null.
export function duplicateNameNote(name: string, companies: readonly { name: string }[]): string | null {
  const lower = name.toLowerCase();
  if (!companies.some((c) => c.name.toLowerCase() === lower)) return null;
  return `A company named "${name}" already exists here — it will be imported as "${name} (Imported)" unless you rename it below.`;
}

export function importedLine(result: { company_name: string; financial_years_imported: number }): string {
  return `Imported as "${result.company_name}" with ${result.financial_years_imported} financial year(s). Select it from Company setup to start using it.`;
}
