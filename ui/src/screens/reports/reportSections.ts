// The printable sections of every report tab, the header CSV made from them
// and the file names the header buttons offer. Amounts are "₹" text here:
// the same sections feed the CSV, the HTML print host and the PDF (which the
// core draws in faces that have the rupee sign).
import type { BalanceSheet, GstRegisterRow, Gstr1Working } from '../../api/records';
import { saveTextFileAs, type SaveFileResult } from '../../api/fileTransfer';
import type { ReportSection } from '../../print/report/reportModel';
import { sanitizeFileNamePart } from '../../print/pdf/fileNames';
import { formatDate, formatDrCr, formatRupees } from '../../shell/format';
import {
  balanceSheetGroups,
  balanceSheetLedgerLabel,
  balanceSheetNotes,
  formatSideBalance,
  formatSideBalanceFlagged,
  OUT_OF_BALANCE_NOTE,
  reconciliationRows,
  type Side,
} from './balanceSheetTexts';
import {
  ageingSummary,
  basisPointsText,
  quantityText,
  voucherTypeLabel,
  type AnyReportResult,
  type OpenBillsResult,
  type ReportTabId,
} from './reportTabs';
import { openingDifferenceRows, trialBalanceSections } from './trialBalanceTexts';
import { gstr1Tables, gstr3bTables, voucherCountText } from './gstrReturnTables';

const rs = formatRupees;
const sum = <T>(rows: readonly T[], pick: (row: T) => number) => rows.reduce((total, row) => total + pick(row), 0);
const noteTable = (text: string): ReportSection => ({ rows: [[text]] });

function registerSection(rows: readonly GstRegisterRow[]): ReportSection {
  const body = rows.map((r) => [
    r.voucher_number,
    formatDate(r.voucher_date),
    r.party_name,
    r.gstin ?? '-',
    r.place_of_supply ?? '-',
    r.classification,
    rs(r.taxable_paise),
    rs(r.cgst_paise),
    rs(r.sgst_paise),
    rs(r.igst_paise),
    rs(r.total_paise),
  ]);
  if (rows.length > 0) {
    body.push(['', '', '', '', '', 'Total', ...(['taxable_paise', 'cgst_paise', 'sgst_paise', 'igst_paise', 'total_paise'] as const).map((k) => rs(sum(rows, (r) => r[k])))]);
  }
  return {
    columns: ['Invoice', 'Date', 'Party', 'GSTIN', 'Place of Supply', 'Type', 'Taxable', 'CGST', 'SGST', 'IGST', 'Total'],
    numericColumns: [6, 7, 8, 9, 10],
    columnWidths: { 0: 26, 1: 18, 3: 32, 5: 12, 6: 28, 7: 24, 8: 24, 9: 24, 10: 28 },
    fontSize: 7.5,
    rows: body,
    boldLastRow: rows.length > 0,
  };
}

function outstandingSections({ rows, totals }: OpenBillsResult): ReportSection[] {
  const sections: ReportSection[] = [];
  if (rows.length > 0) {
    sections.push({
      heading: 'Ageing Summary',
      columns: ['Bucket', 'Outstanding'],
      numericColumns: [1],
      boldLastRow: true,
      rows: [
        ...ageingSummary(totals).map(({ bucket, amount }) => [`${bucket} days`, rs(amount)]),
        ['Total Outstanding', rs(totals.outstanding_paise)],
      ],
    });
  }
  sections.push({
    columns: ['Party', 'Bill No', 'Bill Date', 'Due Date', 'Original', 'Paid/Adjusted', 'Outstanding', 'Days', 'Ageing'],
    numericColumns: [4, 5, 6, 7],
    rows: rows.map((r) => [
      r.party_name,
      r.bill_reference,
      formatDate(r.bill_date),
      formatDate(r.due_date),
      rs(r.original_amount_paise),
      rs(r.settled_paise),
      rs(r.outstanding_paise),
      String(r.days_outstanding),
      r.ageing_bucket,
    ]),
  });
  return sections;
}

