import { setOffTax } from './gstrReturnTables';
import { describe, expect, it } from 'vitest';
import type { BalanceSheet, BalanceSheetLine, GstRegisterRow, OutstandingBillRow, Gstr3bWorking } from '../../api/records';
import {
  balanceSheetGroups,
  balanceSheetLedgerLabel,
  balanceSheetNotes,
  formatSideBalance,
  formatSideBalanceFlagged,
  PROFIT_AND_LOSS_NOTE,
  reconciliationRows,
  STOCK_NOTE,
} from './balanceSheetTexts';
import { headerCsvFileName, ledgerStatementPdfFileName, reportCsvText, reportPdfFileName, reportSections, sectionCsvRows, tableCsv } from './reportSections';
import type { AnyReportResult, OpenBillsResult } from './reportTabs';
import { formatRupees } from '../../shell/format';

// Test data only: the records carry branded paise, built here from plain numbers.
const r = <T,>(o: unknown) => o as T;

const register = (n: string, taxable: number, cgst: number, sgst: number, igst: number, extra: Partial<GstRegisterRow> = {}) =>
  r<GstRegisterRow>({
    voucher_id: n, voucher_number: n, voucher_date: '2025-06-10', party_name: 'Shree Traders', gstin: null, place_of_supply: null,
    taxable_paise: taxable, non_taxable_paise: 0, cgst_paise: cgst, sgst_paise: sgst, igst_paise: igst, round_off_paise: 0, total_paise: taxable + cgst + sgst + igst,
    classification: 'B2C', is_intrastate: true, is_interstate: false, is_purchase_side: false, ...extra,
  });

const bill = (days: number, outstanding: number) =>
  r<OutstandingBillRow>({
    bill_id: `b${days}`, party_ledger_id: 'l1', party_name: 'Acme', bill_reference: `INV-${days}`, bill_date: '2025-04-01', due_date: '2025-05-01',
    original_amount_paise: outstanding, settled_paise: 0, outstanding_paise: outstanding, days_outstanding: days, ageing_bucket: days > 90 ? '91-180' : '0-30',
  });

const line = (ledger_name: string, group_name: string, balance_paise: number, is_abnormal_balance = false) =>
  r<BalanceSheetLine>({ ledger_id: ledger_name, ledger_name, group_name, balance_paise, is_abnormal_balance });

const sheet = (over: Partial<BalanceSheet> = {}) =>
  r<BalanceSheet>({
    as_of_date: '2026-03-31',
    assets: [line('Cash', 'Cash-in-Hand', 50000), line('Stock', 'Stock-in-Hand', 25000), line('Bank', 'bank Accounts', 10000)],
    liabilities: [line('Loan', 'Loans', 30000)],
    equity: [line('Profit & Loss A/c', 'Capital Account', 55000)],
    total_assets_paise: 85000, total_liabilities_paise: 30000, total_equity_paise: 55000, current_period_result_paise: -1000,
    total_equity_including_current_period_paise: 54000, liabilities_plus_equity_paise: 84000, balance_difference_paise: -1000, is_balanced: false,
    ...over,
  });

const gstr3b = Object.fromEntries(
  ['outward_intrastate_taxable_paise', 'outward_interstate_taxable_paise', 'output_cgst_paise', 'output_sgst_paise', 'output_igst_paise',
    'credit_note_taxable_paise', 'credit_note_cgst_paise', 'credit_note_sgst_paise', 'credit_note_igst_paise', 'debit_note_output_cgst_paise',
    'debit_note_output_sgst_paise', 'debit_note_output_igst_paise', 'net_output_cgst_paise', 'net_output_sgst_paise', 'net_output_igst_paise',
    'input_cgst_paise', 'input_sgst_paise', 'input_igst_paise', 'debit_note_input_cgst_paise', 'debit_note_input_sgst_paise',
    'debit_note_input_igst_paise', 'net_input_cgst_paise', 'net_input_sgst_paise', 'net_input_igst_paise', 'outward_non_taxable_paise'].map((k, i) => [k, (i + 1) * 100]),
) as unknown as Gstr3bWorking;

