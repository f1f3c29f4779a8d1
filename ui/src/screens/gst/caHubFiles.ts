// The GST & CA hub's periods and the texts of its files: the CSVs, the Tally
// package's README and the CA package's export summary. Pure functions over
// the records the core answers, so each file can be checked byte for byte.
import { csvText } from '../../api/fileTransfer';
import type {
  DayBookRow,
  FinancialYear,
  GstRegisterRow,
  Gstr1Working,
  Gstr3bWorking,
  HsnSummaryRow,
  TallyExportResult,
  TallyExportValidation,
  TrialBalance,
} from '../../api/records';
import { sanitizeFileNamePart } from '../../print/pdf/fileNames';
import { daysInMonth, formatDate, formatDateRange, formatQuantity, formatRupees, MONTH_NAMES, padTwoDigits, todayIso } from '../../shell/format';
import { openingDifferenceRows } from '../reports/trialBalanceTexts';

export interface Period {
  from: string;
  to: string;
  label: string;
}

export interface FinancialYearMonth extends Period {
  year: number;
  month: number;
}

type YearDates = Pick<FinancialYear, 'start_date' | 'end_date'>;

const shortMonth = (month: number) => MONTH_NAMES[month - 1].slice(0, 3);

function isoDate(year: number, month: number, day: number): string {
  return `${String(year).padStart(4, '0')}-${padTwoDigits(month)}-${padTwoDigits(day)}`;
}

// Whole calendar months from the year's first month, at most twelve, none
// starting after the year's end.
export function financialYearMonths(year: YearDates): FinancialYearMonth[] {
  let y = Number(year.start_date.slice(0, 4));
  let m = Number(year.start_date.slice(5, 7));
  const months: FinancialYearMonth[] = [];
  while (months.length < 12) {
    const from = isoDate(y, m, 1);
    if (months.length > 0 && from > year.end_date) break;
    months.push({ label: `${MONTH_NAMES[m - 1]} ${y}`, year: y, month: m, from, to: isoDate(y, m, daysInMonth(y, m)) });
    m += 1;
    if (m > 12) {
      m = 1;
      y += 1;
    }
  }
  return months;
}

export function financialYearQuarters(year: YearDates): Period[] {
  const months = financialYearMonths(year);
  const quarters: Period[] = [];
  for (let i = 0; i < months.length; i += 3) {
    const group = months.slice(i, i + 3);
    const first = group[0];
    const last = group[group.length - 1];
    const span =
      first.year === last.year
        ? `${shortMonth(first.month)}-${shortMonth(last.month)} ${first.year}`
        : `${shortMonth(first.month)} ${first.year}-${shortMonth(last.month)} ${last.year}`;
    quarters.push({ label: `Q${i / 3 + 1} (${span})`, from: first.from, to: last.to });
  }
  return quarters;
}

export function currentMonthOfYear(months: readonly FinancialYearMonth[], today: string = todayIso()): FinancialYearMonth | null {
  return months.find((m) => m.from <= today && today <= m.to) ?? months[0] ?? null;
}

export function shortMonthYear(year: number, month: number): string {
  return `${shortMonth(month)}-${year}`;
}

// A period label as part of a file name: its white-space runs become "-".
export function periodFileNamePart(label: string): string {
  return sanitizeFileNamePart(label.replace(/\s+/g, '-'));
}

const REGISTER_HEADER = ['Invoice No', 'Date', 'Party', 'GSTIN', 'Place of Supply', 'Taxable', 'CGST', 'SGST', 'IGST', 'Total'];

function registerRows(rows: readonly GstRegisterRow[]): string[][] {
  return rows.map((r) => [
    r.voucher_number,
    r.voucher_date,
    r.party_name,
    r.gstin ?? '',
    r.place_of_supply ?? '',
    formatRupees(r.taxable_paise),
    formatRupees(r.cgst_paise),
    formatRupees(r.sgst_paise),
    formatRupees(r.igst_paise),
    formatRupees(r.total_paise),
  ]);
}

export function gstRegisterCsv(rows: readonly GstRegisterRow[]): string {
  return csvText([REGISTER_HEADER, ...registerRows(rows)]);
}

