import { describe, expect, it } from 'vitest';
import type { AuditEntry } from '../../api/records';
import { entityTypes, exportedLine, filterByEntity, packageFileName, sqliteVerdict } from './integrity';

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
});
