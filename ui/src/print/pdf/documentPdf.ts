// A goods or service document (invoice, note, quotation, order) as a PDF,
// drawn with jsPDF and autoTable from the same record as the HTML print. The
// page furniture (frame, "Page i of n", brand line) is drawn last, once the
// number of pages is known; the closing zone sits on the last page at fixed
// distances from its foot, and blocks before it ask for room so that they
// never run into it.
import { jsPDF } from 'jspdf';
import { autoTable, type RowInput } from 'jspdf-autotable';
import { amountInWords } from '../amountInWords';
import type { HiddenSections } from '../DocumentPrintView';
import { summaryRows } from '../DocumentPrintView';
import { documentLabelsFor, showsShipTo, SHORT_DOCUMENT_LINES, templatePdfStyles, type TemplatePdfStyle } from '../labels';
import { jsPdfPageFormat, type Orientation } from '../paper';
import { defaultInvoicePresentation, type InvoicePresentation } from '../preferences';
import { present, type PrintableDocument } from '../printableDocument';
import { signatureImage } from '../PrintParts';
import { formatDate, formatPercentBp, formatQuantity, formatRupeesPdf } from '../../shell/format';
import {
  drawClosingZone, drawImage, drawPageFurniture, drawWatermark, ensureRoom, joinItems, MARGIN_X, oneLine,
  pageHeight, pageWidth, setColour, tableEndY, wrap, writeLines, type Rgb,
} from './pdfKit';

export interface PdfBuildOptions {
  template: string;
  presentation?: InvoicePresentation;
  paperSize: string;
  orientation: Orientation;
}

export interface DocumentPdfOptions extends PdfBuildOptions {
  hidden?: HiddenSections;
}

const DEFAULT_STYLE: TemplatePdfStyle = { accent: [40, 40, 40], font: 'helvetica' };

export function pdfStyleFor(template: string): TemplatePdfStyle {
  return Object.hasOwn(templatePdfStyles, template) ? templatePdfStyles[template] : DEFAULT_STYLE;
}

export function isDenseTemplate(template: string): boolean {
  return template === 'compact-wholesale' || template === 'slim-compact';
}

export function newPdf(options: PdfBuildOptions): jsPDF {
  return new jsPDF({ unit: 'mm', format: jsPdfPageFormat(options.paperSize), orientation: options.orientation });
}

const WHITE: Rgb = [255, 255, 255];
const BLACK: Rgb = [0, 0, 0];
// The dark band of the premium template reaches this far down the page.
const BAND_BOTTOM = 34;

// The table's own labels for the tax rows (the HTML print says "CGST Amount").
const pdfSummaryLabel: Readonly<Record<string, string>> = {
  'CGST Amount': 'CGST',
  'SGST Amount': 'SGST',
  'IGST Amount': 'IGST',
};

function drawHeaderTouches(pdf: jsPDF, template: string, accent: Rgb): void {
  const W = pageWidth(pdf);
  if (template === 'premium-branded') {
    pdf.setFillColor(41, 39, 36);
    pdf.rect(0, 0, W, BAND_BOTTOM, 'F');
  } else if (template === 'gst-professional') {
    pdf.setDrawColor(accent[0], accent[1], accent[2]);
    pdf.setLineWidth(0.7);
    pdf.rect(12, 8, W - 24, 23, 'S');
  } else if (template === 'modern-corporate') {
    pdf.setFillColor(237, 243, 248);
    pdf.rect(W - 74, 8, 60, 23, 'F');
  }
}

