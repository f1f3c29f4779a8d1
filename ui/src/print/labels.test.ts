import { describe, expect, it } from 'vitest';
import { salesInvoice, line } from './fixtures';
import { documentFields, documentLabelsFor, showsShipTo, templatePdfStyles } from './labels';
import { paperDimensions, paperSizeKeys, printPageName } from './paper';
import { defaultInvoicePresentation, type InvoicePresentation } from './preferences';
import { printTemplateStructures } from './templates';
import { formatPercentBp } from '../shell/format';

const presentation = (changes: Partial<InvoicePresentation>): InvoicePresentation => ({ ...defaultInvoicePresentation, ...changes });

describe('formatPercentBp as documents print GST rates', () => {
  it.each([
    [1234, '12.34%'],
    [500, '5%'],
    [5, '0.05%'],
    [250, '2.50%'],
    [1800, '18%'],
    [0, '0%'],
  ])('%i basis points is %s', (bp, text) => {
    expect(formatPercentBp(bp)).toBe(text);
  });
});

describe('documentLabelsFor', () => {
  it.each([
    ['SALES_INVOICE', 'Invoice No.', 'Billing Details / Bill To', 'Invoice Total in Words', 'Due Date', 'Reference'],
    ['QUOTATION', 'Quotation No.', 'Quotation To', 'Quotation Total in Words', 'Valid Until', 'Reference'],
    ['PURCHASE_ORDER', 'PO No.', 'Order To (Supplier)', 'Order Total in Words', 'Expected Delivery', 'Reference'],
    ['CREDIT_NOTE', 'Credit Note No.', 'Billing Details / Bill To', 'Credit Note Total in Words', 'Due Date', 'Original Invoice Reference'],
    ['DEBIT_NOTE', 'Debit Note No.', 'Supplier Details', 'Debit Note Total in Words', 'Due Date', 'Original Purchase/Invoice Reference'],
    ['RECEIPT_NOTE', 'Receipt Note No.', 'Received From', 'Total in Words', 'Due Date', 'Reference'],
    ['CONTRA', 'Voucher No.', 'Party Details', 'Amount in Words', 'Due Date', 'Reference'],
    // a kind of document the table does not know takes the OTHER row
    ['STOCK_JOURNAL', 'Document No.', 'Party Details', 'Total in Words', 'Due Date', 'Reference'],
    ['toString', 'Document No.', 'Party Details', 'Total in Words', 'Due Date', 'Reference'],
  ])('%s', (type, numberLabel, partySectionLabel, totalWordsLabel, dueDateLabel, referenceLabel) => {
    expect(documentLabelsFor(type)).toMatchObject({ numberLabel, partySectionLabel, totalWordsLabel, dueDateLabel, referenceLabel });
  });

  it('shows Ship To except on what we buy', () => {
    const types = ['SALES_INVOICE', 'PURCHASE_INVOICE', 'PURCHASE_ORDER', 'DEBIT_NOTE', 'DELIVERY_NOTE', 'STOCK_JOURNAL'];
    expect(types.map(showsShipTo)).toEqual([true, false, false, false, true, true]);
  });
});