const hsnRow = (hsn_sac: string) => ({
  hsn_sac, description: 'Rice', unit_code: 'KG', quantity_scaled: 1000, taxable_paise: 10000, gst_rate_basis_points: 500, cgst_paise: 250, sgst_paise: 250, igst_paise: 0, total_paise: 10500,
});

// The bills read and the totals of all of them, by the core's buckets.
const openBills = (rows: OutstandingBillRow[], buckets: [string, number][]) => ({
  asOf: '2026-03-31', rows, nextCursor: null,
  totals: { outstanding_paise: buckets.reduce((t, [, p]) => t + p, 0), bill_count: rows.length, party_count: 1,
    buckets: buckets.map(([ageing_bucket, outstanding_paise]) => ({ ageing_bucket, outstanding_paise, bill_count: 1 })) },
}) as OpenBillsResult;

const results: Record<string, AnyReportResult> = {
  daybook: r({ tab: 'daybook', data: [
    { voucher_id: 'v1', voucher_date: '2025-06-10', voucher_number: 'S/1', voucher_type: 'CREDIT_NOTE', party_ledger_name: 'Acme', reference_number: null, debit_paise: 125000, credit_paise: 0 },
    { voucher_id: 'v2', voucher_date: '2025-06-11', voucher_number: 'R/1', voucher_type: 'RECEIPT', party_ledger_name: 'Acme', reference_number: 'CHQ 1', debit_paise: 0, credit_paise: 1250 },
  ] }),
  ledger: r({ tab: 'ledger', data: { opening_balance_paise: -150000, closing_balance_paise: 0, rows: [
    { voucher_id: 'v1', voucher_date: '2025-06-10', voucher_number: 'S/1', particulars: 'SALES', debit_paise: 150000, credit_paise: 0, running_balance_paise: 0 },
  ] } }),
  tbUnbalanced: r({ tab: 'trial-balance', data: { rows: [
    { ledger_id: 'a', ledger_name: 'Cash', group_name: 'Cash-in-Hand', debit_paise: 1000, credit_paise: 0 },
  ], total_debit_paise: 1000, total_credit_paise: 0, is_balanced: false,
  opening_stock_paise: 0, opening_debit_paise: 1000, opening_credit_paise: 0, opening_difference_paise: 1000 } }),
  pl: r({ tab: 'pl', data: {
    pl: { from_date: '2025-04-01', to_date: '2026-03-31', income_paise: 500000, expense_paise: 650000, opening_stock_paise: 100000,
      closing_stock_paise: 50000, profit_or_loss_paise: -200000 },
    profitability: { from_date: '', to_date: '', method: 'WEIGHTED_AVERAGE', revenue_paise: 500000, cogs_paise: 300000, gross_profit_paise: 200000,
      gross_margin_basis_points: 4000, has_estimated_cogs: false, has_negative_stock_movements: true },
  } }),
  stock: r({ tab: 'stock-summary', data: { rows: [
    { item_id: 'i1', item_name: 'Rice', opening_qty_scaled: 1500, purchase_in: 10000, sales_out: 0, sales_return_in: 0, purchase_return_out: 0, adjustment_net: 0, closing_qty_scaled: 11500 },
    { item_id: 'i2', item_name: 'Dal', opening_qty_scaled: 0, purchase_in: 0, sales_out: 0, sales_return_in: 0, purchase_return_out: 0, adjustment_net: 0, closing_qty_scaled: 0 },
  ], valuation: [{ item_id: 'i1', valuation_paise: 115000 }] } }),
  movement: r({ tab: 'stock-movement', data: { opening_qty_scaled: 2000, rows: [
    { movement_date: '2025-06-10', voucher_id: 'v', voucher_number: 'P/1', voucher_type: 'PURCHASE', item_name: 'Rice', godown_name: 'Main', batch_number: null,
      movement_type: 'IN', particular: '', reference: null, rate_paise: null, in_qty: 0, out_qty: 500, value_paise: 5000, running_qty: 1500 },
  ] } }),
  receivables: r({ tab: 'receivables', data: openBills([bill(95, 10000), bill(10, 5000)], [['0-30', 5000], ['91-180', 10000]]) }),
  sales: r({ tab: 'gst-sales', data: [register('S/1', 10000, 900, 900, 0, { gstin: '27AAACA1234A1Z5' }), register('S/2', 20000, 0, 0, 3600)] }),
  hsn: r({ tab: 'hsn-summary', data: [
    { hsn_sac: '', description: 'Rice', unit_code: 'KG', quantity_scaled: 1500, taxable_paise: 10000, gst_rate_basis_points: 1850, cgst_paise: 925, sgst_paise: 925, igst_paise: 0, total_paise: 11850 },
  ] }),
  liability: r({ tab: 'gst-liability', data: { from_date: '', to_date: '', output_cgst_paise: 1, output_sgst_paise: 2, output_igst_paise: 3, input_cgst_paise: 4, input_sgst_paise: 5, input_igst_paise: 6, net_liability_paise: -9 } }),
  gstr1: r({ tab: 'gstr1', data: { from_date: '', to_date: '', b2b: [register('S/1', 10000, 900, 900, 0)], b2c: [], credit_notes: [register('C/1', 100, 0, 0, 18), register('C/2', 200, 0, 0, 36)], debit_notes: [],
    nil_exempt: [{ supply_type: 'INTER_B2B', non_taxable_paise: 0 }, { supply_type: 'INTRA_B2C', non_taxable_paise: 5000 }], hsn_summary: [hsnRow('1001'), hsnRow('1002'), hsnRow('1003')], document_summary: [
      { voucher_type: 'SALES', count: 1, first_number: 'S/1', last_number: 'S/1' },
      { voucher_type: 'CREDIT_NOTE', count: 2, first_number: 'C/1', last_number: 'C/2' },
      { voucher_type: 'DEBIT_NOTE', count: 0, first_number: null, last_number: null },
    ] } }),
  gstr3b: r({ tab: 'gstr3b', data: gstr3b }),
  validation: r({ tab: 'gst-validation', data: [
    { voucher_id: 'a', voucher_number: 'S/1', severity: 'INFO', issue: 'Place of supply resolved', detail: 'from party state' },
    { voucher_id: 'b', voucher_number: 'S/2', severity: 'ERROR', issue: 'Invalid GSTIN format', detail: 'x' },
  ] }),
};

