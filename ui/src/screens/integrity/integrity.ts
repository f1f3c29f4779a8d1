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
