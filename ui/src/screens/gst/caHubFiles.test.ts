import { describe, expect, it } from 'vitest';
import type { DayBookRow, GstRegisterRow, Gstr1Working, Gstr3bWorking, HsnSummaryRow, TallyExportSummary } from '../../api/records';
import { paise } from '../../shell/format';
import {
  caExportSummary,
  caValidationSummary,
  creditDebitNotesCsv,
  financialYearMonths,
  financialYearQuarters,
  gstr1WorkingCsv,
  gstr3bWorkingCsv,
  gstRegisterCsv,
  hsnSummaryCsv,
  ledgerSummaryCsv,
  receiptsPaymentsCsv,
  shortMonthYear,
  tallyPackageReadme,
} from './caHubFiles';
import { tallyPackageFileName } from './caHubPackages';

const p = paise;

function registerRow(over: Partial<GstRegisterRow> = {}): GstRegisterRow {
  return {
    voucher_id: 'v1', voucher_number: 'INV-1', voucher_date: '2025-04-10', party_name: 'Asha "A" Stores',
    gstin: '27AAAAA0000A1Z5', place_of_supply: 'Maharashtra', taxable_paise: p(10000000), non_taxable_paise: p(0), cgst_paise: p(900000),
    sgst_paise: p(900000), igst_paise: p(0), round_off_paise: p(0), total_paise: p(11800000), classification: 'B2B',
    is_intrastate: true, is_interstate: false, is_purchase_side: false, ...over,
  };
}

function working(over: Partial<Gstr1Working> = {}): Gstr1Working {
  return {
    from_date: '2025-04-01', to_date: '2025-04-30', b2b: [registerRow()],
    b2c: [registerRow({ voucher_number: 'INV-2', gstin: null, place_of_supply: null, party_name: 'Cash', taxable_paise: p(50000), cgst_paise: p(4500), sgst_paise: p(4500), total_paise: p(59000) })],
    credit_notes: [registerRow({ voucher_number: 'CN-1' })], debit_notes: [], hsn_summary: [], nil_exempt: [],
    document_summary: [{ voucher_type: 'SALES', count: 2, first_number: 'INV-1', last_number: 'INV-2' }, { voucher_type: 'CREDIT_NOTE', count: 1, first_number: 'CN-1', last_number: 'CN-1' }],
    ...over,
  };
}

function working3b(over: Partial<Gstr3bWorking> = {}): Gstr3bWorking {
  const zero = p(0);
  return {
    from_date: '2025-04-01', to_date: '2025-04-30', outward_intrastate_taxable_paise: p(10050000), outward_interstate_taxable_paise: zero, outward_non_taxable_paise: zero,
    output_cgst_paise: p(904500), output_sgst_paise: p(904500), output_igst_paise: zero, credit_note_taxable_paise: zero,
    credit_note_cgst_paise: p(100), credit_note_sgst_paise: p(100), credit_note_igst_paise: zero, debit_note_output_cgst_paise: zero,
    debit_note_output_sgst_paise: zero, debit_note_output_igst_paise: zero, net_output_cgst_paise: p(904400), net_output_sgst_paise: p(904400),
    net_output_igst_paise: zero, input_cgst_paise: p(100000), input_sgst_paise: p(100000), input_igst_paise: zero,
    debit_note_input_cgst_paise: zero, debit_note_input_sgst_paise: zero, debit_note_input_igst_paise: zero,
    net_input_cgst_paise: p(100000), net_input_sgst_paise: p(100000), net_input_igst_paise: zero, ...over,
  };
}

