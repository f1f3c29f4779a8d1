// The MIS screen's printable model and its sales CSV, made from the four
// answers. The screen, the HTML print and the PDF all show this one model.
import type { GrossProfitReport, MarketplaceSalesRow, MisPeriodRow } from '../../api/records';
import { formatDateRange, formatPaisePlain, formatRupees } from '../../shell/format';
import type { ReportCompanyHeaderData, ReportModel, ReportSection } from '../../print/report/reportModel';
import { percentFromBasisPoints } from './ratios';

export const MIS_NOTE =
  'Every figure here is SQL-aggregated from posted vouchers or the stock valuation engine — never a client-side sum of every voucher, and never a marketplace-reported total kept separate from the books.';

export interface MisData {
  sales?: readonly MisPeriodRow[];
  purchases?: readonly MisPeriodRow[];
  profitability?: GrossProfitReport;
  marketplace?: readonly MarketplaceSalesRow[];
}

export const cogsTitle = (method: string) => `COGS (${method})`;

const MIS_COLUMNS = ['Month', 'Taxable', 'Tax', 'Total', 'Vouchers'];

const misRows = (rows: readonly MisPeriodRow[] = []) =>
  rows.map((r) => [r.period, formatRupees(r.taxable_paise), formatRupees(r.tax_paise), formatRupees(r.total_paise), String(r.voucher_count)]);

export function misReportModel(company: ReportCompanyHeaderData, from: string, to: string, method: string, data: MisData): ReportModel {
  const sections: ReportSection[] = [];
  const p = data.profitability;
  if (p) {
    sections.push({
      heading: 'Profitability',
      columns: ['Measure', 'Amount'],
      numericColumns: [1],
      rows: [
        ['Revenue', formatRupees(p.revenue_paise)],
        [cogsTitle(method), formatRupees(p.cogs_paise)],
        ['Gross Profit', formatRupees(p.gross_profit_paise)],
        ['Gross Margin', percentFromBasisPoints(p.gross_margin_basis_points)],
      ],
    });
  }
  sections.push(
    { heading: 'Sales MIS by Month', columns: MIS_COLUMNS, numericColumns: [1, 2, 3, 4], rows: misRows(data.sales) },
    { heading: 'Purchase MIS by Month', columns: MIS_COLUMNS, numericColumns: [1, 2, 3, 4], rows: misRows(data.purchases) },
    {
      heading: 'Sales by Marketplace Source',
      columns: ['Source', 'Orders', 'Posted Total'],
      numericColumns: [1, 2],
      rows: (data.marketplace ?? []).map((r) => [r.source, String(r.order_count), formatRupees(r.total_paise)]),
    },
  );
  return {
    company,
    title: 'MIS Reports',
    context: `${formatDateRange(from, to)} · ${method}`,
    orientation: 'portrait',
    sections,
  };
}

export const misPdfName = (from: string, to: string) => `MIS_${from}_${to}.pdf`;
export const salesCsvName = (from: string, to: string) => `sales-mis-${from}-to-${to}.csv`;

export function salesCsvRows(rows: readonly MisPeriodRow[]): string[][] {
  return [
    ['Period', 'Taxable', 'Tax', 'Total', 'Vouchers'],
    ...rows.map((r) => [r.period, formatPaisePlain(r.taxable_paise), formatPaisePlain(r.tax_paise), formatPaisePlain(r.total_paise), String(r.voucher_count)]),
  ];
}
