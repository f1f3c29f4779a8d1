// The words of a printed document: the labels that depend on the kind of
// document, the labelled field lists of its detail panels, and the fixed
// brand line. The HTML print and the PDF both take their words from here so
// that preview, print and PDF say the same thing.
import { formatDate, formatQuantity } from '../shell/format';
import { defaultInvoicePresentation, type InvoicePresentation } from './preferences';
import { present, type PrintableDocument } from './printableDocument';

export interface DocumentLabels {
  numberLabel: string;
  dateLabel: string;
  detailsSectionLabel: string;
  partyLabel: string;
  partySectionLabel: string;
  totalWordsLabel: string;
  dueDateLabel: string;
  referenceLabel: string;
}

function row(
  numberLabel: string, dateLabel: string, detailsSectionLabel: string, partyLabel: string,
  partySectionLabel: string, totalWordsLabel: string, dueDateLabel = 'Due Date', referenceLabel = 'Reference',
): DocumentLabels {
  return { numberLabel, dateLabel, detailsSectionLabel, partyLabel, partySectionLabel, totalWordsLabel, dueDateLabel, referenceLabel };
}

const voucherLabels = row('Voucher No.', 'Voucher Date', 'Voucher Details', 'Party', 'Party Details', 'Amount in Words');

export const documentLabels: Readonly<Record<string, DocumentLabels>> = {
  SALES_INVOICE: row('Invoice No.', 'Invoice Date', 'Invoice Details', 'Customer', 'Billing Details / Bill To', 'Invoice Total in Words'),
  PURCHASE_INVOICE: row('Invoice No.', 'Invoice Date', 'Invoice Details', 'Supplier', 'Supplier Details', 'Invoice Total in Words'),
  QUOTATION: row('Quotation No.', 'Quotation Date', 'Quotation Details', 'Customer', 'Quotation To', 'Quotation Total in Words', 'Valid Until'),
  PURCHASE_ORDER: row('PO No.', 'PO Date', 'Order Details', 'Supplier', 'Order To (Supplier)', 'Order Total in Words', 'Expected Delivery'),
  CREDIT_NOTE: row('Credit Note No.', 'Credit Note Date', 'Credit Note Details', 'Customer', 'Billing Details / Bill To',
    'Credit Note Total in Words', 'Due Date', 'Original Invoice Reference'),
  DEBIT_NOTE: row('Debit Note No.', 'Debit Note Date', 'Debit Note Details', 'Supplier', 'Supplier Details',
    'Debit Note Total in Words', 'Due Date', 'Original Purchase/Invoice Reference'),
  DELIVERY_NOTE: row('Delivery Note No.', 'Delivery Note Date', 'Delivery Details', 'Consignee', 'Delivery Address', 'Total in Words'),
  RECEIPT_NOTE: row('Receipt Note No.', 'Receipt Note Date', 'Receipt Details', 'Supplier', 'Received From', 'Total in Words'),
  PAYMENT: voucherLabels,
  RECEIPT: voucherLabels,
  CONTRA: voucherLabels,
  JOURNAL: voucherLabels,
  OTHER: row('Document No.', 'Document Date', 'Document Details', 'Party', 'Party Details', 'Total in Words'),
};

// A kind of document the table does not know (a stock journal, say) prints
// as a plain document.
export function documentLabelsFor(type: string): DocumentLabels {
  return Object.hasOwn(documentLabels, type) ? documentLabels[type] : documentLabels.OTHER;
}

// Goods that come to us are not shipped by us.
export function showsShipTo(type: string): boolean {
  return type !== 'PURCHASE_ORDER' && type !== 'DEBIT_NOTE' && type !== 'PURCHASE_INVOICE';
}

export interface FieldEntry {
  label: string;
  value: string;
}

export interface DocumentFieldSet {
  isShort: boolean;
  documentDetails: FieldEntry[];
  orderDetails: FieldEntry[];
  totalQuantityText: string;
  terms: string;
  jurisdiction: string;
  footer: string;
}

// Up to this many lines a document fills one page and its totals sit at the foot.
export const SHORT_DOCUMENT_LINES = 15;

type Candidate = [label: string, value: string | null | undefined, shown?: boolean, isDate?: boolean];

// An entry is there only when its value is; a date that is there but not a
// real date still shows, as "—", so that the reader sees something is wrong.
function entries(candidates: Candidate[]): FieldEntry[] {
  return candidates
    .filter(([, value, shown = true]) => shown && present(value))
    .map(([label, value, , isDate]) => ({ label, value: isDate ? formatDate(value) : (value as string) }));
}

