// The party ledger statement as an A4 PDF: the company block, the party and
// the period, the entries with a header row repeated on every page, the
// totals box (moved whole to a new page when it would not fit), and a
// sign-off that is left out rather than given a page of its own.
import { jsPDF } from 'jspdf';
import { autoTable, type RowInput } from 'jspdf-autotable';
import { brandFooterText } from '../../print/labels';
import { reportPdfCompanyHeader } from '../../print/pdf/reportPdf';
import { pageHeight, pageWidth, tableEndY } from '../../print/pdf/pdfKit';
import { formatDate, formatDrCr, formatRupeesPdf } from '../../shell/format';
import { NO_TRANSACTIONS_TEXT, partyItemLines, STATEMENT_NOTICE, type LedgerStatementModel } from './ledgerStatement';

const M = 14;
const rs = formatRupeesPdf;
const drCr = (paise: number) => formatDrCr(paise, rs);
const dash = (paise: number) => (paise === 0 ? '-' : rs(paise));

const BOX_W = 82;
const BOX_H = 30;

export function buildLedgerStatementPdf(model: LedgerStatementModel, orientation: 'portrait' | 'landscape' = 'portrait'): jsPDF {
  const pdf = new jsPDF({ unit: 'mm', format: 'a4', orientation });
  const W = pageWidth(pdf);
  const H = pageHeight(pdf);

  let y = reportPdfCompanyHeader(pdf, model.company, M, 12);
  pdf.setDrawColor(130);
  pdf.setLineWidth(0.3);
  pdf.line(M, y, W - M, y);
  y += 7;
  pdf.setTextColor(0, 0, 0);
  pdf.setFont('helvetica', 'bold');
  pdf.setFontSize(13);
  pdf.text('PARTY LEDGER STATEMENT', W / 2, y, { align: 'center' });
  y += 8;

  pdf.setFontSize(10.5);
  pdf.text(model.party.name, M, y);
  pdf.setFont('helvetica', 'normal');
  pdf.setFontSize(8.5);
  pdf.text(model.party.accountTypeLabel, W - M, y, { align: 'right' });
  y += 4.5;
  if (model.party.address) {
    for (const line of pdf.splitTextToSize(model.party.address, W / 2 - M) as string[]) {
      pdf.text(line, M, y);
      y += 4;
    }
  }
  for (const items of partyItemLines(model.party)) {
    if (items.length === 0) continue;
    pdf.text(items.join('   '), M, y);
    y += 4;
  }

  y += 2;
  pdf.setFillColor(246, 247, 249);
  pdf.rect(M, y, W - 2 * M, 14, 'F');
  pdf.setFontSize(8.5);
  const x2 = W / 2 + 5;
  const pair = (caption: string, value: string, x: number, at: number, offset: number) => {
    pdf.setFont('helvetica', 'bold');
    pdf.text(caption, x, at);
    pdf.setFont('helvetica', 'normal');
    pdf.text(value, x + offset, at);
  };
  pair('Statement Period', model.periodLabel, 17, y + 5, 31);
  pair('Financial Year', model.financialYearLabel ?? '-', 17, y + 10.5, 31);
  pair('Opening Balance', drCr(model.openingBalancePaise), x2, y + 5, 32);
  pair('Generated On', model.generatedAt, x2, y + 10.5, 32);
  y += 20;

  const body: RowInput[] = model.lines.length === 0
    ? [[{ content: NO_TRANSACTIONS_TEXT, colSpan: 6, styles: { halign: 'center', fontStyle: 'italic' } }]]
    : model.lines.map((l) => [formatDate(l.date), l.particulars, l.voucherNumber, dash(l.debitPaise), dash(l.creditPaise), drCr(l.runningBalancePaise)]);
  autoTable(pdf, {
    startY: y,
    head: [['Date', 'Particulars', 'Voucher No.', 'Debit', 'Credit', 'Balance']],
    body,
    showHead: 'everyPage',
    margin: { left: M, right: M, top: 22 },
    styles: { font: 'helvetica', fontSize: 8, cellPadding: 1.6 },
    headStyles: { fillColor: [60, 60, 60], textColor: 255 },
    columnStyles: { 3: { halign: 'right' }, 4: { halign: 'right' }, 5: { halign: 'right' } },
    willDrawPage: (data) => {
      if (data.pageNumber === 1) return;
      pdf.setTextColor(0, 0, 0);
      pdf.setFont('helvetica', 'bold');
      pdf.setFontSize(10);
      pdf.text(model.company.name, M, 10);
      pdf.setFont('helvetica', 'normal');
      pdf.setFontSize(8.5);
      pdf.text('Party Ledger Statement', M, 14.5);
      pdf.setFont('helvetica', 'bold');
      pdf.text(model.party.name, M, 19);
      pdf.setFont('helvetica', 'normal');
      pdf.text(model.periodLabel, W - M, 19, { align: 'right' });
      pdf.setDrawColor(180);
      pdf.setLineWidth(0.3);
      pdf.line(M, 21, W - M, 21);
    },
  });

  y = tableEndY(pdf) + 7;
  const x = W - M - BOX_W;
  if (y + BOX_H > H - 26) {
    pdf.addPage();
    y = 26;
  }
  pdf.setDrawColor(120);
  pdf.setLineWidth(0.3);
  pdf.rect(x, y, BOX_W, BOX_H, 'S');
  pdf.setTextColor(0, 0, 0);
  pdf.setFontSize(9);
  const boxRow = (caption: string, amount: string, at: number, bold = false) => {
    pdf.setFont('helvetica', bold ? 'bold' : 'normal');
    pdf.text(caption, x + 3, at);
    pdf.text(amount, x + BOX_W - 3, at, { align: 'right' });
  };
  boxRow('Opening Balance', drCr(model.openingBalancePaise), y + 6);
  boxRow('Total Debit', rs(model.totalDebitPaise), y + 12);
  boxRow('Total Credit', rs(model.totalCreditPaise), y + 18);
  pdf.line(x + 2, y + 21, x + 80, y + 21);
  boxRow('Closing Balance', drCr(model.closingBalancePaise), y + 27, true);
  y += 36;

  pdf.setFont('helvetica', 'normal');
  pdf.setFontSize(8.5);
  pdf.text(`Transactions: ${model.transactionCount}`, M, y);
  y += 10;

  if (y < H - 30) {
    pdf.setFont('helvetica', 'bold');
    pdf.setFontSize(9);
    pdf.text(`For ${model.company.name}`, W - M, y, { align: 'right' });
    pdf.setFont('helvetica', 'normal');
    pdf.text('Authorized Signatory', W - M, y + 12, { align: 'right' });
    pdf.setFontSize(7.5);
    pdf.setTextColor(120, 120, 120);
    pdf.text(STATEMENT_NOTICE, M, H - 22);
  }

  const n = pdf.getNumberOfPages();
  for (let i = 1; i <= n; i++) {
    pdf.setPage(i);
    pdf.setFont('helvetica', 'normal');
    pdf.setFontSize(7);
    pdf.setTextColor(120, 120, 120);
    pdf.text(brandFooterText, M, H - 8);
    pdf.text(`Page ${i} of ${n}`, W - M, H - 8, { align: 'right' });
  }
  pdf.setTextColor(0, 0, 0);
  return pdf;
}
