// The name a PDF is offered under when it is saved: the kind of document,
// its number and the party, each made safe for a file name.
const FORBIDDEN_IN_NAME = /[<>:"/\\|?*\u0000-\u001f]/g;

export function sanitizeFileNamePart(text: string): string {
  return [...text.replace(FORBIDDEN_IN_NAME, '').trim().replace(/\.+$/, '')].slice(0, 60).join('');
}

const fileNamePrefixes: Readonly<Record<string, string>> = {
  SALES: 'Invoice',
  PURCHASE: 'PurchaseInvoice',
  CREDIT_NOTE: 'CreditNote',
  DEBIT_NOTE: 'DebitNote',
  RECEIPT: 'Receipt',
  PAYMENT: 'Payment',
  CONTRA: 'Contra',
  JOURNAL: 'Journal',
  DELIVERY_NOTE: 'DeliveryNote',
  RECEIPT_NOTE: 'ReceiptNote',
  QUOTATION: 'Quotation',
  PURCHASE_ORDER: 'PurchaseOrder',
};

const MAX_NAME_WITH_PARTY = 100;

export function pdfFileName(voucherType: string, documentNumber: string, partyName?: string | null): string {
  const prefix = Object.hasOwn(fileNamePrefixes, voucherType) ? fileNamePrefixes[voucherType] : 'Document';
  const number = sanitizeFileNamePart(documentNumber.replaceAll('/', '-')) || 'document';
  let name = `${prefix}_${number}`;
  if (partyName) {
    const party = sanitizeFileNamePart(partyName).replace(/\s+/g, '');
    if (party !== '' && name.length + 1 + party.length <= MAX_NAME_WITH_PARTY) name += `_${party}`;
  }
  return `${name}.pdf`;
}