describe('documentFields', () => {
  it('lists what the document carries, dates formatted, empty texts absent', () => {
    const fields = documentFields(salesInvoice());
    expect(fields.documentDetails).toEqual([
      { label: 'Invoice No.', value: 'INV/24-25/0007' },
      { label: 'Invoice Date', value: '15-07-2024' },
      { label: 'Due Date', value: '14-08-2024' },
      { label: 'Place of Supply', value: 'Maharashtra' },
      { label: 'Payment Terms', value: 'Net 30' },
      { label: 'Credit Period', value: '30 days' },
    ]);
    // dispatched_through is the empty text in the fixture: left out like a null
    expect(fields.orderDetails).toEqual([
      { label: 'Buyer Order Number', value: 'PO-88' },
      { label: 'Buyer Order Date', value: '10-07-2024' },
    ]);
    expect(fields.totalQuantityText).toBe('11.500');
  });

  it('shows a present but malformed date as a dash, and an empty one not at all', () => {
    const fields = documentFields(salesInvoice({ due_date: '2024-02-30', buyer_order_date: '' }));
    expect(fields.documentDetails).toContainEqual({ label: 'Due Date', value: '—' });
    expect(fields.orderDetails.map((e) => e.label)).toEqual(['Buyer Order Number']);
  });

  it.each([
    ['number only', { reference_number: 'INV-9', reference_date: null }, [['Original Invoice Reference', 'INV-9']]],
    ['date only', { reference_number: '', reference_date: '2024-06-01' }, [['Original Invoice Reference Date', '01-06-2024']]],
  ] as const)('a credit note reference: %s', (_, changes, expected) => {
    const doc = salesInvoice({ document_type: 'CREDIT_NOTE', ...changes });
    const references = documentFields(doc).documentDetails.filter((e) => e.label.startsWith('Original'));
    expect(references.map((e) => [e.label, e.value])).toEqual(expected);
  });

  it('leaves out what the presentation switches off, but keeps the due date', () => {
    const doc = salesInvoice({ delivery_note_number: 'DN-4', other_reference: 'REF-2' });
    const fields = documentFields(doc, presentation({ showPaymentTerms: false, showOrderDetails: false }));
    expect(fields.documentDetails.map((e) => e.label)).toEqual(['Invoice No.', 'Invoice Date', 'Due Date', 'Place of Supply']);
    expect(fields.orderDetails).toEqual([{ label: 'Delivery Note', value: 'DN-4' }]);
    expect(documentFields(doc, presentation({ showShippingDetails: false })).orderDetails.map((e) => e.label))
      .toEqual(['Buyer Order Number', 'Buyer Order Date', 'Supplier Reference']);
  });

  it.each([
    [0, true, '0'],
    [15, true, '15'],
    [16, false, '16'],
  ])('%i lines: short %s, total quantity %s', (count, isShort, quantity) => {
    const lines = Array.from({ length: count }, (_, i) => line(`Item ${i + 1}`));
    const fields = documentFields(salesInvoice({ lines }));
    expect(fields.isShort).toBe(isShort);
    expect(fields.totalQuantityText).toBe(quantity);
  });

  it.each([
    ['the document own terms win', 'Doc terms', 'Preset terms', 'Company terms', 'Doc terms'],
    ['then the presentation', '', 'Preset terms', 'Company terms', 'Preset terms'],
    ['then the company settings', null, '', 'Company terms', 'Company terms'],
    ['else none', null, '', null, ''],
  ])('terms: %s', (_, documentTerms, presetTerms, companyTerms, expected) => {
    const doc = salesInvoice({ document_terms: documentTerms, settings: { terms_and_conditions: companyTerms } });
    expect(documentFields(doc, presentation({ terms: presetTerms })).terms).toBe(expected);
  });

  it.each([
    ['the presentation', 'Thanks!', 'Visit again', 'Thanks!'],
    ['the company note', '', 'Visit again', 'Visit again'],
    ['neither', '', null, ''],
  ])('footer from %s', (_, presetFooter, companyNote, expected) => {
    const doc = salesInvoice({ settings: { footer_note: companyNote } });
    expect(documentFields(doc, presentation({ footer: presetFooter })).footer).toBe(expected);
  });

  it.each([
    ['a clause wins', 'Courts of Pune only.', 'Pune', 'Maharashtra', 'Courts of Pune only.'],
    ['city and state', '', 'Pune', 'Maharashtra', 'Subject to Pune, Maharashtra jurisdiction.'],
    ['a state alone', '', '', 'Maharashtra', 'Subject to Maharashtra jurisdiction.'],
    ['neither', '', '', '', ''],
  ])('jurisdiction: %s', (_, jurisdictionClause, jurisdictionCity, jurisdictionState, expected) => {
    const fields = documentFields(salesInvoice(), presentation({ jurisdictionClause, jurisdictionCity, jurisdictionState }));
    expect(fields.jurisdiction).toBe(expected);
  });
});

describe('paper', () => {
  it.each([
    ['A4', 'portrait', 210, 297, 'doc-a4-portrait'],
    ['A5', 'landscape', 210, 148, 'doc-a5-landscape'],
    ['LETTER', 'portrait', 216, 279, 'doc-letter-portrait'],
    ['LEGAL', 'landscape', 356, 216, 'doc-legal-landscape'],
  ] as const)('%s %s is %i x %i mm, page %s', (size, orientation, widthMm, heightMm, page) => {
    expect(paperDimensions(size, orientation)).toEqual({ widthMm, heightMm });
    expect(printPageName(size, orientation)).toBe(page);
  });

  it('has a PDF style for every structure', () => {
    expect(Object.keys(templatePdfStyles)).toEqual(printTemplateStructures.map((s) => s.id));
    expect(paperSizeKeys).toEqual(['A4', 'A5', 'LETTER', 'LEGAL']);
  });
});