describe('financial year periods', () => {
  it('splits an April year into twelve months and four quarters', () => {
    const year = { start_date: '2025-04-01', end_date: '2026-03-31' };
    const months = financialYearMonths(year);
    expect(months.map((m) => m.label)).toEqual([
      'April 2025', 'May 2025', 'June 2025', 'July 2025', 'August 2025', 'September 2025',
      'October 2025', 'November 2025', 'December 2025', 'January 2026', 'February 2026', 'March 2026',
    ]);
    expect(months[10]).toEqual({ label: 'February 2026', year: 2026, month: 2, from: '2026-02-01', to: '2026-02-28' });
    expect(financialYearQuarters(year)).toEqual([
      { label: 'Q1 (Apr-Jun 2025)', from: '2025-04-01', to: '2025-06-30' },
      { label: 'Q2 (Jul-Sep 2025)', from: '2025-07-01', to: '2025-09-30' },
      { label: 'Q3 (Oct-Dec 2025)', from: '2025-10-01', to: '2025-12-31' },
      { label: 'Q4 (Jan-Mar 2026)', from: '2026-01-01', to: '2026-03-31' },
    ]);
  });

  it.each([
    ['a year from 15 September starts on the 1st', { start_date: '2025-09-15', end_date: '2026-09-14' }, 12, { from: '2025-09-01', to: '2025-09-30' }],
    ['a leap February is counted', { start_date: '2024-01-01', end_date: '2024-12-31' }, 12, { from: '2024-01-01', to: '2024-01-31' }],
    ['a short year stops at its end', { start_date: '2025-04-01', end_date: '2025-06-15' }, 3, { from: '2025-04-01', to: '2025-04-30' }],
  ])('%s', (_name, year, count, first) => {
    const months = financialYearMonths(year);
    expect(months).toHaveLength(count);
    expect(months[0]).toMatchObject(first);
    if (year.start_date.startsWith('2024')) expect(months[1].to).toBe('2024-02-29');
  });

  it('labels a quarter across a year end with both years, and a short last quarter', () => {
    const quarters = financialYearQuarters({ start_date: '2025-11-01', end_date: '2026-08-31' });
    expect(quarters.map((q) => q.label)).toEqual(['Q1 (Nov 2025-Jan 2026)', 'Q2 (Feb-Apr 2026)', 'Q3 (May-Jul 2026)', 'Q4 (Aug-Aug 2026)']);
  });

  it.each([
    [2025, 4, 'Apr-2025'],
    [2026, 1, 'Jan-2026'],
    [2025, 12, 'Dec-2025'],
  ])('shortMonthYear(%i, %i) is %s', (year, month, text) => {
    expect(shortMonthYear(year, month)).toBe(text);
  });

  it('names the Tally package after the From month', () => {
    expect(tallyPackageFileName('Shree Traders', '2025-04-01')).toBe('Shree Traders_Apr-2025_Tally.zip');
  });
});