describe('reportSections', () => {
  it('of the day book: labels, "-" for no reference, a bold total under "Total" in the fifth cell', () => {
    const [s] = reportSections(results.daybook);
    expect(s.columns).toEqual(['Date', 'Voucher No', 'Type', 'Party', 'Reference', 'Debit', 'Credit']);
    expect(s.numericColumns).toEqual([5, 6]);
    expect(s.rows).toEqual([
      ['10-06-2025', 'S/1', 'Credit Note', 'Acme', '-', '₹1,250.00', '₹0.00'],
      ['11-06-2025', 'R/1', 'Receipt', 'Acme', 'CHQ 1', '₹0.00', '₹12.50'],
      ['', '', '', '', 'Total', '₹1,250.00', '₹12.50'],
    ]);
    expect(s.boldLastRow).toBe(true);
  });

  it('of an empty day book: one section without rows, so the header buttons stay off', () => {
    expect(reportSections(r({ tab: 'daybook', data: [] }))).toEqual([
      { columns: ['Date', 'Voucher No', 'Type', 'Party', 'Reference', 'Debit', 'Credit'], numericColumns: [5, 6], rows: [], boldLastRow: false },
    ]);
  });

  it('of the ledger: opening and closing lines around rows that keep the stored type code', () => {
    const s = reportSections(results.ledger);
    expect(s[0].rows).toEqual([['Opening Balance: ₹1,500.00 Cr']]);
    expect(s[1].rows).toEqual([['10-06-2025', 'SALES', 'S/1', '₹1,500.00', '₹0.00', '₹0.00 Dr']]);
    expect(s[2].rows).toEqual([['Closing Balance: ₹0.00 Dr']]);
  });

  it('of a trial balance that does not balance: the warning first, zeros as "-", the opening difference under the rows', () => {
    const s = reportSections(results.tbUnbalanced);
    expect(s[0]).toEqual({ rows: [['Accounting integrity warning: Trial Balance does not balance (Debit ₹10.00 vs Credit ₹0.00).']] });
    expect(s[1].rows).toEqual([['Cash', 'Cash-in-Hand', '₹10.00', '-'], ['Total', '', '₹10.00', '₹0.00']]);
    expect(s[2].rows).toEqual([['Difference in opening balances', '', '₹10.00', '-']]);
    expect(s[3]).toEqual({ rows: [[
      "The opening balances differ by ₹10.00 Dr: the items' opening stock ₹0.00, the ledgers' openings ₹10.00 Dr / ₹0.00 Cr. " +
        'Enter the capital that includes the opening stock.',
    ]] });
    const balanced = reportSections(r({ tab: 'trial-balance', data: { rows: [], total_debit_paise: 0, total_credit_paise: 0, is_balanced: true } }));
    expect(balanced).toHaveLength(1);
  });

  it('of profit and loss with the gross-profit figures and a loss', () => {
    expect(reportSections(results.pl)[0].rows).toEqual([
      ['Total Income', '₹5,000.00'],
      ['Total Expenses', '₹6,500.00'],
      ['Opening Stock', '₹1,000.00'],
      ['Closing Stock', '₹500.00'],
      ['Revenue (Sales Accounts)', '₹5,000.00'],
      ['COGS (WEIGHTED_AVERAGE)', '₹3,000.00'],
      ['Gross Profit', '₹2,000.00'],
      ['Gross Margin', '40.00%'],
      ['Note', 'COGS includes item(s) sold beyond recorded stock history — cost capped at actual purchase value, not extrapolated.'],
      ['Net Loss', '₹2,000.00'],
    ]);
  });

  it('of the stock summary: plain quantities, "-" without a valuation, the value total', () => {
    const [s] = reportSections(results.stock);
    expect(s.rows).toEqual([
      ['Rice', '1.5', '10', '0', '0', '0', '0', '11.5', '₹1,150.00'],
      ['Dal', '0', '0', '0', '0', '0', '0', '0', '-'],
      ['', '', '', '', '', '', '', 'Total Value', '₹1,150.00'],
    ]);
  });

  it('of the stock movement: the opening row, then "-" for zero and absent values', () => {
    const [s] = reportSections(results.movement);
    expect(s.rows).toEqual([
      ['', '', '', 'Opening Balance', '', '', '', '', '2', '', '', ''],
      ['10-06-2025', 'Purchase', 'P/1', '-', 'Main', '-', '-', '0.5', '1.5', '-', '₹50.00', '-'],
    ]);
  });

  it('of receivables: the ageing summary by days, then the bills with their own bucket', () => {
    const [summary, bills] = reportSections(results.receivables);
    expect(summary.heading).toBe('Ageing Summary');
    expect(summary.rows).toEqual([
      ['0-30 days', '₹50.00'], ['31-60 days', '₹0.00'], ['61-90 days', '₹0.00'], ['91-180 days', '₹100.00'], ['180+ days', '₹0.00'], ['Total Outstanding', '₹150.00'],
    ]);
    expect(bills.rows[0]).toEqual(['Acme', 'INV-95', '01-04-2025', '01-05-2025', '₹100.00', '₹0.00', '₹100.00', '95', '91-180']);
    expect(reportSections(r({ tab: 'payables', data: openBills([], []) }))).toHaveLength(1);
  });

  it('of a GST register: widths, small type and the total of five sums', () => {
    const [s] = reportSections(results.sales);
    expect(s.fontSize).toBe(7.5);
    expect(s.columnWidths).toEqual({ 0: 26, 1: 18, 3: 32, 5: 12, 6: 28, 7: 24, 8: 24, 9: 24, 10: 28 });
    expect(s.rows[0].slice(3, 6)).toEqual(['27AAACA1234A1Z5', '-', 'B2C']);
    expect(s.rows[2]).toEqual(['', '', '', '', '', 'Total', '₹300.00', '₹9.00', '₹9.00', '₹36.00', '₹354.00']);
  });

  it('of the HSN summary: "Total" under Taxable and no taxable sum', () => {
    const [s] = reportSections(results.hsn);
    expect(s.rows).toEqual([
      ['-', 'Rice', 'KG', '1.5', '₹100.00', '18.5%', '₹9.25', '₹9.25', '₹0.00', '₹118.50'],
      ['', '', '', '', 'Total', '', '₹9.25', '₹9.25', '₹0.00', '₹118.50'],
    ]);
  });

  it('of the GST liability, the GSTR-1 and the GSTR-3B workings', () => {
    expect(reportSections(results.liability)[0].rows.map((x) => x[0])).toEqual([
      'Output CGST', 'Output SGST', 'Output IGST', 'Input CGST', 'Input SGST', 'Input IGST', 'Net Indicative Liability',
    ]);
    const [summary, b2b, b2c, notes, nil, hsn, docs] = reportSections(results.gstr1);
    expect(summary.rows).toEqual([
      ['B2B invoices', '1 voucher', '₹100.00', '₹18.00'],
      ['B2C invoices', '0 vouchers', '₹0.00', '₹0.00'],
      ['Credit notes', '2 vouchers', '₹3.00', '₹0.54'],
      ['Debit notes', '0 vouchers', '₹0.00', '₹0.00'],
      ['HSN/SAC lines', '3', '', ''],
    ]);
    expect([b2b.heading, b2c.heading, notes.heading, nil.heading, hsn.heading, docs.heading]).toEqual([
      'B2B — invoices to registered persons', 'B2C — invoices to unregistered persons', 'Credit / Debit Notes',
      'Nil Rated, Exempted and Non-GST Supplies', 'HSN Summary', 'Documents Issued',
    ]);
    // Freight charged without GST: its value by where it went, the empty kinds left out.
    expect(nil.rows).toEqual([['Intra-State supplies to unregistered persons', '₹50.00'], ['Total', '₹50.00']]);
    expect(b2b.rows.at(-1)).toEqual(['Total (1 voucher)', '', '', '', '', '₹100.00', '₹9.00', '₹9.00', '₹0.00', '₹118.00']);
    expect(b2c.rows).toEqual([['None in this period.']]);
    expect(notes.rows.map((x) => [x[0], x[3]])).toEqual([['Credit Note', 'C/1'], ['Credit Note', 'C/2'], ['Total (2 vouchers)', '']]);
    expect(hsn.rows.at(-1)).toEqual(['Total', '', '', '', '', '₹300.00', '₹7.50', '₹7.50', '₹0.00', '₹315.00']);
    expect(docs.rows).toEqual([
      ['Invoices for outward supply', 'S/1', 'S/1', '1 voucher'],
      ['Credit Note', 'C/1', 'C/2', '2 vouchers'],
      ['Debit Note', '-', '-', '0 vouchers'],
      ['Total', '', '', '3 vouchers'],
    ]);

    const [outward, itc, payment] = reportSections(results.gstr3b);
    expect(outward.heading).toBe('3.1 Outward supplies');
    expect(outward.rows[0]).toEqual(['(a) Outward taxable supplies — invoices', '₹3.00', '₹5.00', '₹3.00', '₹4.00']);
    expect(outward.rows[4]).toEqual(['Add: debit notes', '', '₹12.00', '₹10.00', '₹11.00']);
    expect(outward.rows[5]).toEqual(['(c) Other outward supplies (nil rated, exempted)', '₹25.00', '', '', '']);
    expect(outward.rows.at(-1)).toEqual(['Net output tax', '', '₹15.00', '₹13.00', '₹14.00']);
    expect(itc.rows.map((x) => x[0])).toEqual(['(A)(5) All other ITC', '(B) ITC reversed — debit notes on purchases', '(C) Net ITC available (A) − (B)']);
    expect(itc.rows[1]).toEqual(['(B) ITC reversed — debit notes on purchases', '₹21.00', '₹19.00', '₹20.00']);
    expect(payment.heading).toBe('6.1 Payment of tax');
    expect(payment.rows.map((x) => x[0])).toEqual(['Integrated Tax', 'Central Tax', 'State/UT Tax', 'Total']);
  });

  it.each([
    // output (I, C, S), input (I, C, S) -> cash (I, C, S), IGST credit used on (I, C, S)
    ['each credit pays its own head', [100, 50, 50], [100, 50, 50], [0, 0, 0], [100, 0, 0]],
    ['IGST credit left over pays CGST before SGST', [0, 50, 50], [70, 0, 0], [0, 0, 30], [0, 50, 20]],
    ['CGST credit pays IGST, never SGST', [40, 0, 60], [0, 100, 0], [0, 0, 60], [0, 0, 0]],
    ['SGST credit pays IGST after CGST credit did', [100, 0, 0], [0, 30, 30], [40, 0, 0], [0, 0, 0]],
    ['negative figures count as nothing', [-10, 20, 20], [0, -5, 0], [0, 20, 20], [0, 0, 0]],
  ])('sets input tax off against output tax: %s', (_, out, inp, cash, igstUsed) => {
    const heads = ([igst, cgst, sgst]: number[]) => ({ igst, cgst, sgst });
    const pay = setOffTax(heads(out), heads(inp));
    expect(pay.cash).toEqual(heads(cash));
    expect(pay.fromCredit.igst).toEqual(heads(igstUsed));
  });

  it('of the validation warnings: counts, and only the actionable rows in the table', () => {
    const [counts, table] = reportSections(results.validation);
    expect(counts.rows).toEqual([
      ['1 issue found'],
      ['Informational resolutions: 1 (Place of Supply resolved from party state — not shown below) · Actionable issues: 1'],
    ]);
    expect(table.rows).toEqual([['ERROR', 'S/2', 'Invalid GSTIN format', 'x']]);
    const onlyInfo = reportSections(r({ tab: 'gst-validation', data: [{ severity: 'INFO' }] }));
    expect(onlyInfo[0].rows[0]).toEqual(['0 issues found']);
  });

  it('of no result: none', () => {
    expect(reportSections(null)).toEqual([]);
  });
});