function referenceItems(doc: PrintableDocument, p: InvoicePresentation, dueDateLabel: string): string[] {
  const items: [string, string | null, boolean][] = [
    ["Buyer's Order No: ",
      present(doc.buyer_order_number)
        ? doc.buyer_order_number + (present(doc.buyer_order_date) ? ` (${formatDate(doc.buyer_order_date)})` : '')
        : null,
      p.showOrderDetails],
    ['Delivery Note No: ', doc.delivery_note_number, p.showShippingDetails],
    ['Dispatch Doc No: ', doc.dispatch_doc_number, p.showShippingDetails],
    ['Dispatched Through: ', doc.dispatched_through, p.showShippingDetails],
    ['Destination: ', doc.destination, p.showShippingDetails],
    ['Payment Terms: ', doc.payment_terms, p.showPaymentTerms],
    ['Credit Period: ', doc.credit_period, p.showPaymentTerms],
    [`${dueDateLabel}: `, present(doc.due_date) ? formatDate(doc.due_date) : null, true],
    ['Terms of Delivery: ', doc.delivery_terms, p.showShippingDetails],
    ['Other Reference: ', doc.other_reference, p.showOrderDetails],
  ];
  return items.filter(([, value, shown]) => shown && present(value)).map(([label, value]) => label + value);
}

export function jurisdictionSentence(p: InvoicePresentation): string {
  if (p.jurisdictionClause !== '') return p.jurisdictionClause;
  const places = [p.jurisdictionCity, p.jurisdictionState].filter((place) => place !== '');
  return places.length > 0
    ? `All disputes shall be subject to the jurisdiction of courts at ${places.join(', ')} only.`
    : '';
}