describe('CSV files', () => {
  const header = '"Invoice No","Date","Party","GSTIN","Place of Supply","Taxable","CGST","SGST","IGST","Total"';

  it('writes a register with doubled quotes, empty GSTIN cells, rupees and no BOM or final break', () => {
    const text = gstRegisterCsv([registerRow(), registerRow({ gstin: null, place_of_supply: null, taxable_paise: p(123456789) })]);
    expect(text.split('\r\n')).toEqual([
      header,
      '"INV-1","2025-04-10","Asha ""A"" Stores","27AAAAA0000A1Z5","Maharashtra","₹1,00,000.00","₹9,000.00","₹9,000.00","₹0.00","₹1,18,000.00"',
      '"INV-1","2025-04-10","Asha ""A"" Stores","","","₹12,34,567.89","₹9,000.00","₹9,000.00","₹0.00","₹1,18,000.00"',
    ]);
    expect(text.charCodeAt(0)).not.toBe(0xfeff);
  });

  it('writes the GSTR-1 working in four titled blocks under its dates', () => {
    const lines = gstr1WorkingCsv(working()).split('\r\n');
    expect(lines.slice(0, 5)).toEqual(['"GSTR-1 Working","2025-04-01 to 2025-04-30"', '', '"B2B"', header, expect.stringMatching(/^"INV-1"/)]);
    expect(lines.filter((l) => /^"(B2B|B2C|Credit Notes|Debit Notes)"$/.test(l))).toEqual(['"B2B"', '"B2C"', '"Credit Notes"', '"Debit Notes"']);
    expect(lines.at(-1)).toBe(header);
  });

  it('writes credit and debit notes as two blocks', () => {
    expect(creditDebitNotesCsv([], []).split('\r\n')).toEqual(['"Credit Notes"', header, '', '"Debit Notes"', header]);
  });

  it.each([
    [1800, '18%'],
    [250, '2.5%'],
    [0, '0%'],
  ])('writes an HSN rate of %i bp as %s', (bp, rate) => {
    const row: HsnSummaryRow = {
      hsn_sac: '', description: 'Rice', unit_code: 'KG', quantity_scaled: 12500, taxable_paise: p(100000), gst_rate_basis_points: bp,
      cgst_paise: p(1250), sgst_paise: p(1250), igst_paise: p(0), total_paise: p(102500),
    };
    expect(hsnSummaryCsv([row]).split('\r\n')[1]).toBe(`"-","Rice","KG","12.500","₹1,000.00","${rate}","₹12.50","₹12.50","₹0.00","₹1,025.00"`);
  });

  it('writes the GSTR-3B working as label and amount rows', () => {
    const lines = gstr3bWorkingCsv(working3b()).split('\r\n');
    expect(lines).toHaveLength(28);
    expect(lines.slice(0, 7)).toEqual([
      '"GSTR-3B Working","2025-04-01 to 2025-04-30"', '', '"Outward Intrastate Taxable","₹1,00,500.00"', '"Outward Interstate Taxable","₹0.00"',
      '"Outward Nil Rated / Exempt","₹0.00"', '',
      '"Output CGST (before adjustments)","₹9,045.00"',
    ]);
    expect(lines).toContain('"Net Output CGST","₹9,044.00"');
    expect(lines.at(-1)).toBe('"Net Input IGST (Working)","₹0.00"');
  });

  it('writes receipts and payments from the day book, "-" for a missing reference', () => {
    const row = (type: string, n: string, ref: string | null): DayBookRow => ({
      voucher_id: n, voucher_date: '2025-04-05', voucher_number: n, voucher_type: type, party_ledger_name: 'Asha',
      reference_number: ref, debit_paise: p(5000), credit_paise: p(5000),
    });
    const text = receiptsPaymentsCsv([row('RECEIPT', 'R-1', null), row('SALES', 'S-1', null), row('PAYMENT', 'P-1', 'UTR9')]);
    const h = '"Date","Voucher No","Type","Party","Reference","Debit","Credit"';
    expect(text.split('\r\n')).toEqual([
      '"Receipts"', h, '"2025-04-05","R-1","RECEIPT","Asha","-","₹50.00","₹50.00"', '',
      '"Payments"', h, '"2025-04-05","P-1","PAYMENT","Asha","UTR9","₹50.00","₹50.00"',
    ]);
  });

  it('writes the ledger summary with "-" for zero and a total row, then an opening difference', () => {
    const tb = {
      rows: [{ ledger_id: 'l', ledger_name: 'Cash', group_name: 'Cash-in-Hand', debit_paise: p(100), credit_paise: p(0) }],
      total_debit_paise: p(100), total_credit_paise: p(100), is_balanced: true,
      opening_stock_paise: p(0), opening_debit_paise: p(0), opening_credit_paise: p(0), opening_difference_paise: p(0),
    };
    expect(ledgerSummaryCsv(tb)).toBe('"Ledger","Group","Debit","Credit"\r\n"Cash","Cash-in-Hand","₹1.00","-"\r\n"Total","","₹1.00","₹1.00"');
    // Items' stock with no capital: the difference and what makes it.
    const unbalanced = ledgerSummaryCsv({ ...tb, opening_stock_paise: p(100), opening_difference_paise: p(100) });
    expect(unbalanced.split('\r\n').slice(3)).toEqual([
      '"Difference in opening balances","","₹1.00","-"',
      '"The opening balances differ by ₹1.00 Dr: the items\' opening stock ₹1.00, the ledgers\' openings ₹0.00 Dr / ₹0.00 Cr. ' +
        'Enter the capital that includes the opening stock."',
    ]);
  });
});

describe('caValidationSummary', () => {
  it('is empty and not ready with nothing held', () => {
    expect(caValidationSummary(null, null, null)).toEqual({ ready: false, critical: [], warning: [], info: [] });
  });

  it('lists errors, warnings and the figures of the workings', () => {
    const s = caValidationSummary(
      { ready: false, errors: ['Ledger "Sales" is missing'], warnings: [{ voucher_id: 'v', voucher_number: 'INV-7', severity: 'WARNING', issue: 'Missing GSTIN', detail: 'B2B party' }] },
      working(),
      working3b(),
    );
    expect(s.ready).toBe(false);
    expect(s.critical).toEqual(['Ledger "Sales" is missing']);
    expect(s.warning).toEqual(['Missing GSTIN — B2B party (Voucher INV-7)']);
    expect(s.info).toEqual([
      { label: 'Vouchers in period', value: '3' },
      { label: 'B2B invoices', value: '1' },
      { label: 'B2C invoices', value: '1' },
      { label: 'Total taxable value', value: '₹1,00,500.00' },
      { label: 'Total outward tax', value: '₹18,090.00' },
      { label: 'Indicative net GST liability', value: '₹16,088.00' },
    ]);
  });

  it('floors the indicative liability at zero', () => {
    const s = caValidationSummary({ ready: true, errors: [], warnings: [] }, null, working3b({ net_input_cgst_paise: p(5000000) }));
    expect(s).toEqual({ ready: true, critical: [], warning: [], info: [{ label: 'Indicative net GST liability', value: '₹0.00' }] });
  });
});

