import { describe, expect, it } from 'vitest';
import { pdfFileName, sanitizeFileNamePart } from './fileNames';

describe('pdfFileName', () => {
  it.each([
    ['SALES', 'INV/24-25/0007', 'Shree Traders', 'Invoice_INV-24-25-0007_ShreeTraders.pdf'],
    ['PAYMENT', '<>:"|?*', null, 'Payment_document.pdf'],
    ['PAYMENT', '...', undefined, 'Payment_document.pdf'],
    ['PURCHASE', 'PI/1', null, 'PurchaseInvoice_PI-1.pdf'],
    ['QUOTATION', 'QT-9', ' Om  Stores ', 'Quotation_QT-9_OmStores.pdf'],
    ['PURCHASE_ORDER', 'PO 12.', '', 'PurchaseOrder_PO 12.pdf'],
    ['STOCK_JOURNAL', 'SJ/1', null, 'Document_SJ-1.pdf'],
    ['OTHER', 'X', '???', 'Document_X.pdf'],
  ])('%s %s %s', (type, number, party, expected) => {
    expect(pdfFileName(type, number, party)).toBe(expected);
  });

  it('leaves the party out when the name would pass 100 characters', () => {
    const number = 'N'.repeat(60); // "Invoice_" + 60 = 68 characters
    expect(pdfFileName('SALES', number, 'P'.repeat(31))).toBe(`Invoice_${number}_${'P'.repeat(31)}.pdf`); // 100
    expect(pdfFileName('SALES', number, 'P'.repeat(32))).toBe(`Invoice_${number}.pdf`); // 101
  });
});

describe('sanitizeFileNamePart', () => {
  it.each([
    ['a<b>c:d"e/f\\g|h?i*j', 'abcdefghij'],
    ['tab\there\u0000\u001f', 'tabhere'],
    ['  Trimmed.. ', 'Trimmed'],
    ['x'.repeat(70), 'x'.repeat(60)],
    ['', ''],
    ['Ünïcode stays', 'Ünïcode stays'],
  ])('%j', (input, expected) => {
    expect(sanitizeFileNamePart(input)).toBe(expected);
  });
});
