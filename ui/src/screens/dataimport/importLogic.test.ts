import { describe, expect, it } from 'vitest';
import type { ImportBatch } from '../../api/records';
import {
  NOT_UTF8,
  badgeClass,
  complianceStatus,
  connectorStatus,
  decodeCsvBytes,
  historyCells,
  initialImportType,
  mappingFields,
  nothingSuggested,
  setMapping,
  templateFileName,
} from './importLogic';

const batch = (extra: Partial<ImportBatch>): ImportBatch => ({
  id: 'b1',
  import_type: 'ITEMS',
  file_name: 'items.csv',
  performed_by: 'asha',
  row_count: 2,
  success_count: 2,
  failed_count: 0,
  skipped_count: 0,
  status: 'COMPLETED',
  created_at: '2025-06-15T10:20:30+05:30',
  ...extra,
});

describe('the chosen CSV file', () => {
  it('is read as UTF-8, a leading byte-order mark dropped', () => {
    const utf8 = new TextEncoder().encode('name\nCafé ₹\n');
    expect(decodeCsvBytes(utf8)).toBe('name\nCafé ₹\n');
    expect(decodeCsvBytes(new Uint8Array([0xef, 0xbb, 0xbf, ...utf8]))).toBe('name\nCafé ₹\n');
  });

  it('is refused when it is not UTF-8, rather than read with replacement characters', () => {
    // "Café" as Windows-1252 writes it.
    expect(() => decodeCsvBytes(new Uint8Array([0x43, 0x61, 0x66, 0xe9]))).toThrow(NOT_UTF8);
  });
});

describe('the masters screen', () => {
  it('opens on the entry type, else Ledgers, and names the template by type', () => {
    expect(initialImportType('ITEMS')).toBe('ITEMS');
    expect(initialImportType(undefined)).toBe('LEDGERS');
    expect(initialImportType('NOT_A_TYPE')).toBe('LEDGERS');
    expect(templateFileName('OPENING_BALANCES')).toBe('opening_balances_template.csv');
  });

  it('offers every field of the type in the core order, suggested or not', () => {
    expect(mappingFields('OPENING_BALANCES', {})).toEqual(['ledger', 'opening_balance', 'dr_cr']);
    expect(mappingFields('OPENING_STOCK', { opening_qty: 'Qty', extra: 'X' })).toEqual(['item', 'opening_qty', 'opening_rate', 'extra']);
  });

  it('maps a field to a header, and "(not mapped)" takes it out of the mapping', () => {
    const suggested = { name: 'Item Name' };
    const mapped = setMapping(suggested, 'type', 'Kind');
    expect(mapped).toEqual({ name: 'Item Name', type: 'Kind' });
    expect(suggested).toEqual({ name: 'Item Name' });
    expect(setMapping(mapped, 'name', '')).toEqual({ type: 'Kind' });
  });

  it('notes that nothing was detected only while neither mapping has a field', () => {
    expect(nothingSuggested({}, {})).toBe(true);
    expect(nothingSuggested({}, { type: 'Kind' })).toBe(false);
    expect(nothingSuggested({ name: 'Name' }, {})).toBe(false);
  });

  it.each([
    // The history showed the stored UTC time, 05:30 behind the clock on the wall.
    ['a stored UTC moment in local time', { created_at: '2025-06-15T04:50:30+00:00' }, { date: '15-06-2025 10:20', file: 'items.csv', by: 'asha' }],
    ['past midnight locally', { created_at: '2025-06-15T19:00:00.123+00:00' }, { date: '16-06-2025 00:30', file: 'items.csv', by: 'asha' }],
    ['a missing file name and user show "-"', { file_name: null, performed_by: null }, { date: '15-06-2025 10:20', file: '-', by: '-' }],
  ])('history row: %s', (_, extra, cells) => {
    expect(historyCells(batch(extra))).toEqual(cells);
  });
});

describe('the hub badges', () => {
  const account = (connection_status: string, sync_error_summary: string | null = null) => ({ connection_status, sync_error_summary });

  it.each([
    ['no accounts', 'amazon', [], 'Fixture / Setup Required', 'Amazon connector service configuration and public app approval are required for a live connection.'],
    ['no accounts', 'flipkart', [], 'Fixture / Setup Required', 'Flipkart developer access is required for a live connection.'],
    ['one connected beside one failed', 'amazon', [account('ERROR'), account('CONNECTED')], 'Connected', 'Connector: Fixture — no live API credentials configured in this environment.'],
    ['a failure without a summary', 'amazon', [account('DISCONNECTED'), account('ERROR')], 'Authorization Required', 'The last connection attempt failed.'],
    ['the first failure summary', 'flipkart', [account('ERROR', 'Token expired'), account('ERROR', 'Other')], 'Authorization Required', 'Token expired'],
    ['an account neither connected nor failed', 'flipkart', [account('DISCONNECTED')], 'Fixture / Setup Required', 'Flipkart developer access is required for a live connection.'],
  ] as const)('connector with %s (%s)', (_, marketplace, accounts, badge, note) => {
    expect(connectorStatus(marketplace, accounts)).toEqual({ badge, note });
  });

  it.each([
    ['off', false, { environment: 'SANDBOX' }, 'Not Configured', 'Not enabled for this company yet.'],
    ['on with a sandbox', true, { environment: 'SANDBOX' }, 'Sandbox Ready', 'Credentials required before live use.'],
    ['on with production', true, { environment: 'PRODUCTION' }, 'Authorization Required', 'Production credentials/authorization not yet completed.'],
    ['on without a configuration', true, null, 'Authorization Required', 'Production credentials/authorization not yet completed.'],
  ] as const)('compliance %s', (_, enabled, config, badge, note) => {
    expect(complianceStatus(enabled, config)).toEqual({ badge, note });
  });

  it('draws the waiting badges muted and the others plain', () => {
    expect(['Not Configured', 'Fixture / Setup Required', 'Not Yet Verified'].map(badgeClass)).toEqual(['badge muted', 'badge muted', 'badge muted']);
    expect(['Available', 'Connected', 'Sandbox Ready', 'Authorization Required'].map(badgeClass)).toEqual(['badge', 'badge', 'badge', 'badge']);
  });
});
