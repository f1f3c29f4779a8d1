// The pure parts of the Audit & Integrity and Company Transfer screens.
import type { AuditEntry, SqliteIntegrityResult } from '../../api/records';

// The entity filter's "All".
export const ALL_ENTITIES = '';

// The SQLite line: "ok", or every line the engine gave.
export function sqliteVerdict(result: SqliteIntegrityResult): string {
  return `SQLite integrity_check: ${result.ok ? 'ok' : result.details.join('; ')}`;
}

// A page of one audit log, as its paged command reads it.
export interface AuditPage {
  rows: AuditEntry[];
  next_cursor: string | null;
}
export type AuditPageRead = (page: { cursor: string | null; limit: number }) => Promise<AuditPage>;

// Newest first, the greater id first among rows of one instant, as the core orders each log.
const newer = (a: AuditEntry, b: AuditEntry) => a.created_at > b.created_at || (a.created_at === b.created_at && a.id > b.id);

// One list of several logs, each read a page at a time, in the logs' common
// order. The merged list's cursor carries each log's own cursor and the rows
// read from it but not shown yet, so no row is read twice or skipped.
export function mergeAuditPages(reads: readonly AuditPageRead[]): AuditPageRead {
  interface Side {
    cursor: string | null;
    done: boolean;
    held: AuditEntry[];
  }
  return async ({ cursor, limit }) => {
    const sides: Side[] = cursor ? JSON.parse(cursor) : reads.map(() => ({ cursor: null, done: false, held: [] }));
    const rows: AuditEntry[] = [];
    while (rows.length < limit) {
      await Promise.all(
        sides.map(async (side, at) => {
          if (side.held.length > 0 || side.done) return;
          const page = await reads[at]({ cursor: side.cursor, limit });
          side.held = page.rows;
          side.cursor = page.next_cursor ?? null;
          side.done = side.cursor === null;
        }),
      );
      const ready = sides.filter((side) => side.held.length > 0);
      if (ready.length === 0) break;
      const next = ready.reduce((a, b) => (newer(b.held[0], a.held[0]) ? b : a));
      rows.push(next.held.shift()!);
    }
    const more = sides.some((side) => side.held.length > 0 || !side.done);
    return { rows, next_cursor: more ? JSON.stringify(sides) : null };
  };
}

// Each entity type of the rows once, sorted.
export function entityTypes(rows: readonly Pick<AuditEntry, 'entity_type'>[]): string[] {
  return [...new Set(rows.map((row) => row.entity_type))].sort();
}

// Who made an audit row: the user signed in at the time, or "System" for
// what the program did on its own (an automatic backup, a start-up check).
export function auditUser(performedBy: string | null | undefined): string {
  return performedBy && performedBy.trim() !== '' ? performedBy : 'System';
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