function balanceSheetSections(sheet: BalanceSheet): ReportSection[] {
  const sections: ReportSection[] = [];
  const sides: [string, BalanceSheet['assets'], number, Side][] = [
    ['Assets', sheet.assets, sheet.total_assets_paise, 'DEBIT'],
    ['Liabilities', sheet.liabilities, sheet.total_liabilities_paise, 'CREDIT'],
    ['Equity', sheet.equity, sheet.total_equity_including_current_period_paise, 'CREDIT'],
  ];
  for (const [name, lines, total, side] of sides) {
    sections.push({ heading: name, rows: [[`Total ${name}`, formatSideBalanceFlagged(total, side, rs)]] });
    for (const group of balanceSheetGroups(lines)) {
      sections.push({
        heading: group.name,
        columns: ['Ledger', 'Balance'],
        numericColumns: [1],
        boldLastRow: true,
        rows: [
          ...group.lines.map((line) => [balanceSheetLedgerLabel(line), formatSideBalance(line.balance_paise, side, rs)]),
          [`${group.name} Total`, formatSideBalance(group.subtotal, side, rs)],
        ],
      });
    }
    for (const note of balanceSheetNotes(lines)) sections.push({ rows: [['Note', note]] });
  }
  const rows = reconciliationRows(sheet, rs).map(([label, value]) => [label, value]);
  if (!sheet.is_balanced) rows.push(['Note', OUT_OF_BALANCE_NOTE]);
  sections.push({ heading: 'Reconciliation', columns: ['', 'Amount'], numericColumns: [1], boldLastRow: sheet.is_balanced, rows });
  return sections;
}

// The GSTR-1 working in one table: each section's count, taxable value and tax.
export function gstr1Summary(w: Gstr1Working, money: (paise: number) => string): ReportSection {
  const line = (label: string, rows: readonly GstRegisterRow[]) => [
    label,
    voucherCountText(rows.length),
    money(sum(rows, (r) => r.taxable_paise)),
    money(sum(rows, (r) => r.cgst_paise + r.sgst_paise + r.igst_paise)),
  ];
  return {
    columns: ['', 'Count', 'Taxable Value', 'Total Tax'],
    numericColumns: [1, 2, 3],
    rows: [
      line('B2B invoices', w.b2b),
      line('B2C invoices', w.b2c),
      line('Credit notes', w.credit_notes),
      line('Debit notes', w.debit_notes),
      ['HSN/SAC lines', String(w.hsn_summary.length), '', ''],
    ],
  };
}

export function issueCountText(count: number): string {
  return `${count} issue${count === 1 ? '' : 's'} found`;
}