describe('the balance sheet texts', () => {
  it.each<[number, 'DEBIT' | 'CREDIT', string, string]>([
    [10000, 'DEBIT', '₹100.00 Dr', '₹100.00 Dr'],
    [-10000, 'DEBIT', '₹100.00 Cr', '₹100.00 Cr (Abnormal)'],
    [10000, 'CREDIT', '₹100.00 Cr', '₹100.00 Cr'],
    [-10000, 'CREDIT', '₹100.00 Dr', '₹100.00 Dr (Abnormal)'],
    [0, 'CREDIT', '₹0.00 Cr', '₹0.00 Cr'],
  ])('%i on the %s side: %j, flagged %j', (amount, side, plain, flagged) => {
    expect(formatSideBalance(amount, side, formatRupees)).toBe(plain);
    expect(formatSideBalanceFlagged(amount, side, formatRupees)).toBe(flagged);
  });

  it.each([
    [line('Closing Stock', 'Stock-in-Hand', 1), 'Closing Stock (Ledger Balance)'],
    [line('PROFIT  &LOSS A/c', 'Capital', 1), 'PROFIT  &LOSS A/c (Posted / Historical Ledger Balance)'],
    [line('Loss for the Year', 'Capital', 1, true), 'Loss for the Year (Posted / Historical Ledger Balance) (abnormal balance)'],
    [line('Cash', 'stock-in-hand', 1), 'Cash'],
    [line('Input IGST', 'Duties & Taxes', 1, true), 'Input IGST'],
    // The result of earlier years not yet closed is no posted ledger balance.
    [{ ...line('Profit & Loss brought forward', 'Reserves / Retained Earnings', 1), ledger_id: '' }, 'Profit & Loss brought forward'],
  ])('labels %j as %j', (l, label) => {
    expect(balanceSheetLedgerLabel(l)).toBe(label);
  });

  it('groups by name with one fixed collation, keeping the lines in order, and adds the notes', () => {
    const groups = balanceSheetGroups([line('b', 'Stock-in-Hand', 1), line('a', 'bank Accounts', 2), line('c', 'Stock-in-Hand', 4), line('d', 'Cash-in-Hand', 8)]);
    expect(groups.map((g) => [g.name, g.lines.map((x) => x.ledger_name), g.subtotal])).toEqual([
      ['bank Accounts', ['a'], 2], ['Cash-in-Hand', ['d'], 8], ['Stock-in-Hand', ['b', 'c'], 5],
    ]);
    expect(balanceSheetNotes(sheet().assets)).toEqual([STOCK_NOTE]);
    expect(balanceSheetNotes(sheet().equity)).toEqual([PROFIT_AND_LOSS_NOTE]);
    expect(balanceSheetNotes(sheet().liabilities)).toEqual([]);
    expect(balanceSheetNotes([{ ...line('Profit & Loss brought forward', 'Reserves / Retained Earnings', 1), ledger_id: '' }])).toEqual([]);
  });

  it('reconciles, naming a loss and an out-of-balance difference', () => {
    expect(reconciliationRows(sheet(), formatRupees)).toEqual([
      ['Total Assets', '₹850.00 Dr'],
      ['Total Liabilities', '₹300.00 Cr'],
      ['Total Equity (including Current Period Result)', '₹540.00 Cr'],
      ['Current Period Result (Computed)', 'Net Loss: ₹10.00'],
      ['Liabilities + Equity', '₹840.00 Cr'],
      ['Difference — OUT OF BALANCE', '₹10.00'],
    ]);
    expect(reconciliationRows(sheet({ is_balanced: true, current_period_result_paise: r(0) }), formatRupees)[3]).toEqual(['Current Period Result (Computed)', 'Net Profit: ₹0.00']);
  });

  it('makes the sections of each side, its groups and notes, then the reconciliation', () => {
    const s = reportSections(r({ tab: 'balance-sheet', data: sheet() }));
    expect(s.map((x) => x.heading ?? x.rows[0][0])).toEqual([
      'Assets', 'bank Accounts', 'Cash-in-Hand', 'Stock-in-Hand', 'Note',
      'Liabilities', 'Loans',
      'Equity', 'Capital Account', 'Note',
      'Reconciliation',
    ]);
    expect(s[0].rows).toEqual([['Total Assets', '₹850.00 Dr']]);
    expect(s[3].rows).toEqual([['Stock (Ledger Balance)', '₹250.00 Dr'], ['Stock-in-Hand Total', '₹250.00 Dr']]);
    const reconciliation = s[s.length - 1];
    expect(reconciliation.boldLastRow).toBe(false);
    expect(reconciliation.rows[reconciliation.rows.length - 1][0]).toBe('Note');
  });
});

