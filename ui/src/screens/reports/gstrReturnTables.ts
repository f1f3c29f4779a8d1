// The tables of the GSTR-1 and GSTR-3B workings as the returns lay them out:
// GSTR-1's B2B and B2C invoices, credit/debit notes, nil rated and exempt
// supplies, HSN summary and documents issued; GSTR-3B's tables 3.1, 4 and 6.1. The screen and the
// printed, PDF and CSV forms draw the same tables; the amount text is the
// caller's.
import type { GstRegisterRow, Gstr1Working, Gstr3bWorking, HsnSummaryRow, NilExemptRow } from '../../api/records';
import type { ReportSection } from '../../print/report/reportModel';
import { formatDate } from '../../shell/format';
import { basisPointsText, quantityText } from './reportTabs';

type Money = (paise: number) => string;

const sum = <T>(rows: readonly T[], pick: (row: T) => number) => rows.reduce((total, row) => total + pick(row), 0);

export function voucherCountText(count: number): string {
  return `${count} voucher${count === 1 ? '' : 's'}`;
}

export const NONE_IN_PERIOD = 'None in this period.';

// A table with nothing in it says so in one line rather than showing bare headings.
function table(heading: string, columns: string[], numericColumns: number[], rows: string[][], total: string[] | null): ReportSection {
  if (rows.length === 0) return { heading, rows: [[NONE_IN_PERIOD]] };
  return { heading, columns, numericColumns, rows: total ? [...rows, total] : rows, boldLastRow: total !== null };
}

const amountKeys = ['taxable_paise', 'cgst_paise', 'sgst_paise', 'igst_paise', 'total_paise'] as const;

function invoiceTable(heading: string, rows: readonly GstRegisterRow[], rs: Money, typeOf?: (row: GstRegisterRow) => string): ReportSection {
  const lead = typeOf ? ['Type'] : [];
  const columns = [...lead, 'GSTIN', 'Party', 'Number', 'Date', 'Place of Supply', 'Taxable Value', 'CGST', 'SGST', 'IGST', 'Total'];
  const first = lead.length + 5;
  const body = rows.map((r) => [
    ...(typeOf ? [typeOf(r)] : []),
    r.gstin ?? '-',
    r.party_name,
    r.voucher_number,
    formatDate(r.voucher_date),
    r.place_of_supply ?? '-',
    ...amountKeys.map((k) => rs(r[k])),
  ]);
  const total = [`Total (${voucherCountText(rows.length)})`, ...Array<string>(first - 1).fill(''), ...amountKeys.map((k) => rs(sum(rows, (r) => r[k])))];
  return table(heading, columns, [first, first + 1, first + 2, first + 3, first + 4], body, total);
}

function hsnTable(rows: readonly HsnSummaryRow[], rs: Money): ReportSection {
  const body = rows.map((r) => [
    r.hsn_sac || '-',
    r.description,
    r.unit_code,
    quantityText(r.quantity_scaled),
    `${basisPointsText(r.gst_rate_basis_points)}%`,
    rs(r.taxable_paise),
    rs(r.cgst_paise),
    rs(r.sgst_paise),
    rs(r.igst_paise),
    rs(r.total_paise),
  ]);
  // Quantities of different units do not add up, so Qty has no total.
  const total = ['Total', '', '', '', '', ...amountKeys.map((k) => rs(sum(rows, (r) => r[k])))];
  return table('HSN Summary', ['HSN/SAC', 'Description', 'Unit', 'Qty', 'Rate', 'Taxable Value', 'CGST', 'SGST', 'IGST', 'Total'], [3, 4, 5, 6, 7, 8, 9], body, total);
}

const nilExemptSupply: Readonly<Record<string, string>> = {
  INTER_B2B: 'Inter-State supplies to registered persons',
  INTRA_B2B: 'Intra-State supplies to registered persons',
  INTER_B2C: 'Inter-State supplies to unregistered persons',
  INTRA_B2C: 'Intra-State supplies to unregistered persons',
};

// The supplies that bear no GST (freight charged without it), by where they go.
function nilExemptTable(rows: readonly NilExemptRow[], rs: Money): ReportSection {
  const shown = rows.filter((r) => r.non_taxable_paise !== 0);
  const body = shown.map((r) => [nilExemptSupply[r.supply_type] ?? r.supply_type, rs(r.non_taxable_paise)]);
  return table('Nil Rated, Exempted and Non-GST Supplies', ['Description', 'Value'], [1], body, ['Total', rs(sum(shown, (r) => r.non_taxable_paise))]);
}

const documentNature: Readonly<Record<string, string>> = {
  SALES: 'Invoices for outward supply',
  CREDIT_NOTE: 'Credit Note',
  DEBIT_NOTE: 'Debit Note',
};

export function gstr1Tables(w: Gstr1Working, rs: Money): ReportSection[] {
  const notes = [...w.credit_notes, ...w.debit_notes];
  const noteType = (r: GstRegisterRow) =>
    w.credit_notes.includes(r) ? 'Credit Note' : r.is_purchase_side ? 'Debit Note (purchase return)' : 'Debit Note';
  const docs = w.document_summary.map((d) => [documentNature[d.voucher_type] ?? d.voucher_type, d.first_number ?? '-', d.last_number ?? '-', voucherCountText(d.count)]);
  return [
    invoiceTable('B2B — invoices to registered persons', w.b2b, rs),
    invoiceTable('B2C — invoices to unregistered persons', w.b2c, rs),
    invoiceTable('Credit / Debit Notes', notes, rs, noteType),
    nilExemptTable(w.nil_exempt, rs),
    hsnTable(w.hsn_summary, rs),
    {
      heading: 'Documents Issued',
      columns: ['Nature of document', 'From', 'To', 'Total'],
      numericColumns: [3],
      rows: [...docs, ['Total', '', '', voucherCountText(sum(w.document_summary, (d) => d.count))]],
      boldLastRow: true,
    },
  ];
}