// The sections of a tab's result; none without one.
export function reportSections(result: AnyReportResult | null | undefined): ReportSection[] {
  if (!result) return [];
  switch (result.tab) {
    case 'daybook': {
      const rows = result.data;
      const body = rows.map((r) => [
        formatDate(r.voucher_date),
        r.voucher_number,
        voucherTypeLabel(r.voucher_type),
        r.party_ledger_name,
        r.reference_number || '-',
        rs(r.debit_paise),
        rs(r.credit_paise),
      ]);
      if (rows.length > 0) body.push(['', '', '', '', 'Total', rs(sum(rows, (r) => r.debit_paise)), rs(sum(rows, (r) => r.credit_paise))]);
      return [{ columns: ['Date', 'Voucher No', 'Type', 'Party', 'Reference', 'Debit', 'Credit'], numericColumns: [5, 6], rows: body, boldLastRow: rows.length > 0 }];
    }
    case 'ledger': {
      const s = result.data;
      return [
        noteTable(`Opening Balance: ${formatDrCr(s.opening_balance_paise, rs)}`),
        {
          columns: ['Date', 'Voucher Type', 'Voucher No', 'Debit', 'Credit', 'Running Balance'],
          numericColumns: [3, 4, 5],
          rows: s.rows.map((r) => [
            formatDate(r.voucher_date),
            r.particulars,
            r.voucher_number,
            rs(r.debit_paise),
            rs(r.credit_paise),
            formatDrCr(r.running_balance_paise, rs),
          ]),
        },
        noteTable(`Closing Balance: ${formatDrCr(s.closing_balance_paise, rs)}`),
      ];
    }
    case 'trial-balance': {
      const tb = result.data;
      const sections: ReportSection[] = [];
      if (!tb.is_balanced) {
        sections.push(noteTable(`Accounting integrity warning: Trial Balance does not balance (Debit ${rs(tb.total_debit_paise)} vs Credit ${rs(tb.total_credit_paise)}).`));
      }
      sections.push(...trialBalanceSections(tb));
      return sections;
    }
    case 'pl': {
      const { pl, profitability: g } = result.data;
      const rows = [
        ['Total Income', rs(pl.income_paise)],
        ['Total Expenses', rs(pl.expense_paise)],
        ['Opening Stock', rs(pl.opening_stock_paise)],
        ['Closing Stock', rs(pl.closing_stock_paise)],
      ];
      if (g) {
        rows.push(
          ['Revenue (Sales Accounts)', rs(g.revenue_paise)],
          [`COGS (${g.method})`, rs(g.cogs_paise)],
          ['Gross Profit', rs(g.gross_profit_paise)],
          ['Gross Margin', `${basisPointsText(g.gross_margin_basis_points)}%`],
        );
        if (g.has_negative_stock_movements) {
          rows.push(['Note', 'COGS includes item(s) sold beyond recorded stock history — cost capped at actual purchase value, not extrapolated.']);
        }
      }
      const p = pl.profit_or_loss_paise;
      rows.push([p >= 0 ? 'Net Profit' : 'Net Loss', rs(Math.abs(p))]);
      return [{ columns: ['', 'Amount'], numericColumns: [1], boldLastRow: true, rows }];
    }
    case 'balance-sheet':
      return balanceSheetSections(result.data);
    case 'stock-summary': {
      const { rows, valuation } = result.data;
      const valueOf = new Map((valuation ?? []).map((v) => [v.item_id, v.valuation_paise]));
      const body = rows.map((r) => {
        const value = valueOf.get(r.item_id);
        return [
          r.item_name,
          ...[r.opening_qty_scaled, r.purchase_in, r.sales_out, r.sales_return_in, r.purchase_return_out, r.adjustment_net, r.closing_qty_scaled].map(quantityText),
          value === undefined ? '-' : rs(value),
        ];
      });
      const total = valuation !== null && rows.length > 0;
      if (total) body.push(['', '', '', '', '', '', '', 'Total Value', rs(sum(valuation, (v) => v.valuation_paise))]);
      return [{
        columns: ['Item', 'Opening', 'Purchase In', 'Sales Out', 'Sales Ret. In', 'Purch. Ret. Out', 'Adjustment', 'Closing', 'Value'],
        numericColumns: [1, 2, 3, 4, 5, 6, 7, 8],
        rows: body,
        boldLastRow: total,
      }];
    }
    case 'stock-movement': {
      const m = result.data;
      const dashZero = (q: number) => (q === 0 ? '-' : quantityText(q));
      return [{
        columns: ['Date', 'Voucher Type', 'Voucher No', 'Particular', 'Godown', 'Batch', 'In Qty', 'Out Qty', 'Running Stock', 'Rate', 'Value', 'Reference'],
        numericColumns: [6, 7, 8, 9, 10],
        rows: [
          ['', '', '', 'Opening Balance', '', '', '', '', quantityText(m.opening_qty_scaled), '', '', ''],
          ...m.rows.map((r) => [
            formatDate(r.movement_date),
            voucherTypeLabel(r.voucher_type),
            r.voucher_number,
            r.particular || '-',
            r.godown_name,
            r.batch_number ?? '-',
            dashZero(r.in_qty),
            dashZero(r.out_qty),
            quantityText(r.running_qty),
            r.rate_paise === null ? '-' : rs(r.rate_paise),
            r.value_paise === null ? '-' : rs(r.value_paise),
            r.reference || '-',
          ]),
        ],
      }];
    }
    case 'receivables':
    case 'payables':
      return outstandingSections(result.data);
    case 'gst-sales':
    case 'gst-purchase':
      return [registerSection(result.data)];
    case 'hsn-summary': {
      const rows = result.data;
      const body = rows.map((r) => [
        r.hsn_sac || '-',
        r.description,
        r.unit_code,
        quantityText(r.quantity_scaled),
        rs(r.taxable_paise),
        `${r.gst_rate_basis_points / 100}%`,
        rs(r.cgst_paise),
        rs(r.sgst_paise),
        rs(r.igst_paise),
        rs(r.total_paise),
      ]);
      if (rows.length > 0) {
        body.push(['', '', '', '', 'Total', '', ...(['cgst_paise', 'sgst_paise', 'igst_paise', 'total_paise'] as const).map((k) => rs(sum(rows, (r) => r[k])))]);
      }
      return [{
        columns: ['HSN/SAC', 'Description', 'Unit', 'Qty', 'Taxable', 'GST Rate', 'CGST', 'SGST', 'IGST', 'Total'],
        numericColumns: [3, 4, 6, 7, 8, 9],
        rows: body,
        boldLastRow: rows.length > 0,
      }];
    }
    case 'gst-liability': {
      const l = result.data;
      return [{
        columns: ['', 'Amount'],
        numericColumns: [1],
        boldLastRow: true,
        rows: [
          ['Output CGST', rs(l.output_cgst_paise)],
          ['Output SGST', rs(l.output_sgst_paise)],
          ['Output IGST', rs(l.output_igst_paise)],
          ['Input CGST', rs(l.input_cgst_paise)],
          ['Input SGST', rs(l.input_sgst_paise)],
          ['Input IGST', rs(l.input_igst_paise)],
          ['Net Indicative Liability', rs(l.net_liability_paise)],
        ],
      }];
    }
    case 'gstr1':
      return [gstr1Summary(result.data, rs), ...gstr1Tables(result.data, rs)];
    case 'gstr3b':
      return gstr3bTables(result.data, rs);
    case 'gst-validation': {
      const all = result.data;
      const actionable = all.filter((w) => w.severity !== 'INFO');
      const info = all.length - actionable.length;
      return [
        {
          rows: [
            [issueCountText(actionable.length)],
            [`Informational resolutions: ${info} (Place of Supply resolved from party state — not shown below) · Actionable issues: ${actionable.length}`],
          ],
        },
        { columns: ['Severity', 'Voucher', 'Issue', 'Detail'], rows: actionable.map((w) => [w.severity, w.voucher_number, w.issue, w.detail]) },
      ];
    }
  }
}