describe('the CSV', () => {
  it('starts with the byte-order mark, quotes every cell, joins rows with CR LF and ends without one', () => {
    const text = reportCsvText([['Name', 'Say "hi"', 'a,b'], [], [null, undefined, 12.5]]);
    expect(text).toBe('\uFEFF"Name","Say ""hi""","a,b"\r\n\r\n"","","12.5"');
  });

  it('flattens the sections: heading, columns, rows and an empty row after each', () => {
    const rows = sectionCsvRows([{ heading: 'Assets', rows: [['Total Assets', '₹1.00 Dr']] }, { columns: ['A'], rows: [] }]);
    expect(rows).toEqual([['Assets'], ['Total Assets', '₹1.00 Dr'], [], ['A'], []]);
  });

  it.each([
    ['Profit & Loss', '01-04-2025 – 31-03-2026', 'KORVA_Profit_Loss_2025-04-01_to_2026-03-31.csv'],
    ['Trial Balance', 'As of 31-03-2026', 'KORVA_Trial_Balance_2026-03-31.csv'],
    ['Stock Summary', 'Current position', 'KORVA_Stock_Summary_2025-04-01_to_2026-03-31.csv'],
    ['GSTR-3B Working', '01-04-2025 – 31-03-2026', 'KORVA_GSTR_3B_Working_2025-04-01_to_2026-03-31.csv'],
  ])('names the header CSV of %j', (title, context, name) => {
    expect(headerCsvFileName(title, context, '2025-04-01', '2026-03-31')).toBe(name);
  });

  it('names the PDFs', () => {
    expect(reportPdfFileName('Profit & Loss', '2026-03-31')).toBe('Profit_&_Loss_2026-03-31.pdf');
    expect(ledgerStatementPdfFileName('M/s Acme Traders', '2026-03-31')).toBe('Ms_Acme_Traders_LedgerStatement_2026-03-31.pdf');
  });

  it('writes raw figures in the per-table CSVs', () => {
    expect(tableCsv(results.daybook, '2025-04-01', '2026-03-31')).toEqual({
      fileName: 'day-book-2025-04-01-to-2026-03-31.csv',
      rows: [
        ['Date', 'Voucher No', 'Type', 'Party', 'Reference', 'Debit', 'Credit'],
        ['10-06-2025', 'S/1', 'CREDIT_NOTE', 'Acme', '', 1250, 0],
        ['11-06-2025', 'R/1', 'RECEIPT', 'Acme', 'CHQ 1', 0, 12.5],
      ],
    });
    expect(tableCsv(r({ tab: 'daybook', data: [] }), 'a', 'b')?.rows).toHaveLength(1);
    expect(tableCsv(results.tbUnbalanced, '', '2026-03-31')?.rows).toEqual([
      ['Ledger', 'Group', 'Debit', 'Credit'], ['Cash', 'Cash-in-Hand', 10, 0], ['Total', '', 10, 0],
      ['Difference in opening balances', '', 10, 0],
      ["The opening balances differ by ₹10.00 Dr: the items' opening stock ₹0.00, the ledgers' openings ₹10.00 Dr / ₹0.00 Cr. " +
        'Enter the capital that includes the opening stock.'],
    ]);
    expect(tableCsv(results.stock, '', '')?.rows[1]).toEqual(['Rice', 1.5, 10, 0, 0, 0, 0, 11.5, 1150]);
    expect(tableCsv(results.stock, '', '')?.rows[2][8]).toBe('');
    expect(tableCsv(results.receivables, '', '2026-03-31')?.fileName).toBe('receivables-2026-03-31.csv');
    expect(tableCsv(results.sales, '', '')?.rows[2]).toEqual(['S/2', '10-06-2025', 'Shree Traders', '', '', 'B2C', 200, 0, 0, 36, 236]);
    expect(tableCsv(results.hsn, 'f', 't')).toMatchObject({ fileName: 'hsn-summary-f-to-t.csv' });
    expect(tableCsv(results.hsn, 'f', 't')?.rows[1]).toEqual(['', 'Rice', 'KG', 1.5, 100, 18.5, 9.25, 9.25, 0, 118.5]);
    expect(tableCsv(results.pl, '', '')).toBeNull();
  });
});
