import { describe, expect, it } from 'vitest';
import type { FullTallyImportPreview } from '../../api/records';
import {
  chooseImport,
  companyMismatch,
  fullExportFileName,
  importDisabled,
  postingIntegrityText,
  rangeExportFileName,
  warningCategories,
  type ImportChoices,
} from './tallyExchange';

function preview(extra: Partial<FullTallyImportPreview> = {}): FullTallyImportPreview {
  return {
    company_name: 'Sharma Traders', export_type: 'All Masters', detected_content: 'Masters', groups: 1, ledgers: 1, units: 0, items: 0,
    godowns: 0, opening_balances: 0, opening_stock: 0, sales: 0, purchase: 0, credit_notes: 0, debit_notes: 0, receipts: 0, payments: 0,
    contra: 0, journal: 0, unsupported_vouchers: 0, cancelled_vouchers: 0, earliest_voucher_date: null, latest_voucher_date: null,
    warnings: [], errors: [], ...extra,
  };
}

describe('the import result texts', () => {
  it('sort warnings into categories in first-occurrence order, Other Warnings last', () => {
    expect(
      warningCategories([
        'Ledger X had no group',
        'Bill allocation for voucher 3 not reconstructed',
        'Item Y has a NEGATIVE opening Quantity',
        'Bill-wise details dropped',
        'Negative stock of Z',
      ]),
    ).toEqual([
      { label: 'Bill-wise Details Not Reconstructed', count: 2 },
      { label: 'Historical Negative Opening Stock (preserved as-is)', count: 2 },
      { label: 'Other Warnings', count: 1 },
    ]);
    expect(warningCategories(['negative stock', 'bill allocation', 'something else']).map((c) => c.count)).toEqual([1, 1, 1]);
    // "negative" alone, or "bill" alone, is not enough.
    expect(warningCategories(['negative balance', 'bill 7'])).toEqual([{ label: 'Other Warnings', count: 2 }]);
    expect(warningCategories([])).toEqual([]);
  });

  // The import summary wrote "₹-213500.00": money reads with the rupee
  // sign after the minus and Indian grouping, as everywhere else.
  it('write money as rupees with Indian grouping', () => {
    expect(postingIntegrityText(0)).toBe('PASS');
    expect(postingIntegrityText(12_345)).toBe('NOT ZERO (net ₹123.45)');
    expect(postingIntegrityText(-21_350_000)).toBe('NOT ZERO (net -₹2,13,500.00)');
  });
});

describe('the export file names', () => {
  it('clean the company name and add the date', () => {
    expect(fullExportFileName('Acme / Traders.', '2025-06-15')).toBe('Acme  Traders_Tally_Full_2025-06-15.xml');
    expect(rangeExportFileName('Acme Traders', '2025-06-30')).toBe('Acme Traders_TallyExport_2025-06-30.xml');
  });
});

describe('the import button', () => {
  const ready: ImportChoices = {
    busy: false, mode: 'current', companyOpen: true, newCompanyName: '', masterPreview: preview(), transactionsPreview: null,
  };
  it.each<[string, Partial<ImportChoices>, boolean]>([
    ['ready into the open company', {}, false],
    ['busy', { busy: true }, true],
    ['no file picked', { masterPreview: null }, true],
    ['into current with no company open', { companyOpen: false }, true],
    ['a new company with a blank name', { mode: 'new', newCompanyName: '   ' }, true],
    ['a new company with a name', { mode: 'new', newCompanyName: ' Sharma ' }, false],
    ['the masters preview has errors', { masterPreview: preview({ errors: ['No Tally content'] }) }, true],
    ['the transactions preview has errors', { transactionsPreview: preview({ errors: ['bad'] }) }, true],
    ['names differing in case and blanks only', { transactionsPreview: preview({ company_name: '  sharma TRADERS ' }) }, false],
    ['names of two companies', { transactionsPreview: preview({ company_name: 'Verma Traders' }) }, true],
    ['a transactions file without a name', { transactionsPreview: preview({ company_name: null }) }, false],
  ])('%s', (_, change, disabled) => {
    expect(importDisabled({ ...ready, ...change })).toBe(disabled);
  });

  it('names both companies as the previews carry them', () => {
    expect(companyMismatch(preview({ company_name: ' Sharma ' }), preview({ company_name: 'Verma' }))).toEqual({
      master: ' Sharma ',
      transactions: 'Verma',
    });
  });
});

describe('the import command', () => {
  it('is chosen by the mode and the files', () => {
    expect(chooseImport('current', 'c1', '<M/>', null, 'ignored')).toEqual({
      command: 'import_full_tally_company_into_current_company', companyId: 'c1', masterXml: '<M/>', transactionsXml: '<M/>',
    });
    expect(chooseImport('current', 'c1', '<M/>', '<T/>', '')).toEqual({
      command: 'import_full_tally_company_into_current_company', companyId: 'c1', masterXml: '<M/>', transactionsXml: '<T/>',
    });
    expect(chooseImport('new', 'c1', '<M/>', '<T/>', '  New Co ')).toEqual({
      command: 'import_full_tally_company_from_master_and_transactions', masterXml: '<M/>', transactionsXml: '<T/>', newCompanyName: 'New Co',
    });
    expect(chooseImport('new', null, '<M/>', null, ' New Co')).toEqual({
      command: 'import_full_tally_company_as_new_company', xml: '<M/>', newCompanyName: 'New Co',
    });
  });
});