// ---- CSV ----

export function reportCsvText(rows: readonly (readonly (string | number | null | undefined)[])[]): string {
  const cell = (value: string | number | null | undefined) => `"${String(value ?? '').replaceAll('"', '""')}"`;
  return `\uFEFF${rows.map((row) => row.map(cell).join(',')).join('\r\n')}`;
}

export function saveReportCsv(fileName: string, rows: readonly (readonly (string | number | null | undefined)[])[]): Promise<SaveFileResult> {
  const name = fileName.toLowerCase().endsWith('.csv') ? fileName : `${fileName}.csv`;
  return saveTextFileAs(name, 'CSV Document', ['csv'], reportCsvText(rows));
}

// The sections flattened, section by section, for the header "Export CSV".
export function sectionCsvRows(sections: readonly ReportSection[]): string[][] {
  const rows: string[][] = [];
  for (const section of sections) {
    if (section.heading) rows.push([section.heading]);
    if (section.columns) rows.push([...section.columns]);
    for (const row of section.rows) rows.push(row.map((cell) => String(cell)));
    rows.push([]);
  }
  return rows;
}

export function headerCsvFileName(title: string, context: string, from: string, to: string): string {
  const name = title.replace(/[^A-Za-z0-9]+/g, '_').replace(/^_+|_+$/g, '');
  const dates = context.startsWith('As of') ? to : `${from}_to_${to}`;
  return `KORVA_${name}_${dates}.csv`;
}

export function reportPdfFileName(title: string, to: string): string {
  return `${sanitizeFileNamePart(title).replace(/\s+/g, '_')}_${to}.pdf`;
}

export function ledgerStatementPdfFileName(partyName: string, to: string): string {
  return `${sanitizeFileNamePart(partyName).replace(/\s+/g, '_')}_LedgerStatement_${to}.pdf`;
}

// ---- per-table CSV: raw figures ----

// Paise as rupees in the shortest decimal form: 125000 is 1250, 1250 is 12.5.
export const rupeesNumber = (paise: number): number => paise / 100;
export const quantityNumber = (milli: number): number => milli / 1000;

export interface TableCsv {
  fileName: string;
  rows: (string | number)[][];
}