export function creditDebitNotesCsv(creditNotes: readonly GstRegisterRow[], debitNotes: readonly GstRegisterRow[]): string {
  return csvText([
    ['Credit Notes'],
    REGISTER_HEADER,
    ...registerRows(creditNotes),
    [],
    ['Debit Notes'],
    REGISTER_HEADER,
    ...registerRows(debitNotes),
  ]);
}

export function gstr1WorkingCsv(w: Gstr1Working): string {
  const sections: [string, GstRegisterRow[]][] = [
    ['B2B', w.b2b],
    ['B2C', w.b2c],
    ['Credit Notes', w.credit_notes],
    ['Debit Notes', w.debit_notes],
  ];
  const rows: string[][] = [['GSTR-1 Working', `${w.from_date} to ${w.to_date}`], []];
  sections.forEach(([title, section], i) => {
    if (i > 0) rows.push([]);
    rows.push([title], REGISTER_HEADER, ...registerRows(section));
  });
  return csvText(rows);
}

// 1800 -> "18%", 250 -> "2.5%".
export function plainRate(basisPoints: number): string {
  return `${basisPoints / 100}%`;
}

export function hsnSummaryCsv(rows: readonly HsnSummaryRow[]): string {
  return csvText([
    ['HSN/SAC', 'Description', 'Unit', 'Qty', 'Taxable', 'GST Rate', 'CGST', 'SGST', 'IGST', 'Total'],
    ...rows.map((r) => [
      r.hsn_sac || '-',
      r.description,
      r.unit_code,
      formatQuantity(r.quantity_scaled),
      formatRupees(r.taxable_paise),
      plainRate(r.gst_rate_basis_points),
      formatRupees(r.cgst_paise),
      formatRupees(r.sgst_paise),
      formatRupees(r.igst_paise),
      formatRupees(r.total_paise),
    ]),
  ]);
}

export function gstr3bWorkingCsv(w: Gstr3bWorking): string {
  const line = (label: string, paise: number) => [label, formatRupees(paise)];
  return csvText([
    ['GSTR-3B Working', `${w.from_date} to ${w.to_date}`],
    [],
    line('Outward Intrastate Taxable', w.outward_intrastate_taxable_paise),
    line('Outward Interstate Taxable', w.outward_interstate_taxable_paise),
    line('Outward Nil Rated / Exempt', w.outward_non_taxable_paise),
    [],
    line('Output CGST (before adjustments)', w.output_cgst_paise),
    line('Output SGST (before adjustments)', w.output_sgst_paise),
    line('Output IGST (before adjustments)', w.output_igst_paise),
    line('Less: Credit Note CGST', w.credit_note_cgst_paise),
    line('Less: Credit Note SGST', w.credit_note_sgst_paise),
    line('Less: Credit Note IGST', w.credit_note_igst_paise),
    line('Add: Debit Note CGST', w.debit_note_output_cgst_paise),
    line('Add: Debit Note SGST', w.debit_note_output_sgst_paise),
    line('Add: Debit Note IGST', w.debit_note_output_igst_paise),
    line('Net Output CGST', w.net_output_cgst_paise),
    line('Net Output SGST', w.net_output_sgst_paise),
    line('Net Output IGST', w.net_output_igst_paise),
    [],
    line('Input CGST (Working, before adjustments)', w.input_cgst_paise),
    line('Input SGST (Working, before adjustments)', w.input_sgst_paise),
    line('Input IGST (Working, before adjustments)', w.input_igst_paise),
    line('Less: Debit Note CGST', w.debit_note_input_cgst_paise),
    line('Less: Debit Note SGST', w.debit_note_input_sgst_paise),
    line('Less: Debit Note IGST', w.debit_note_input_igst_paise),
    line('Net Input CGST (Working)', w.net_input_cgst_paise),
    line('Net Input SGST (Working)', w.net_input_sgst_paise),
    line('Net Input IGST (Working)', w.net_input_igst_paise),
  ]);
}

export function receiptsPaymentsCsv(dayBook: readonly DayBookRow[]): string {
  const header = ['Date', 'Voucher No', 'Type', 'Party', 'Reference', 'Debit', 'Credit'];
  const ofType = (type: string) =>
    dayBook
      .filter((r) => r.voucher_type === type)
      .map((r) => [
        r.voucher_date,
        r.voucher_number,
        r.voucher_type,
        r.party_ledger_name,
        r.reference_number || '-',
        formatRupees(r.debit_paise),
        formatRupees(r.credit_paise),
      ]);
  return csvText([['Receipts'], header, ...ofType('RECEIPT'), [], ['Payments'], header, ...ofType('PAYMENT')]);
}

