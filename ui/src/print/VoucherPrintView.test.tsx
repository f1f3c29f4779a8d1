// The voucher print over vouchers shaped exactly as the core sends them.
import { cleanup, render, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { journal, type AsJson } from './fixtures';
import { defaultInvoicePresentation, type InvoicePresentation } from './preferences';
import type { PrintableDocument, PrintableEntry } from './printableDocument';
import { printsAsVoucher, VoucherPrintView } from './VoucherPrintView';

afterEach(cleanup);

function show(doc: PrintableDocument, presentation?: InvoicePresentation) {
  const { container } = render(<VoucherPrintView doc={doc} template="minimal-ledger" presentation={presentation} />);
  return container.querySelector('#print-target') as HTMLElement;
}

const cells = (page: HTMLElement, selector: string) =>
  [...page.querySelectorAll(selector)].map((tr) => [...tr.children].map((td) => td.textContent));

const payment = (changes: Partial<PrintableDocument> = {}) =>
  journal({ voucher_type: 'PAYMENT', document_type: 'PAYMENT', document_title: 'PAYMENT VOUCHER', ...changes });

const entry = (ledger_name: string, debit_paise: number, credit_paise: number, cost_centre_name: string | null = null): AsJson<PrintableEntry> =>
  ({ ledger_name, debit_paise, credit_paise, cost_centre_name });

describe('VoucherPrintView', () => {
  it('prints a journal with its totals line and no amount in words', () => {
    const page = show(journal());
    expect(page.className).toBe('print-doc print-doc-minimal-ledger print-doc-short');
    expect(page.querySelector('.print-title-bar')?.textContent).toBe('Journal Voucher');
    expect(page.querySelector('.print-title-block')?.textContent)
      .toBe('Voucher No.JV/24-25/0003Voucher Date30-09-2024ReferenceADJ-7 (29-09-2024)');
    expect(cells(page, '.print-entry-table tbody tr')).toEqual([
      ['1', 'Depreciation', '₹2,500.50', '-'],
      ['2', 'Furniture', '-', '₹2,500.50'],
    ]);
    expect(cells(page, '.print-entry-table tfoot tr')).toEqual([['Total', '₹2,500.50', '₹2,500.50']]);
    expect(page.querySelector('.print-journal-totals')?.textContent).toBe('Total Debit: ₹2,500.50 Total Credit: ₹2,500.50');
    expect(within(page).queryByText('Amount in Words')).toBeNull();
  });

  it('prints a payment with its amount in words and no totals line', () => {
    const page = show(payment());
    expect(page.querySelector('.print-journal-totals')).toBeNull();
    expect(page.querySelector('.print-voucher-words')?.textContent)
      .toBe('Amount in WordsTwo Thousand Five Hundred Rupees and Fifty Paise Only');
  });

  it('keeps the narration as typed text with its line breaks', () => {
    const narration = 'Paid for <b>repairs</b>\nCheque 000123';
    const page = show(payment({ narration }));
    const text = page.querySelector('.print-narration .print-user-text') as HTMLElement;
    expect(text.textContent).toBe(narration);
    expect(text.querySelector('b')).toBeNull();
  });

  it('adds the cost-centre column only when an entry has one', () => {
    const page = show(journal({ entries: [entry('Rent', 500000, 0, 'Pune Branch'), entry('Bank', 0, 500000)] }));
    expect(cells(page, '.print-entry-table thead tr')).toEqual([['Sr.', 'Particulars / Ledger', 'Cost Centre', 'Debit', 'Credit']]);
    expect(cells(page, '.print-entry-table tbody tr')[1]).toEqual(['2', 'Bank', '-', '-', '₹5,000.00']);
    expect(cells(page, '.print-entry-table tfoot tr')[0][0]).toBe('Total');
    expect(page.querySelector('.print-entry-table tfoot td')?.getAttribute('colspan')).toBe('3');
  });

  it('says so when there are no entries, across every column', () => {
    const page = show(payment({ entries: [] }));
    expect(within(page).getByText('No ledger entries').getAttribute('colspan')).toBe('4');
  });

  it.each([
    [12, 'print-doc-short'],
    [13, 'print-doc-long'],
  ])('%i entries make a %s voucher', (count, className) => {
    const entries = Array.from({ length: count }, (_, i) => entry(`Ledger ${i}`, 100, 0));
    expect(show(journal({ entries })).classList.contains(className)).toBe(true);
  });

  it.each([
    ['DRAFT', 'print-watermark-draft'],
    ['CANCELLED', 'print-watermark-cancelled'],
  ])('marks a %s voucher', (status, className) => {
    expect(show(payment({ status })).querySelector(`.${className}`)?.textContent).toBe(status);
  });

  it('carries no party, bank, terms or buyer blocks, only the seller sign-off and footer', () => {
    const page = show(payment(), { ...defaultInvoicePresentation, showBuyerSignature: true, showDeclaration: true, declaration: 'x' });
    for (const selector of ['.print-bill-to', '.print-bank', '.print-terms', '.print-declaration', '.print-buyer-signature']) {
      expect(page.querySelector(selector)).toBeNull();
    }
    expect(page.querySelector('.print-company')?.textContent).toBe('Shree Ganesh Traders12 Market Road\nPune 411001GSTIN: 27AABCS1234F1Z5State: Maharashtra');
    expect(page.querySelector('.print-seller-signature')?.textContent).toBe('For Shree Ganesh TradersAuthorized Signatory');
    expect(page.querySelector('.print-footer-band')?.textContent).toBe('Thank you');
    expect(page.querySelector('.korva-brand-footer')?.textContent).toBe('Generated by KORVA ERP');
  });

  it('is chosen for the four accounting vouchers only', () => {
    expect(['PAYMENT', 'RECEIPT', 'CONTRA', 'JOURNAL', 'SALES_INVOICE', 'OTHER'].map(printsAsVoucher))
      .toEqual([true, true, true, true, false, false]);
  });
});