export function tableCsv(result: AnyReportResult, from: string, to: string): TableCsv | null {
  switch (result.tab) {
    case 'daybook':
      return {
        fileName: `day-book-${from}-to-${to}.csv`,
        rows: [
          ['Date', 'Voucher No', 'Type', 'Party', 'Reference', 'Debit', 'Credit'],
          ...result.data.map((r) => [formatDate(r.voucher_date), r.voucher_number, r.voucher_type, r.party_ledger_name, r.reference_number ?? '',
            rupeesNumber(r.debit_paise), rupeesNumber(r.credit_paise)]),
        ],
      };
    case 'trial-balance': {
      const tb = result.data;
      return {
        fileName: `trial-balance-${to}.csv`,
        rows: [
          ['Ledger', 'Group', 'Debit', 'Credit'],
          ...tb.rows.map((r) => [r.ledger_name, r.group_name, rupeesNumber(r.debit_paise), rupeesNumber(r.credit_paise)]),
          ['Total', '', rupeesNumber(tb.total_debit_paise), rupeesNumber(tb.total_credit_paise)],
          ...openingDifferenceRows(tb, rupeesNumber),
        ],
      };
    }
    case 'stock-summary': {
      const valueOf = new Map((result.data.valuation ?? []).map((v) => [v.item_id, v.valuation_paise]));
      return {
        fileName: 'stock-summary.csv',
        rows: [
          ['Item', 'Opening Qty', 'Purchase In', 'Sales Out', 'Sales Return In', 'Purchase Return Out', 'Adjustment', 'Closing Qty', 'Value'],
          ...result.data.rows.map((r) => {
            const value = valueOf.get(r.item_id);
            return [r.item_name,
              ...[r.opening_qty_scaled, r.purchase_in, r.sales_out, r.sales_return_in, r.purchase_return_out, r.adjustment_net, r.closing_qty_scaled].map(quantityNumber),
              value === undefined ? '' : rupeesNumber(value)];
          }),
        ],
      };
    }
    case 'receivables':
    case 'payables':
      return {
        fileName: `${result.tab}-${to}.csv`,
        rows: [
          ['Party', 'Bill No', 'Bill Date', 'Due Date', 'Original', 'Paid/Adjusted', 'Outstanding', 'Days Outstanding', 'Ageing'],
          ...result.data.rows.map((r) => [r.party_name, r.bill_reference, formatDate(r.bill_date), formatDate(r.due_date), rupeesNumber(r.original_amount_paise),
            rupeesNumber(r.settled_paise), rupeesNumber(r.outstanding_paise), r.days_outstanding, r.ageing_bucket]),
        ],
      };
    case 'gst-sales':
    case 'gst-purchase':
      return {
        fileName: `${result.tab}.csv`,
        rows: [
          ['Invoice', 'Date', 'Party', 'GSTIN', 'Place of Supply', 'Type', 'Taxable', 'CGST', 'SGST', 'IGST', 'Total'],
          ...result.data.map((r) => [r.voucher_number, formatDate(r.voucher_date), r.party_name, r.gstin ?? '', r.place_of_supply ?? '', r.classification,
            rupeesNumber(r.taxable_paise), rupeesNumber(r.cgst_paise), rupeesNumber(r.sgst_paise), rupeesNumber(r.igst_paise), rupeesNumber(r.total_paise)]),
        ],
      };
    case 'hsn-summary':
      return {
        fileName: `hsn-summary-${from}-to-${to}.csv`,
        rows: [
          ['HSN/SAC', 'Description', 'Unit', 'Qty', 'Taxable', 'GST Rate', 'CGST', 'SGST', 'IGST', 'Total'],
          ...result.data.map((r) => [r.hsn_sac ?? '', r.description, r.unit_code, quantityNumber(r.quantity_scaled), rupeesNumber(r.taxable_paise),
            r.gst_rate_basis_points / 100, rupeesNumber(r.cgst_paise), rupeesNumber(r.sgst_paise), rupeesNumber(r.igst_paise), rupeesNumber(r.total_paise)]),
        ],
      };
    default:
      return null;
  }
}

export const tabsWithTableCsv: ReadonlySet<ReportTabId> = new Set([
  'daybook', 'trial-balance', 'stock-summary', 'receivables', 'payables', 'gst-sales', 'gst-purchase', 'hsn-summary',
]);
