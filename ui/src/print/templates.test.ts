import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  defaultInvoicePresentation, defaultPrintPreferences, printPreferencesKey, readPrintPreferences, savePrintPreferences,
} from './preferences';
import {
  allowedStructuresByType, defaultTemplateFor, documentTypes, isTemplateFor, printTemplates, printTemplateStructures,
  templateById, templatesForDocumentType,
} from './templates';

describe('template registry', () => {
  it('has the twenty structures in order, and every type offers only those', () => {
    expect(printTemplateStructures).toHaveLength(20);
    expect(printTemplateStructures[0]).toEqual({ id: 'classic-business', label: 'Classic Business', summary: 'Traditional bordered trade invoice' });
    expect(printTemplateStructures[19].id).toBe('concise-note');
    const known = new Set(printTemplateStructures.map((s) => s.id));
    for (const type of documentTypes) expect(allowedStructuresByType[type].every((s) => known.has(s))).toBe(true);
  });

  it.each([
    ['SALES_INVOICE', 20, 'sales-invoice__classic-business'],
    ['PURCHASE_INVOICE', 5, 'purchase-invoice__classic-business'],
    ['QUOTATION', 8, 'quotation__classic-business'],
    ['PURCHASE_ORDER', 8, 'purchase-order__classic-business'],
    ['CREDIT_NOTE', 8, 'credit-note__classic-business'],
    ['RECEIPT_NOTE', 5, 'receipt-note__classic-business'],
    ['JOURNAL', 5, 'journal__classic-business'],
    ['OTHER', 5, 'other__classic-business'],
  ] as const)('%s offers %i templates, %s first', (type, count, first) => {
    const templates = templatesForDocumentType(type);
    expect(templates).toHaveLength(count);
    expect(templates[0].id).toBe(first);
    expect(defaultTemplateFor(type)).toBe(first);
  });

  it('builds ids from the type slug and the structure, in offer order', () => {
    expect(templatesForDocumentType('PURCHASE_ORDER').map((t) => t.structure)).toEqual([
      'classic-business', 'boxed-tabular', 'corporate-grid', 'dispatch-focused',
      'letterhead-formal', 'modern-corporate', 'maroon-classic', 'slim-compact',
    ]);
    expect(templateById('credit-note__tax-summary-box')).toEqual({
      id: 'credit-note__tax-summary-box', documentType: 'CREDIT_NOTE', structure: 'tax-summary-box',
      label: 'Tax Summary Box', summary: 'Prominent boxed GST breakup panel',
    });
    expect(new Set(printTemplates.map((t) => t.id)).size).toBe(printTemplates.length);
  });

  it.each([
    ['credit-note__tax-summary-box', undefined, true],
    ['credit-note__tax-summary-box', 'CREDIT_NOTE', true],
    ['credit-note__tax-summary-box', 'DEBIT_NOTE', false],
    ['sales-invoice__banded-rows', 'CREDIT_NOTE', false],
    ['debit-note__modern-corporate', undefined, false],
    ['tax-summary-box', undefined, false],
  ] as const)('isTemplateFor(%s, %s) is %s', (id, type, expected) => {
    expect(isTemplateFor(id, type)).toBe(expected);
  });
});

describe('print preferences', () => {
  const company = '0f3c7a52-1111-4c2d-9e7a-5b6c7d8e9f00';
  const store = (value: unknown) => localStorage.setItem(printPreferencesKey(company), JSON.stringify(value));

  beforeEach(() => localStorage.clear());
  afterEach(() => vi.restoreAllMocks());

  it('reads the defaults for a company with nothing stored', () => {
    const prefs = readPrintPreferences(company);
    expect(prefs.templates.SALES_INVOICE).toBe('sales-invoice__classic-business');
    expect(templateById(prefs.templates.SALES_INVOICE)?.label).toBe('Classic Business');
    expect(prefs).toMatchObject({ paperSize: 'A4', orientation: 'portrait', hideBank: false, hideTerms: false, hideNarration: false });
    expect(prefs.invoice).toEqual(defaultInvoicePresentation);
    expect(prefs.invoice.showDeclaration || prefs.invoice.showBuyerSignature).toBe(false);
    expect(prefs.invoice.showFooter && prefs.invoice.showBankDetails).toBe(true);
  });

  it('carries the older one-template form over to each type, falling back where the type lacks it', () => {
    store({ template: 'modern-corporate', paperSize: 'A5' });
    const prefs = readPrintPreferences(company);
    expect(prefs.templates.SALES_INVOICE).toBe('sales-invoice__modern-corporate');
    expect(prefs.templates.DELIVERY_NOTE).toBe('delivery-note__modern-corporate');
    expect(prefs.templates.DEBIT_NOTE).toBe('debit-note__classic-business');
    expect(prefs.paperSize).toBe('A5');
  });

  it('keeps each fitting choice and sends the others back to their default', () => {
    store({
      templates: { QUOTATION: 'quotation__teal-outline', CREDIT_NOTE: 'sales-invoice__banded-rows', JOURNAL: 'journal__nope', PAYMENT: 42 },
      orientation: 'landscape',
      hideTerms: true,
      invoice: { showLogo: false, footer: 'Thank you' },
    });
    const prefs = readPrintPreferences(company);
    expect(prefs.templates.QUOTATION).toBe('quotation__teal-outline');
    expect(prefs.templates.CREDIT_NOTE).toBe('credit-note__classic-business');
    expect(prefs.templates.JOURNAL).toBe('journal__classic-business');
    expect(prefs.templates.PAYMENT).toBe('payment__classic-business');
    expect(prefs.templates.SALES_INVOICE).toBe('sales-invoice__classic-business');
    expect(prefs).toMatchObject({ orientation: 'landscape', hideTerms: true, hideBank: false });
    expect(prefs.invoice).toEqual({ ...defaultInvoicePresentation, showLogo: false, footer: 'Thank you' });
  });

  it.each([
    ['text that is not JSON', () => localStorage.setItem(printPreferencesKey(company), '{not json')],
    ['JSON that is not an object', () => localStorage.setItem(printPreferencesKey(company), '[1,2]')],
    ['storage that cannot be read', () => vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => { throw new Error('denied'); })],
  ])('gives the defaults for %s', (_, arrange) => {
    arrange();
    expect(readPrintPreferences(company)).toEqual(defaultPrintPreferences());
  });

  it('saves per company and reads back what it saved', () => {
    const prefs = { ...defaultPrintPreferences(), paperSize: 'LEGAL' as const };
    prefs.templates.SALES_INVOICE = 'sales-invoice__banded-rows';
    expect(savePrintPreferences(company, prefs)).toBe(true);
    expect(readPrintPreferences(company)).toEqual(prefs);
    expect(readPrintPreferences('another-company').paperSize).toBe('A4');
  });

  it('reports a write that storage refused', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => { throw new Error('QuotaExceededError'); });
    expect(savePrintPreferences(company, defaultPrintPreferences())).toBe(false);
  });
});
