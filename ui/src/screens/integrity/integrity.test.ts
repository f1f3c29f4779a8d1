import { describe, expect, it } from 'vitest';
import type { AuditEntry } from '../../api/records';
import {
  auditUser,
  BACKUP_MEMBER_IMPORT_REFUSAL,
  MASTER_DB_IMPORT_REFUSAL,
  duplicateNameNote,
  entityTypes,
  exportedLine,
  importPreviewDetails,
  importRefusal,
  mergeAuditPages,
  packageFileName,
  sqliteVerdict,
} from './integrity';

const row = (entity_type: string, id: string) => ({ id, entity_type }) as AuditEntry;

// A log read as the core pages it, recording each read.
function pagedLog(rows: AuditEntry[], asked: string[], name: string) {
  return async ({ cursor, limit }: { cursor: string | null; limit: number }) => {
    asked.push(`${name}@${cursor ?? 0}`);
    const from = cursor ? Number(cursor) : 0;
    return { rows: rows.slice(from, from + limit), next_cursor: from + limit < rows.length ? String(from + limit) : null };
  };
}
const at = (id: string, created_at: string) => ({ id, created_at }) as AuditEntry;

describe('the merged audit trail', () => {
  it('pages two logs in one order, newest first and the greater id first on a tie, each row once', async () => {
    const company = [at('c5', '2031-03-05'), at('c4', '2031-03-04'), at('c2', '2031-03-02'), at('b1', '2031-03-01')];
    const master = [at('m6', '2031-03-06'), at('m3', '2031-03-03'), at('m1', '2031-03-01'), at('m0', '2031-02-01')];
    const asked: string[] = [];
    const read = mergeAuditPages([pagedLog(company, asked, 'c'), pagedLog(master, asked, 'm')]);
    const ids: string[] = [];
    let cursor: string | null = null;
    do {
      const page = await read({ cursor, limit: 3 });
      ids.push(...page.rows.map((r) => r.id));
      cursor = page.next_cursor;
    } while (cursor !== null);
    expect(ids).toEqual(['m6', 'c5', 'c4', 'm3', 'c2', 'm1', 'b1', 'm0']);
    // Each log's pages once, in order.
    expect(asked.filter((a) => a.startsWith('c'))).toEqual(['c@0', 'c@3']);
    expect(asked.filter((a) => a.startsWith('m'))).toEqual(['m@0', 'm@3']);
  });

  it('ends at once on two empty logs', async () => {
    const read = mergeAuditPages([pagedLog([], [], 'c'), pagedLog([], [], 'm')]);
    expect(await read({ cursor: null, limit: 50 })).toEqual({ rows: [], next_cursor: null });
  });
});

describe('integrity screens', () => {
  it('says ok, or joins the engine lines', () => {
    expect(sqliteVerdict({ ok: true, details: ['ok'] })).toBe('SQLite integrity_check: ok');
    expect(sqliteVerdict({ ok: false, details: ['a', 'b'] })).toBe('SQLite integrity_check: a; b');
  });

  it('offers each entity type once, sorted', () => {
    const rows = [row('VOUCHER', '1'), row('LEDGER', '2'), row('VOUCHER', '3')];
    expect(entityTypes(rows)).toEqual(['LEDGER', 'VOUCHER']);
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

// The edit log had no user column; a row made by the program itself names no user.
describe('the user of an audit row', () => {
  it.each([
    ['asha', 'asha'],
    [null, 'System'],
    ['', 'System'],
  ])('%j reads %j', (by, shown) => {
    expect(auditUser(by)).toBe(shown);
  });
});
