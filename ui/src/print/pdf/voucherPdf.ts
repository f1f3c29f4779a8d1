// An accounting voucher (payment, receipt, contra, journal) as a PDF: the
// ledger entries with their totals, the narration and the amount in words,
// on the page set-up, frame and closing zone of the PDF kit.
import type { jsPDF } from 'jspdf';
import { autoTable, type RowInput } from 'jspdf-autotable';
import { amountInWords } from '../amountInWords';
import { defaultInvoicePresentation } from '../preferences';
import { present, type PrintableDocument } from '../printableDocument';
import { signatureImage } from '../PrintParts';
import { pdfStyleFor } from '../labels';
import { formatDate, formatRupeesPdf } from '../../shell/format';
import {
  drawClosingZone, drawPageFurniture, drawWatermark, ensureRoom, joinItems, MARGIN_X, newPdf, oneLine, pageWidth,
  setColour, tableEndY, wrap, writeLines, type PdfBuildOptions,
} from './pdfKit';

export function buildVoucherPdf(doc: PrintableDocument, options: PdfBuildOptions): jsPDF {
  const p = options.presentation ?? defaultInvoicePresentation;
  const { accent, font } = pdfStyleFor(options.template);
  const pdf = newPdf(options);
  const W = pageWidth(pdf);
  const x = MARGIN_X;

  pdf.setDrawColor(accent[0], accent[1], accent[2]);
  pdf.setLineWidth(0.35);
  pdf.rect(7, 7, W - 14, pdf.internal.pageSize.getHeight() - 14, 'S');
  pdf.setFont(font, 'bold');
  pdf.setFontSize(13);
  setColour(pdf, accent);
  pdf.text(doc.document_title, W / 2, 16, { align: 'center' });
  pdf.line(7, 20, W - 7, 20);

  const company = doc.company;
  pdf.setTextColor(0, 0, 0);
  pdf.setFontSize(12);
  pdf.text(company.name, x, 27);
  pdf.setFont(font, 'normal');
  pdf.setFontSize(9);
  let companyEnd = 27;
  for (const line of [present(company.address) ? oneLine(company.address) : '',
    joinItems([['State: ', company.state], ['GSTIN: ', company.gstin]])]) {
    if (line === '') continue;
    companyEnd += 5;
    pdf.text(line, x, companyEnd);
  }

  pdf.text(`Voucher No: ${doc.document_number}`, W - 14, 27, { align: 'right' });
  pdf.text(`Voucher Date: ${formatDate(doc.document_date)}`, W - 14, 32, { align: 'right' });
  if (present(doc.reference_number)) {
    const date = present(doc.reference_date) ? ` (${formatDate(doc.reference_date)})` : '';
    pdf.text(`Reference: ${doc.reference_number}${date}`, W - 14, 37, { align: 'right' });
  }

  let y = Math.max(companyEnd, 37) + 4;
  pdf.setDrawColor(180);
  pdf.line(x, y, W - 14, y);
  y += 4;
  drawWatermark(pdf, doc.status);
  pdf.setFont(font, 'normal');

  // Entries, with a cost-centre column only when some entry has one.
  const withCentre = doc.entries.some((entry) => present(entry.cost_centre_name));
  const head = ['Sr.', 'Particulars / Ledger', ...(withCentre ? ['Cost Centre'] : []), 'Debit', 'Credit'];
  const totalDebit = doc.entries.reduce((sum, entry) => sum + entry.debit_paise, 0);
  const totalCredit = doc.entries.reduce((sum, entry) => sum + entry.credit_paise, 0);
  const amount = (paise: number) => (paise === 0 ? '-' : formatRupeesPdf(paise));
  const body: RowInput[] = doc.entries.length === 0
    ? [[{ content: 'No ledger entries', colSpan: head.length, styles: { halign: 'center' } }]]
    : doc.entries.map((entry, i) => [
      String(i + 1),
      entry.ledger_name,
      ...(withCentre ? [present(entry.cost_centre_name) ? entry.cost_centre_name : '-'] : []),
      amount(entry.debit_paise),
      amount(entry.credit_paise),
    ]);
  const foot = ['', 'Total', ...(withCentre ? [''] : []), formatRupeesPdf(totalDebit), formatRupeesPdf(totalCredit)];
  const amountWidth = withCentre ? 32 : 34;
  const debitColumn = head.length - 2;
  autoTable(pdf, {
    startY: y,
    head: [head],
    body,
    foot: [foot],
    showHead: 'everyPage',
    showFoot: 'lastPage',
    margin: { left: x, right: 14, top: 16, bottom: 16 },
    styles: { font, fontSize: 9, cellPadding: 2 },
    headStyles: { fillColor: [accent[0], accent[1], accent[2]], textColor: 255 },
    footStyles: { fillColor: 240, textColor: 0, fontStyle: 'bold' },
    columnStyles: {
      0: { cellWidth: 10 },
      [debitColumn]: { cellWidth: amountWidth, halign: 'right' },
      [debitColumn + 1]: { cellWidth: amountWidth, halign: 'right' },
    },
  });
  y = tableEndY(pdf) + 6;

  if (doc.document_type === 'JOURNAL') {
    y = ensureRoom(pdf, y, 8);
    pdf.setFont(font, 'bold');
    pdf.setFontSize(9);
    pdf.text(`Total Debit: ${formatRupeesPdf(totalDebit)}   Total Credit: ${formatRupeesPdf(totalCredit)}`, W - 14, y, {
      align: 'right',
    });
    pdf.setFont(font, 'normal');
    y += 6;
  }
  if (present(doc.narration)) {
    y = ensureRoom(pdf, y, 12);
    pdf.setFontSize(9);
    y = writeLines(pdf, wrap(pdf, `Narration: ${doc.narration}`, W - 28), x, y, 4) + 2;
  }
  if (doc.document_type !== 'JOURNAL') {
    y = ensureRoom(pdf, y, 10);
    pdf.setFont(font, 'italic');
    pdf.setFontSize(8);
    y = writeLines(pdf, wrap(pdf, `Amount in Words: ${amountInWords(doc.totals.grand_total_paise)}`, W - 28), x, y, 4) + 2;
    pdf.setFont(font, 'normal');
  }

  pdf.setPage(pdf.getNumberOfPages());
  drawClosingZone(pdf, {
    font,
    companyName: company.name,
    signature: p.showAuthorizedSignature ? signatureImage(company, p) : null,
    stamp: p.showSellerStamp ? p.stamp : null,
    buyerSignature: false,
    footer: p.showFooter ? ([p.footer, doc.settings.footer_note].find(present) ?? '') : '',
  });
  drawPageFurniture(pdf, accent, font);
  return pdf;
}