const amountOrDash = (paise: number) => (paise === 0 ? '-' : formatRupees(paise));

export function ledgerSummaryCsv(tb: TrialBalance): string {
  return csvText([
    ['Ledger', 'Group', 'Debit', 'Credit'],
    ...tb.rows.map((r) => [r.ledger_name, r.group_name, amountOrDash(r.debit_paise), amountOrDash(r.credit_paise)]),
    ['Total', '', formatRupees(tb.total_debit_paise), formatRupees(tb.total_credit_paise)],
    ...openingDifferenceRows(tb, amountOrDash),
  ]);
}

// Figures shared by the summaries, the README and the export summary.
export function outwardRows(w: Gstr1Working): GstRegisterRow[] {
  return [...w.b2b, ...w.b2c];
}

export function sumOf<T>(rows: readonly T[], value: (row: T) => number): number {
  return rows.reduce((total, row) => total + value(row), 0);
}

export const rowTax = (r: Pick<GstRegisterRow, 'cgst_paise' | 'sgst_paise' | 'igst_paise'>) => r.cgst_paise + r.sgst_paise + r.igst_paise;

export function voucherCount(w: Gstr1Working): number {
  return sumOf(w.document_summary, (d) => d.count);
}

// The net liability of the working, never below zero.
export function indicativeLiability(w: Gstr3bWorking): number {
  const output = w.net_output_cgst_paise + w.net_output_sgst_paise + w.net_output_igst_paise;
  const input = w.net_input_cgst_paise + w.net_input_sgst_paise + w.net_input_igst_paise;
  return Math.max(0, output - input);
}

export interface CaValidationSummary {
  ready: boolean;
  critical: string[];
  warning: string[];
  info: { label: string; value: string }[];
}

export function caValidationSummary(
  validation: TallyExportValidation | null,
  gstr1: Gstr1Working | null,
  gstr3b: Gstr3bWorking | null,
): CaValidationSummary {
  const info: { label: string; value: string }[] = [];
  if (gstr1) {
    const outward = outwardRows(gstr1);
    info.push(
      { label: 'Vouchers in period', value: String(voucherCount(gstr1)) },
      { label: 'B2B invoices', value: String(gstr1.b2b.length) },
      { label: 'B2C invoices', value: String(gstr1.b2c.length) },
      { label: 'Total taxable value', value: formatRupees(sumOf(outward, (r) => r.taxable_paise)) },
      { label: 'Total outward tax', value: formatRupees(sumOf(outward, rowTax)) },
    );
  }
  if (gstr3b) info.push({ label: 'Indicative net GST liability', value: formatRupees(indicativeLiability(gstr3b)) });
  return {
    ready: validation?.ready ?? false,
    critical: validation ? [...validation.errors] : [],
    warning: (validation?.warnings ?? []).map((w) => `${w.issue} — ${w.detail} (Voucher ${w.voucher_number})`),
    info,
  };
}

export interface HubCompany {
  name: string;
  gstin: string | null;
  state: string | null;
}

// "2025-26" for a year from 2025-04-01 to 2026-03-31.
export function yearShortLabel(year: YearDates | null): string {
  if (!year) return '-';
  return `${year.start_date.slice(0, 4)}-${year.end_date.slice(2, 4)}`;
}

const RULE_EQ = '='.repeat(48);
const RULE_DASH = '-'.repeat(48);

export interface TallyReadmeInput {
  company: HubCompany;
  year: YearDates | null;
  from: string;
  to: string;
  generatedAt: string;
  summary: TallyExportResult['summary'];
  gstr1: Gstr1Working;
  gstr3b: Gstr3bWorking;
  purchaseRegister: readonly GstRegisterRow[];
  warningCount: number;
}