export interface TaxHeads {
  igst: number;
  cgst: number;
  sgst: number;
}

export interface TaxPayment {
  payable: TaxHeads;
  // What each credit pays of each head: fromCredit.igst.cgst is IGST credit set against CGST.
  fromCredit: { igst: TaxHeads; cgst: TaxHeads; sgst: TaxHeads };
  cash: TaxHeads;
}

// The set-off of the net input tax against the net output tax in the order
// the law fixes: IGST credit first (against IGST, then CGST, then SGST), then
// CGST credit (against CGST, then IGST), then SGST credit (against SGST, then
// IGST). CGST and SGST credit never pay each other. A negative net figure
// (notes that exceed the period's supplies) counts as nothing to pay or use.
export function setOffTax(output: TaxHeads, input: TaxHeads): TaxPayment {
  const due: TaxHeads = { igst: Math.max(0, output.igst), cgst: Math.max(0, output.cgst), sgst: Math.max(0, output.sgst) };
  const payable = { ...due };
  const zero = (): TaxHeads => ({ igst: 0, cgst: 0, sgst: 0 });
  const fromCredit = { igst: zero(), cgst: zero(), sgst: zero() };
  const order: [keyof TaxHeads, (keyof TaxHeads)[]][] = [
    ['igst', ['igst', 'cgst', 'sgst']],
    ['cgst', ['cgst', 'igst']],
    ['sgst', ['sgst', 'igst']],
  ];
  for (const [credit, heads] of order) {
    let left = Math.max(0, input[credit]);
    for (const head of heads) {
      const used = Math.min(left, due[head]);
      fromCredit[credit][head] += used;
      due[head] -= used;
      left -= used;
    }
  }
  return { payable, fromCredit, cash: due };
}

export function gstr3bTables(w: Gstr3bWorking, rs: Money): ReportSection[] {
  const heads = ['Taxable Value', 'Integrated Tax', 'Central Tax', 'State/UT Tax'];
  const taxes = (i: number, c: number, s: number) => [rs(i), rs(c), rs(s)];
  const outward = w.outward_intrastate_taxable_paise + w.outward_interstate_taxable_paise;
  const netOutput = { igst: w.net_output_igst_paise, cgst: w.net_output_cgst_paise, sgst: w.net_output_sgst_paise };
  const netInput = { igst: w.net_input_igst_paise, cgst: w.net_input_cgst_paise, sgst: w.net_input_sgst_paise };
  const pay = setOffTax(netOutput, netInput);
  const headRow = (label: string, head: keyof TaxHeads) => [
    label,
    rs(pay.payable[head]),
    rs(pay.fromCredit.igst[head]),
    rs(pay.fromCredit.cgst[head]),
    rs(pay.fromCredit.sgst[head]),
    rs(pay.cash[head]),
  ];
  const all = (pick: (h: keyof TaxHeads) => number) => rs(pick('igst') + pick('cgst') + pick('sgst'));
  return [
    {
      heading: '3.1 Outward supplies',
      columns: ['Nature of supplies', ...heads],
      numericColumns: [1, 2, 3, 4],
      boldLastRow: true,
      rows: [
        ['(a) Outward taxable supplies — invoices', rs(outward), ...taxes(w.output_igst_paise, w.output_cgst_paise, w.output_sgst_paise)],
        ['of which intra-state', rs(w.outward_intrastate_taxable_paise), '', '', ''],
        ['of which inter-state', rs(w.outward_interstate_taxable_paise), '', '', ''],
        ['Less: credit notes', rs(w.credit_note_taxable_paise), ...taxes(w.credit_note_igst_paise, w.credit_note_cgst_paise, w.credit_note_sgst_paise)],
        ['Add: debit notes', '', ...taxes(w.debit_note_output_igst_paise, w.debit_note_output_cgst_paise, w.debit_note_output_sgst_paise)],
        ['(c) Other outward supplies (nil rated, exempted)', rs(w.outward_non_taxable_paise), '', '', ''],
        ['Net output tax', '', ...taxes(netOutput.igst, netOutput.cgst, netOutput.sgst)],
      ],
    },
    {
      heading: '4 Eligible ITC',
      columns: ['Details', ...heads.slice(1)],
      numericColumns: [1, 2, 3],
      boldLastRow: true,
      rows: [
        ['(A)(5) All other ITC', ...taxes(w.input_igst_paise, w.input_cgst_paise, w.input_sgst_paise)],
        ['(B) ITC reversed — debit notes on purchases', ...taxes(w.debit_note_input_igst_paise, w.debit_note_input_cgst_paise, w.debit_note_input_sgst_paise)],
        ['(C) Net ITC available (A) − (B)', ...taxes(netInput.igst, netInput.cgst, netInput.sgst)],
      ],
    },
    {
      heading: '6.1 Payment of tax',
      columns: ['Description', 'Tax payable', 'Paid through ITC: Integrated', 'Paid through ITC: Central', 'Paid through ITC: State/UT', 'Tax paid in cash'],
      numericColumns: [1, 2, 3, 4, 5],
      boldLastRow: true,
      rows: [
        headRow('Integrated Tax', 'igst'),
        headRow('Central Tax', 'cgst'),
        headRow('State/UT Tax', 'sgst'),
        [
          'Total',
          all((h) => pay.payable[h]),
          all((h) => pay.fromCredit.igst[h]),
          all((h) => pay.fromCredit.cgst[h]),
          all((h) => pay.fromCredit.sgst[h]),
          all((h) => pay.cash[h]),
        ],
      ],
    },
  ];
}