const summary: TallyExportSummary = {
  masters_count: 9, vouchers_count: 6, sales_count: 2, purchase_count: 1, credit_note_count: 1, debit_note_count: 0,
  other_voucher_count: 0, receipt_count: 1, payment_count: 1, contra_count: 0, journal_count: 0, errors: [],
};

describe('tallyPackageReadme', () => {
  it('is exact to the byte', () => {
    const text = tallyPackageReadme({
      company: { name: 'Shree Traders', gstin: null, state: 'Maharashtra' },
      year: { start_date: '2025-04-01', end_date: '2026-03-31' },
      from: '2025-04-01', to: '2025-04-30', generatedAt: '2025-05-02T10:11:12.345Z', summary, gstr1: working(), gstr3b: working3b(),
      purchaseRegister: [registerRow({ taxable_paise: p(200000) })], warningCount: 2,
    });
    const eq = '='.repeat(48);
    const dash = '-'.repeat(48);
    const expected = [
      eq, 'TALLY IMPORT PACKAGE', eq, '',
      'Company: Shree Traders', 'GSTIN: -', 'Financial Year: 2025-26', 'Period: 01-04-2025 to 30-04-2025', 'Generated: 2025-05-02T10:11:12.345Z', '',
      dash, 'FILES', dash, '', '01_Masters.xml', '02_Transactions.xml', '',
      dash, 'IMPORT INTO TALLYPRIME', dash, '',
      '1. Take a backup of the target Tally company.',
      '2. Open the required company in TallyPrime.',
      "3. Import 01_Masters.xml using TallyPrime's Masters import.",
      '4. Review Import Exceptions.',
      "5. Import 02_Transactions.xml using TallyPrime's Transactions import.",
      '6. Review Import Exceptions again.',
      '7. Verify Day Book, Sales Register, Purchase Register, Party Ledgers, Trial Balance, GST Reports, HSN Summary, and Stock.',
      '',
      dash, 'CONTROL TOTALS', dash, '',
      'Sales Vouchers: 2', 'Purchase Vouchers: 1', 'Credit Notes: 1', 'Debit Notes: 0', 'Receipts: 1', 'Payments: 1', 'Contra: 0', 'Journal: 0',
      'Total Transactions: 6', 'Sales Taxable: ₹1,00,500.00', 'Purchase Taxable: ₹2,000.00',
      'CGST: ₹9,045.00', 'SGST: ₹9,045.00', 'IGST: ₹0.00', 'Warnings: 2', '',
      'Please verify imported accounting and GST data before filing returns.', '',
    ].join('\r\n');
    expect(text).toBe(`${expected}\r\n`);
    expect(text.endsWith('returns.\r\n\r\n')).toBe(true);
  });
});

describe('caExportSummary', () => {
  it('has no final line break and counts from each source', () => {
    const text = caExportSummary({
      company: { name: 'Shree Traders', gstin: '27AAAAA0000A1Z5', state: null },
      year: { start_date: '2025-04-01', end_date: '2026-03-31' },
      period: { label: 'April 2025', from: '2025-04-01', to: '2025-04-30' },
      exportDate: '2025-05-02', gstr1: working(), gstr3b: working3b(), purchaseRegister: [registerRow(), registerRow()],
      dayBook: [{ voucher_id: 'r', voucher_date: '2025-04-05', voucher_number: 'R-1', voucher_type: 'RECEIPT', party_ledger_name: 'A', reference_number: null, debit_paise: p(1), credit_paise: p(1) }],
      tallyXmlName: 'Shree Traders_April-2025_Tally.xml',
    });
    expect(text.split('\r\n')).toEqual([
      'Company Name: Shree Traders', 'GSTIN: 27AAAAA0000A1Z5', 'State: -', 'Financial Year: 01-04-2025 — 31-03-2026',
      'Period: April 2025 (2025-04-01 to 2025-04-30)', 'Export Date: 2025-05-02', '',
      'Sales Voucher Count: 2', 'Purchase Voucher Count: 2', 'Credit Notes: 1', 'Debit Notes: 0', 'Receipts: 1', 'Payments: 0', '',
      'Taxable Value: ₹1,00,500.00', 'IGST: ₹0.00', 'CGST: ₹9,045.00', 'SGST: ₹9,045.00', 'Total GST: ₹18,090.00', '',
      'Tally XML filename: Shree Traders_April-2025_Tally.xml', '', 'Please verify the accounting and GST data before filing returns.',
    ]);
    expect(text.endsWith('returns.')).toBe(true);
  });
});
