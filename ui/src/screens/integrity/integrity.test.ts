import { describe, expect, it } from 'vitest';
import type { AuditEntry } from '../../api/records';
import {
  BACKUP_MEMBER_IMPORT_REFUSAL,
  MASTER_DB_IMPORT_REFUSAL,
  duplicateNameNote,
  entityTypes,
  exportedLine,
  filterByEntity,
  importPreviewDetails,
  importRefusal,
  packageFileName,
  sqliteVerdict,
} from './integrity';

const row = (entity_type: string, id: string) => ({ id, entity_type }) as AuditEntry;

describe('integrity screens', () => {
  it('says ok, or joins the engine lines', () => {
    expect(sqliteVerdict({ ok: true, details: ['ok'] })).toBe('SQLite integrity_check: ok');
    expect(sqliteVerdict({ ok: false, details: ['a', 'b'] })).toBe('SQLite integrity_check: a; b');
  });

  it('offers each entity type once, sorted, and filters by it', () => {
    const rows = [row('VOUCHER', '1'), row('LEDGER', '2'), row('VOUCHER', '3')];
    expect(entityTypes(rows)).toEqual(['LEDGER', 'VOUCHER']);
    expect(filterByEntity(rows, 'VOUCHER').map((r) => r.id)).toEqual(['1', '3']);
    expect(filterByEntity(rows, '')).toBe(rows);
  });

  it('names the download after the company', () => {
    expect(packageFileName('A&B Traders Pvt. Ltd.')).toBe('A_B_Traders_Pvt_Ltd_.korvabackup');
    expect(packageFileName('कोरवा Traders')).toBe('_Traders.korvabackup');
    expect(exportedLine('Acme', 1536, 44)).toBe('Exported Acme (2 KB, schema v44).');
  });

  it('refuses the application database and a company file of a backup folder, by name and path', () => {
    const cases: [string, string, string | null][] = [
      ['Master.DB', 'Master.DB', MASTER_DB_IMPORT_REFUSAL],
      ['C:\\KORVA\\Backups\\backup-20250101-101010\\Companies\\abc.DB', 'abc.DB', BACKUP_MEMBER_IMPORT_REFUSAL],
      ['backups/x/companies/abc.db', 'abc.db', BACKUP_MEMBER_IMPORT_REFUSAL],
      ['backups/companies/abc.db', 'abc.db', null],
      ['backups/x/y/companies/abc.db', 'abc.db', null],
      ['acme.korvabackup', 'acme.korvabackup', null],
    ];
    for (const [path, name, refusal] of cases) expect(importRefusal(path, name), path).toBe(refusal);
  });

  it('previews a package and notes a name already taken, ignoring case', () => {
    expect(importPreviewDetails({ schema_version: 44, exported_at: '2025-06-01T10:20:30.123+00:00', financial_year_count: 2 })).toBe(
      ' · schema v44 · exported 2025-06-01 10:20:30 · 2 financial year(s)',
    );
    expect(duplicateNameNote('Acme', [{ name: 'ACME' }])).toBe(
      'A company named "Acme" already exists here — it will be imported as "Acme (Imported)" unless you rename it below.',
    );
    expect(duplicateNameNote('Acme', [{ name: 'Acme Traders' }])).toBeNull();
  });
});