export function tallyPackageReadme(input: TallyReadmeInput): string {
  const s = input.summary;
  const lines = [
    RULE_EQ, 'TALLY IMPORT PACKAGE', RULE_EQ, '',
    `Company: ${input.company.name}`,
    `GSTIN: ${input.company.gstin || '-'}`,
    `Financial Year: ${yearShortLabel(input.year)}`,
    `Period: ${formatDate(input.from)} to ${formatDate(input.to)}`,
    `Generated: ${input.generatedAt}`,
    '',
    RULE_DASH, 'FILES', RULE_DASH, '',
    '01_Masters.xml', '02_Transactions.xml', '',
    RULE_DASH, 'IMPORT INTO TALLYPRIME', RULE_DASH, '',
    '1. Take a backup of the target Tally company.',
    '2. Open the required company in TallyPrime.',
    '3. Import 01_Masters.xml using TallyPrime\'s Masters import.',
    '4. Review Import Exceptions.',
    '5. Import 02_Transactions.xml using TallyPrime\'s Transactions import.',
    '6. Review Import Exceptions again.',
    '7. Verify Day Book, Sales Register, Purchase Register, Party Ledgers, Trial Balance, GST Reports, HSN Summary, and Stock.',
    '',
    RULE_DASH, 'CONTROL TOTALS', RULE_DASH, '',
    `Sales Vouchers: ${s.sales_count}`,
    `Purchase Vouchers: ${s.purchase_count}`,
    `Credit Notes: ${s.credit_note_count}`,
    `Debit Notes: ${s.debit_note_count}`,
    `Receipts: ${s.receipt_count}`,
    `Payments: ${s.payment_count}`,
    `Contra: ${s.contra_count}`,
    `Journal: ${s.journal_count}`,
    `Total Transactions: ${s.vouchers_count}`,
    `Sales Taxable: ${formatRupees(sumOf(outwardRows(input.gstr1), (r) => r.taxable_paise))}`,
    `Purchase Taxable: ${formatRupees(sumOf(input.purchaseRegister, (r) => r.taxable_paise))}`,
    `CGST: ${formatRupees(input.gstr3b.output_cgst_paise)}`,
    `SGST: ${formatRupees(input.gstr3b.output_sgst_paise)}`,
    `IGST: ${formatRupees(input.gstr3b.output_igst_paise)}`,
    `Warnings: ${input.warningCount}`,
    '',
    'Please verify imported accounting and GST data before filing returns.',
    '',
  ];
  // Every line ends with CR LF, the final empty one too.
  return `${lines.join('\r\n')}\r\n`;
}

export interface ExportSummaryInput {
  company: HubCompany;
  year: YearDates | null;
  period: Period;
  exportDate: string;
  gstr1: Gstr1Working;
  gstr3b: Gstr3bWorking;
  purchaseRegister: readonly GstRegisterRow[];
  dayBook: readonly DayBookRow[];
  tallyXmlName: string;
}

export function caExportSummary(input: ExportSummaryInput): string {
  const { company, gstr1, gstr3b, dayBook } = input;
  const outward = outwardRows(gstr1);
  const sales = gstr1.document_summary.find((d) => d.voucher_type === 'SALES');
  return [
    `Company Name: ${company.name}`,
    `GSTIN: ${company.gstin || '-'}`,
    `State: ${company.state || '-'}`,
    `Financial Year: ${input.year ? formatDateRange(input.year.start_date, input.year.end_date) : '-'}`,
    `Period: ${input.period.label} (${input.period.from} to ${input.period.to})`,
    `Export Date: ${input.exportDate}`,
    '',
    `Sales Voucher Count: ${sales?.count ?? 0}`,
    `Purchase Voucher Count: ${input.purchaseRegister.length}`,
    `Credit Notes: ${gstr1.credit_notes.length}`,
    `Debit Notes: ${gstr1.debit_notes.length}`,
    `Receipts: ${dayBook.filter((r) => r.voucher_type === 'RECEIPT').length}`,
    `Payments: ${dayBook.filter((r) => r.voucher_type === 'PAYMENT').length}`,
    '',
    `Taxable Value: ${formatRupees(sumOf(outward, (r) => r.taxable_paise))}`,
    `IGST: ${formatRupees(gstr3b.output_igst_paise)}`,
    `CGST: ${formatRupees(gstr3b.output_cgst_paise)}`,
    `SGST: ${formatRupees(gstr3b.output_sgst_paise)}`,
    `Total GST: ${formatRupees(sumOf(outward, rowTax))}`,
    '',
    `Tally XML filename: ${input.tallyXmlName}`,
    '',
    'Please verify the accounting and GST data before filing returns.',
  ].join('\r\n');
}