export function buildDocumentPdf(doc: PrintableDocument, options: DocumentPdfOptions): jsPDF {
  const p = options.presentation ?? defaultInvoicePresentation;
  const hidden = options.hidden ?? {};
  const template = options.template;
  const { accent, font } = pdfStyleFor(template);
  const dense = isDenseTemplate(template);
  const labels = documentLabelsFor(doc.document_type);
  const pdf = newPdf(options);
  const W = pageWidth(pdf);
  const H = pageHeight(pdf);
  const x = MARGIN_X;
  const premium = template === 'premium-branded';
  // Text that lies on the premium template's dark band is white.
  const ink = (baseline: number, colour: Rgb = BLACK): Rgb => (premium && baseline <= BAND_BOTTOM ? WHITE : colour);

  pdf.setFont(font, 'normal');
  drawHeaderTouches(pdf, template, accent);

  // Top strip.
  pdf.setDrawColor(accent[0], accent[1], accent[2]);
  pdf.setLineWidth(0.35);
  pdf.rect(7, 7, W - 14, H - 14, 'S');
  pdf.setFontSize(7);
  pdf.setFont(font, 'bold');
  setColour(pdf, ink(11));
  pdf.text(doc.document_title, W / 2, 11, { align: 'center' });
  pdf.setFont(font, 'normal');
  pdf.text('Original for Recipient', W - 14, 11, { align: 'right' });
  pdf.line(7, 13, W - 7, 13);
  let y = 20;

  // Company block.
  const company = doc.company;
  let textX = x;
  if (p.showLogo && present(company.logo_base64) && present(company.logo_mime)) {
    if (drawImage(pdf, { mime: company.logo_mime, data: company.logo_base64 }, 14, 17, 20, 16)) textX = 36;
  }
  pdf.setFont(font, 'bold');
  pdf.setFontSize(dense ? 12 : 14);
  setColour(pdf, ink(y, accent));
  pdf.text(company.name, textX, y);
  pdf.setFont(font, 'normal');
  pdf.setFontSize(9);
  y += 5;
  const companyLines = [
    present(company.address) ? oneLine(company.address) : '',
    joinItems([['State: ', company.state], ['GSTIN: ', company.gstin], ['PAN: ', company.pan]]),
    joinItems([['Phone: ', company.phone], ['Email: ', company.email]]),
  ].filter((line) => line !== '');
  for (const line of companyLines) {
    setColour(pdf, ink(y));
    pdf.text(line, textX, y);
    y += 4;
  }

  // Title block.
  pdf.setFont(font, 'bold');
  pdf.setFontSize(dense ? 13 : 16);
  setColour(pdf, ink(20, accent));
  pdf.text(labels.detailsSectionLabel.toUpperCase(), W - 14, 20, { align: 'right' });
  pdf.setFont(font, 'normal');
  pdf.setFontSize(9);
  setColour(pdf, ink(25));
  pdf.text(`No: ${doc.document_number}`, W - 14, 25, { align: 'right' });
  pdf.text(`Date: ${formatDate(doc.document_date)}`, W - 14, 29, { align: 'right' });
  let titleEnd = 29;
  if (present(doc.reference_number)) {
    const date = present(doc.reference_date) ? ` (${formatDate(doc.reference_date)})` : '';
    pdf.text(`${labels.referenceLabel}: ${doc.reference_number}${date}`, W - 14, 33, { align: 'right' });
    titleEnd = 33;
  }
  setColour(pdf, BLACK);
  y = Math.max(y, titleEnd + 4);
  pdf.setDrawColor(180);
  pdf.line(x, y, W - 14, y);
  y += 6;

  drawWatermark(pdf, doc.status);
  pdf.setFont(font, 'normal');

  // Bill To and Ship To, each kept to its own half of the page.
  const halfWidth = W / 2 - 17;
  if (doc.party && p.showBillTo) {
    const party = doc.party;
    pdf.setFontSize(9);
    pdf.setFont(font, 'bold');
    pdf.text(`${labels.partyLabel}:`, x, y);
    y += 4;
    pdf.setFont(font, 'normal');
    y = writeLines(pdf, wrap(pdf, party.name, halfWidth), x, y, 4);
    if (present(party.address)) y = writeLines(pdf, wrap(pdf, party.address, halfWidth), x, y, 4);
    const ids = joinItems([['State: ', party.state], ['Code: ', party.state_code], ['GSTIN: ', party.gstin],
      ['Phone: ', party.phone], ['Email: ', party.email]]);
    if (ids !== '') y = writeLines(pdf, wrap(pdf, ids, halfWidth), x, y, 4);
    if (p.showShipTo && showsShipTo(doc.document_type)) {
      const shipX = W / 2 + 3;
      const shipY = Math.max(42, y - 12);
      pdf.setFont(font, 'bold');
      pdf.text('Ship To:', shipX, shipY);
      pdf.setFont(font, 'normal');
      const shipping = present(party.shipping_address) && party.shipping_address !== party.address
        ? party.shipping_address
        : 'Same as Bill To';
      writeLines(pdf, wrap(pdf, shipping, halfWidth), shipX, shipY + 4, 4);
    }
  }
  if (present(doc.place_of_supply)) {
    pdf.setFontSize(9);
    pdf.text(`Place of Supply: ${doc.place_of_supply}`, x, y);
    y += 4;
  }

  const references = referenceItems(doc, p, labels.dueDateLabel);
  if (references.length > 0) {
    pdf.setFontSize(7.5);
    pdf.setTextColor(70, 70, 70);
    y = writeLines(pdf, wrap(pdf, references.join('   '), W - 28), x, y, 3.5) + 2;
    setColour(pdf, BLACK);
  }
  y += 2;

  // Item table.
  const withGst = doc.lines.some((line) => line.gst_rate_basis_points > 0);
  const head = ['Sr.', 'Goods / Service Description', 'HSN/SAC', 'Qty', 'Unit', 'Rate', 'Discount', 'Taxable Value'];
  if (withGst) head.push('GST%');
  const body: RowInput[] = doc.lines.length === 0
    ? [[{ content: 'No line items', colSpan: head.length, styles: { halign: 'center' } }]]
    : doc.lines.map((line, i) => {
      const cells = [
        String(i + 1),
        line.description,
        present(line.hsn_sac) ? line.hsn_sac : '-',
        formatQuantity(line.quantity_scaled),
        line.unit_code,
        formatRupeesPdf(line.rate_paise),
        line.discount_paise > 0 ? formatRupeesPdf(line.discount_paise) : '-',
        formatRupeesPdf(line.taxable_paise),
      ];
      if (withGst) cells.push(line.gst_rate_basis_points > 0 ? formatPercentBp(line.gst_rate_basis_points) : '-');
      return cells;
    });
  const right = { halign: 'right' as const };
  autoTable(pdf, {
    startY: y,
    head: [head],
    body,
    showHead: 'everyPage',
    margin: { left: x, right: 14, top: 16, bottom: 16 },
    styles: { font, fontSize: dense ? 7 : 8, cellPadding: dense ? 1 : 1.5 },
    headStyles: { fillColor: [accent[0], accent[1], accent[2]], textColor: 255 },
    columnStyles: { 3: right, 5: right, 6: right, 7: right, 8: right },
  });
  const tableEnd = tableEndY(pdf);
  y = tableEnd + 6;

  // Column rules that carry a short document's table down the page. The
  // totals must still fit under them, else they are left out.
  const floor = dense ? 174 : 160;
  if (doc.lines.length <= SHORT_DOCUMENT_LINES && tableEnd < floor && floor <= H - 72) {
    pdf.setDrawColor(165, 165, 165);
    pdf.setLineWidth(0.2);
    const width = W - 28;
    for (let k = 1; k < head.length; k++) pdf.line(x + (k * width) / head.length, tableEnd, x + (k * width) / head.length, floor);
    pdf.line(x, floor, W - 14, floor);
    y = floor + 6;
  }

  if (y > H - 72) {
    pdf.addPage();
    y = 16;
  }

  // Totals.
  const totals = summaryRows(doc.totals, doc.balance_due_paise).map((row) => [
    pdfSummaryLabel[row.label] ?? row.label,
    formatRupeesPdf(row.paise),
  ]);
  autoTable(pdf, {
    startY: y,
    body: totals,
    theme: 'plain',
    tableWidth: 75,
    margin: { left: W - 14 - 75, right: 14, top: 16, bottom: 16 },
    styles: { font, fontSize: 9, cellPadding: 1 },
    columnStyles: { 1: { halign: 'right', fontStyle: 'bold' } },
  });
  y = tableEndY(pdf) + 6;

  // Closing blocks, 8 pt, wrapped across the page.
  const blockWidth = W - 28;
  const block = (need: number, heading: string | null, text: string, style: 'normal' | 'italic' = 'normal') => {
    pdf.setFontSize(8);
    const lines = wrap(pdf, text, blockWidth);
    y = ensureRoom(pdf, y, need);
    if (heading !== null) {
      pdf.setFont(font, 'bold');
      pdf.text(heading, x, y);
      y += 4;
    }
    pdf.setFont(font, style);
    y = writeLines(pdf, lines, x, y, 4) + 2;
    pdf.setFont(font, 'normal');
  };

  block(8, null, `${labels.totalWordsLabel}: ${amountInWords(doc.totals.grand_total_paise)}`, 'italic');
  if (!hidden.narration && present(doc.narration)) block(12, null, `Narration: ${doc.narration}`);
  const s = doc.settings;
  if (!hidden.bank && p.showBankDetails && s.show_bank_details && (present(s.bank_name) || present(s.bank_account_number))) {
    const bank = [['Bank: ', s.bank_name], ['A/C No: ', s.bank_account_number], ['IFSC: ', s.bank_ifsc], ['Branch: ', s.bank_branch]]
      .filter(([, value]) => present(value))
      .map(([label, value]) => `${label}${value}`);
    block(28, 'Bank Details', bank.join('\n'));
  }
  const terms = [doc.document_terms, p.terms, s.terms_and_conditions].find(present) ?? '';
  if (!hidden.terms && p.showTerms && terms !== '') block(28, 'Terms & Conditions', terms);
  if (p.showDeclaration && p.declaration.trim() !== '') block(20, 'Declaration', p.declaration);
  const jurisdiction = jurisdictionSentence(p);
  if (jurisdiction !== '') {
    pdf.setFontSize(8);
    y = writeLines(pdf, wrap(pdf, jurisdiction, blockWidth), x, y, 4) + 2;
  }

  pdf.setPage(pdf.getNumberOfPages());
  drawClosingZone(pdf, {
    font,
    companyName: company.name,
    signature: p.showAuthorizedSignature ? signatureImage(company, p) : null,
    stamp: p.showSellerStamp ? p.stamp : null,
    buyerSignature: p.showBuyerSignature,
    footer: p.showFooter ? ([p.footer, s.footer_note].find(present) ?? '') : '',
  });
  drawPageFurniture(pdf, accent, font);
  return pdf;
}
