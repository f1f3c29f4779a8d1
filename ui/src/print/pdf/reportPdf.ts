// A report model as an A4 PDF: the company block, the title and context,
// then each section as a table whose header row repeats on every page. From
// the second page on, a running header names the company, the report and
// its context; every page ends with the title, "Page i of n" and the brand
// line, drawn once the page count is known.
import { jsPDF } from 'jspdf';
import { autoTable, type RowInput, type Styles } from 'jspdf-autotable';
import { brandFooterText } from '../labels';
import type { ReportCompanyHeaderData, ReportModel, ReportOrientation, ReportSection } from '../report/reportModel';
import { drawImage, joinItems, MARGIN_X, pageHeight, pageWidth, tableEndY } from './pdfKit';

export const NO_DATA_TEXT = 'No data for this period.';

export interface ReportPdfOptions {
  company: ReportCompanyHeaderData;
  title: string;
  context: string;
  sections: ReportSection[];
  orientation?: ReportOrientation;
}

// The company block at (x, y); answers the y below it.
export function reportPdfCompanyHeader(pdf: jsPDF, company: ReportCompanyHeaderData, x: number, y: number): number {
  const withLogo = company.logo !== null;
  if (withLogo) drawImage(pdf, company.logo, x, y, 22, 16);
  const textX = withLogo ? x + 26 : x;
  pdf.setTextColor(0, 0, 0);
  pdf.setFont('helvetica', 'bold');
  pdf.setFontSize(14);
  pdf.text(company.name, textX, y + 5);
  pdf.setFont('helvetica', 'normal');
  pdf.setFontSize(9);
  let lineY = y + 10;
  const lines = [
    company.address ?? '',
    joinItems([['GSTIN: ', company.gstin], ['Phone: ', company.phone]]),
    joinItems([['Email: ', company.email], ['Web: ', company.website]]),
  ].filter((line) => line !== '');
  for (const line of lines) {
    pdf.text(line, textX, lineY);
    lineY += 4;
  }
  return Math.max(lineY, withLogo ? y + 18 : 0) + 3;
}

function sectionBody(section: ReportSection): RowInput[] {
  if (section.rows.length > 0) return section.rows;
  const span = Math.max(1, section.columns?.length ?? 1);
  return [[{ content: NO_DATA_TEXT, colSpan: span }]];
}

function columnStyles(section: ReportSection): Record<number, Partial<Styles>> {
  const styles: Record<number, Partial<Styles>> = {};
  for (const column of section.numericColumns ?? []) styles[column] = { ...styles[column], halign: 'right' };
  for (const [column, width] of Object.entries(section.columnWidths ?? {})) {
    styles[Number(column)] = { ...styles[Number(column)], cellWidth: width };
  }
  return styles;
}

export function buildReportPdf(options: ReportPdfOptions): jsPDF {
  const orientation = options.orientation ?? 'portrait';
  const pdf = new jsPDF({ unit: 'mm', format: 'a4', orientation });
  const W = pageWidth(pdf);
  const H = pageHeight(pdf);
  const x = MARGIN_X;

  let y = reportPdfCompanyHeader(pdf, options.company, x, 12);
  pdf.setDrawColor(150);
  pdf.setLineWidth(0.3);
  pdf.line(x, y, W - x, y);
  y += 6;
  pdf.setFont('helvetica', 'bold');
  pdf.setFontSize(13);
  pdf.text(options.title, x, y);
  y += 5;
  pdf.setFont('helvetica', 'normal');
  pdf.setFontSize(9);
  pdf.setTextColor(90, 90, 90);
  pdf.text(options.context, x, y);
  pdf.setTextColor(0, 0, 0);
  y += 4;
  pdf.setDrawColor(180);
  pdf.line(x, y, W - x, y);
  y += 6;

  // Drawn once per page, as the first table to reach a page lays it out.
  const headed = new Set<number>([1]);
  const runningHeader = () => {
    const page = pdf.getCurrentPageInfo().pageNumber;
    if (headed.has(page)) return;
    headed.add(page);
    pdf.setFont('helvetica', 'bold');
    pdf.setFontSize(10);
    pdf.setTextColor(0, 0, 0);
    pdf.text(options.company.name, x, 10);
    pdf.setFont('helvetica', 'normal');
    pdf.setFontSize(8.5);
    pdf.text(options.title, x, 14.5);
    pdf.text(options.context, W - x, 14.5, { align: 'right' });
    pdf.setDrawColor(180);
    pdf.setLineWidth(0.3);
    pdf.line(x, 16.5, W - x, 16.5);
  };

  for (const section of options.sections) {
    if (y > H - 24) {
      pdf.addPage();
      y = 24;
    }
    if (section.heading) {
      pdf.setFont('helvetica', 'bold');
      pdf.setFontSize(11);
      pdf.setTextColor(0, 0, 0);
      pdf.text(section.heading, x, y);
      y += 5;
    }
    const lastRow = section.rows.length - 1;
    autoTable(pdf, {
      startY: y,
      head: section.columns ? [section.columns] : undefined,
      body: sectionBody(section),
      showHead: 'everyPage',
      margin: { left: x, right: x, top: 20 },
      styles: { font: 'helvetica', fontSize: section.fontSize ?? 8, cellPadding: 1.5 },
      headStyles: { fillColor: [60, 60, 60], textColor: 255 },
      columnStyles: columnStyles(section),
      willDrawPage: runningHeader,
      didParseCell: (data) => {
        if (section.boldLastRow && data.section === 'body' && data.row.index === lastRow) data.cell.styles.fontStyle = 'bold';
      },
    });
    y = tableEndY(pdf) + 8;
  }

  const n = pdf.getNumberOfPages();
  for (let i = 1; i <= n; i++) {
    pdf.setPage(i);
    pdf.setFont('helvetica', 'normal');
    pdf.setFontSize(7);
    pdf.setTextColor(120, 120, 120);
    pdf.text(options.title, x, H - 8);
    pdf.text(`Page ${i} of ${n}`, W - x, H - 8, { align: 'right' });
    pdf.text(brandFooterText, W / 2, H - 8, { align: 'center' });
  }
  pdf.setTextColor(0, 0, 0);
  return pdf;
}

export function reportPdfFromModel(model: ReportModel): jsPDF {
  return buildReportPdf({
    company: model.company,
    title: model.title,
    context: model.context,
    sections: model.sections,
    orientation: model.orientation,
  });
}
