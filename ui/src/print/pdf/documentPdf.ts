// A printable document as a PDF: a goods or service document (invoice, note,
// quotation, order) in the same blocks and words as the HTML preview, an
// accounting voucher (payment, receipt, contra, journal) by its ledger
// entries. The core draws it, with Pango and Cairo, so "₹" prints and every
// Indian script is shaped, in the faces it embeds. The print centre's
// choices travel with the call.
import { commandApi } from '../../api/commandApi.gen';
import type { Rec } from '../../api/records';
import type { HiddenSections } from '../DocumentPrintView';
import { pdfStyleFor } from '../labels';
import { defaultInvoicePresentation } from '../preferences';
import type { Orientation } from '../paper';
import type { InvoicePresentation } from '../preferences';

export interface PdfBuildOptions {
  template: string;
  presentation?: InvoicePresentation;
  paperSize: string;
  orientation: Orientation;
}

export interface DocumentPdfOptions extends PdfBuildOptions {
  hidden?: HiddenSections;
}

const hex = (rgb: readonly number[]) => `#${rgb.map((c) => c.toString(16).padStart(2, '0')).join('')}`;

// The print centre's choices as the core's PDF command reads them.
export function corePdfOptions(options: DocumentPdfOptions): Rec<'DocumentPdfOptions'> {
  const p = options.presentation ?? defaultInvoicePresentation;
  const style = pdfStyleFor(options.template);
  const hidden = options.hidden ?? {};
  return {
    paper_size: options.paperSize,
    orientation: options.orientation,
    accent: hex(style.accent),
    serif: style.font === 'times',
    hide_bank: hidden.bank === true,
    hide_terms: hidden.terms === true,
    hide_narration: hidden.narration === true,
    show_logo: p.showLogo,
    show_bill_to: p.showBillTo,
    show_ship_to: p.showShipTo,
    show_order_details: p.showOrderDetails,
    show_shipping_details: p.showShippingDetails,
    show_payment_terms: p.showPaymentTerms,
    show_bank_details: p.showBankDetails,
    show_terms: p.showTerms,
    show_declaration: p.showDeclaration,
    show_seller_stamp: p.showSellerStamp,
    show_authorized_signature: p.showAuthorizedSignature,
    show_buyer_signature: p.showBuyerSignature,
    show_footer: p.showFooter,
    stamp: p.stamp,
    authorized_signature: p.authorizedSignature,
    declaration: p.declaration,
    jurisdiction_city: p.jurisdictionCity,
    jurisdiction_state: p.jurisdictionState,
    jurisdiction_clause: p.jurisdictionClause,
    terms: p.terms,
    footer: p.footer,
  };
}

export interface DocumentSource {
  companyId: string;
  documentType: string;
  voucherId?: string;
  documentId?: string;
  partyLedgerId?: string;
}

// The document's PDF from the core, as base64.
export function documentPdfBase64(source: DocumentSource, options: DocumentPdfOptions): Promise<string> {
  return commandApi.getPrintableDocumentPdf(
    source.companyId, source.documentType, source.voucherId ?? null, source.documentId ?? null,
    source.partyLedgerId ?? null, corePdfOptions(options),
  );
}