function firstGiven(...texts: (string | null | undefined)[]): string {
  return texts.find(present) ?? '';
}

export function jurisdictionText(presentation: InvoicePresentation): string {
  if (presentation.jurisdictionClause !== '') return presentation.jurisdictionClause;
  const places = [presentation.jurisdictionCity, presentation.jurisdictionState].filter((p) => p !== '');
  return places.length > 0 ? `Subject to ${places.join(', ')} jurisdiction.` : '';
}

export function documentFooter(doc: PrintableDocument, presentation: InvoicePresentation): string {
  return firstGiven(presentation.footer, doc.settings.footer_note);
}

export function documentFields(
  doc: PrintableDocument,
  presentation: InvoicePresentation = defaultInvoicePresentation,
): DocumentFieldSet {
  const labels = documentLabelsFor(doc.document_type);
  const { showPaymentTerms: terms, showOrderDetails: order, showShippingDetails: shipping } = presentation;
  return {
    isShort: doc.lines.length <= SHORT_DOCUMENT_LINES,
    documentDetails: entries([
      [labels.numberLabel, doc.document_number],
      [labels.dateLabel, doc.document_date, true, true],
      [labels.dueDateLabel, doc.due_date, true, true],
      ['Place of Supply', doc.place_of_supply],
      [labels.referenceLabel, doc.reference_number],
      [`${labels.referenceLabel} Date`, doc.reference_date, true, true],
      ['Payment Terms', doc.payment_terms, terms],
      ['Credit Period', doc.credit_period, terms],
    ]),
    orderDetails: entries([
      ['Buyer Order Number', doc.buyer_order_number, order],
      ['Buyer Order Date', doc.buyer_order_date, order, true],
      ['Supplier Reference', doc.other_reference, order],
      ['Delivery Note', doc.delivery_note_number, shipping],
      ['Dispatch Document', doc.dispatch_doc_number, shipping],
      ['Transporter / Ship By', doc.dispatched_through, shipping],
      ['Destination', doc.destination, shipping],
      ['Terms of Delivery', doc.delivery_terms, shipping],
    ]),
    totalQuantityText: formatQuantity(doc.lines.reduce((sum, line) => sum + line.quantity_scaled, 0)),
    terms: firstGiven(doc.document_terms, presentation.terms, doc.settings.terms_and_conditions),
    jurisdiction: jurisdictionText(presentation),
    footer: documentFooter(doc, presentation),
  };
}

export interface TemplatePdfStyle {
  accent: readonly [number, number, number];
  font: 'times' | 'helvetica';
}

function style(r: number, g: number, b: number, font: TemplatePdfStyle['font'] = 'helvetica'): TemplatePdfStyle {
  return { accent: [r, g, b], font };
}

export const templatePdfStyles: Readonly<Record<string, TemplatePdfStyle>> = {
  'classic-business': style(40, 40, 40, 'times'),
  'modern-corporate': style(31, 78, 121),
  'compact-wholesale': style(60, 60, 60),
  'gst-professional': style(21, 94, 117),
  'premium-branded': style(80, 62, 42),
  'minimal-ledger': style(90, 90, 90),
  'boxed-tabular': style(30, 30, 30, 'times'),
  'two-column-header': style(45, 74, 107),
  'letterhead-formal': style(50, 45, 40, 'times'),
  'banded-rows': style(55, 95, 75),
  'signature-emphasis': style(70, 55, 100),
  'slim-compact': style(50, 50, 50),
  'accent-sidebar': style(180, 90, 30),
  'teal-outline': style(20, 120, 120),
  'maroon-classic': style(110, 25, 35, 'times'),
  'corporate-grid': style(35, 60, 95),
  'spacious-review': style(60, 60, 90),
  'tax-summary-box': style(15, 90, 100),
  'dispatch-focused': style(130, 90, 15),
  'concise-note': style(70, 70, 70),
};

const DEFAULT_PDF_STYLE: TemplatePdfStyle = { accent: [40, 40, 40], font: 'helvetica' };

export function pdfStyleFor(template: string): TemplatePdfStyle {
  return Object.hasOwn(templatePdfStyles, template) ? templatePdfStyles[template] : DEFAULT_PDF_STYLE;
}

export const brandFooterText = 'Generated by KORVA ERP';
