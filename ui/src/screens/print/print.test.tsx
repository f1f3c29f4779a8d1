// The print centre and the two print settings screens against a fake core:
// what they open with, what they remember, what they send and what they say.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { callsOf, handlers, readyInstallation, resetCore } from '../../test/fakeCore';
import { journal, salesInvoice } from '../../print/fixtures';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));

const { PrintCenter } = await import('./PrintCenter');
const { PrintTemplateScreen } = await import('./PrintTemplateScreen');
const { PrintPdfSettings } = await import('./PrintPdfSettings');
const { imageFileProblem } = await import('./ImageSlotPicker');
const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { SessionProvider } = await import('../../shell/contexts/SessionContext');
const { printPreferencesKey, readPrintPreferences, savePrintPreferences, defaultPrintPreferences } = await import('../../print/preferences');

function Providers({ children }: { children: ReactNode }) {
  return (
    <SessionProvider>
      <AppDataProvider>{children}</AppDataProvider>
    </SessionProvider>
  );
}

beforeEach(() => {
  resetCore();
  readyInstallation();
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const shown = () => waitFor(() => expect(document.querySelector<HTMLElement>('.print-sheet')).not.toBeNull());
const checkbox = (name: string) => screen.getByRole('checkbox', { name }) as HTMLInputElement;
const select = (name: string) => screen.getByRole('combobox', { name }) as HTMLSelectElement;

describe('PrintCenter', () => {
  const open = (props: Partial<Parameters<typeof PrintCenter>[0]> = {}, onBack = vi.fn()) =>
    render(<PrintCenter companyId="c1" documentType="SALES_INVOICE" voucherId="v1" onBack={onBack} {...props} />);

  it('opens a company without preferences on the defaults and remembers them', async () => {
    handlers.getPrintableDocument = () => salesInvoice() as never;
    open();
    await shown();
    expect(callsOf('getPrintableDocument')).toEqual([['c1', 'v1', null]]);
    expect(screen.getByRole('radio', { checked: true }).textContent).toContain('Classic Business');
    expect(select('Paper Size').value).toBe('A4');
    expect(select('Orientation').value).toBe('portrait');
    const checked = ['Bank Details', 'Terms & Conditions', 'Narration', 'Seller Stamp', 'Authorized Signature', 'Shipping Details', 'Order Details'];
    for (const name of checked) expect(checkbox(name).checked, name).toBe(true);
    for (const name of ['Declaration', 'Buyer Signature']) expect(checkbox(name).checked, name).toBe(false);
    expect(JSON.parse(localStorage.getItem(printPreferencesKey('c1'))!)).toEqual(defaultPrintPreferences());
  });

  it('sizes the preview by paper and orientation and keeps the choices', async () => {
    handlers.getPrintableDocument = () => salesInvoice() as never;
    open();
    await shown();
    fireEvent.change(select('Paper Size'), { target: { value: 'LEGAL' } });
    fireEvent.change(select('Orientation'), { target: { value: 'landscape' } });
    fireEvent.click(screen.getByRole('radio', { name: /Modern Corporate/ }));
    fireEvent.click(checkbox('Bank Details'));
    fireEvent.click(checkbox('Buyer Signature'));
    const sheet = document.querySelector<HTMLElement>('.print-sheet')!;
    expect(sheet.className).toContain('doc-legal-landscape');
    expect([sheet.style.width, sheet.style.minHeight]).toEqual(['356mm', '216mm']);
    const stored = readPrintPreferences('c1');
    expect(stored.templates.SALES_INVOICE).toBe('sales-invoice__modern-corporate');
    expect([stored.paperSize, stored.orientation, stored.hideBank, stored.invoice.showBuyerSignature]).toEqual(['LEGAL', 'landscape', true, true]);
    cleanup();
    open();
    await shown();
    expect(screen.getByRole('radio', { checked: true }).textContent).toContain('Modern Corporate');
    expect(select('Paper Size').value).toBe('LEGAL');
  });

  it('draws an unknown stored template as the first of its type and keeps other types apart', async () => {
    const prefs = defaultPrintPreferences();
    localStorage.setItem(printPreferencesKey('c1'), JSON.stringify({ ...prefs, templates: { ...prefs.templates, OTHER: 'other__no-such' } }));
    handlers.getPrintableDocument = () => salesInvoice({ voucher_type: 'PURCHASE', document_type: 'PURCHASE_INVOICE' }) as never;
    open({ documentType: 'OTHER' });
    await shown();
    expect(screen.getByRole('radio', { checked: true }).textContent).toContain('Classic Business');
    fireEvent.click(screen.getByRole('radio', { name: /GST Professional/ }));
    const stored = readPrintPreferences('c1');
    expect(stored.templates.OTHER).toBe('other__gst-professional');
    expect(stored.templates.SALES_INVOICE).toBe('sales-invoice__classic-business');
  });

  it('shows a payment in the voucher view and fetches quotations by their own command', async () => {
    handlers.getPrintableDocument = () => journal({ voucher_type: 'PAYMENT', document_type: 'PAYMENT', document_title: 'PAYMENT VOUCHER' }) as never;
    open({ documentType: 'PAYMENT' });
    await shown();
    expect(document.querySelector('.print-sheet .print-voucher, .print-sheet [class*="voucher"]')).not.toBeNull();
    cleanup();
    handlers.getQuotationPrintableDocument = () => salesInvoice({ document_type: 'QUOTATION', voucher_type: 'QUOTATION' }) as never;
    open({ documentType: 'QUOTATION', voucherId: undefined, documentId: 'q1' });
    await shown();
    expect(callsOf('getQuotationPrintableDocument')).toEqual([['c1', 'q1']]);
  });

  it('offers Retry when the document does not load, and keeps Print and Save PDF off', async () => {
    let fail = true;
    handlers.getPrintableDocument = () => {
      if (fail) throw 'You do not have access to this company.';
      return salesInvoice() as never;
    };
    open();
    expect(await screen.findByText('Unable to load this document.')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Print' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Save PDF' }) as HTMLButtonElement).disabled).toBe(true);
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await shown();
  });

  it('saves the PDF the core draws and says where, or offers to try again', async () => {
    handlers.getPrintableDocument = () => salesInvoice() as never;
    handlers.getPrintableDocumentPdf = () => btoa('%PDF-1.5 from the core');
    const answers: unknown[] = ['/home/asha/Downloads/Invoice_INV-24-25-0007_OmStores.pdf', null];
    handlers.saveFileAs = () => {
      const next = answers.shift();
      if (next === undefined) throw 'Something went wrong reading or saving a file. Please try again.';
      return next as string;
    };
    open();
    await shown();
    fireEvent.click(screen.getByRole('button', { name: 'Save PDF' }));
    expect((await screen.findByRole('status')).textContent).toBe('PDF saved to /home/asha/Downloads/Invoice_INV-24-25-0007_OmStores.pdf');
    const [name, filter, extensions, base64] = callsOf('saveFileAs')[0] as [string, string, string[], string];
    expect([name, filter, extensions]).toEqual(['Invoice_INV-24-25-0007_OmStores.pdf', 'PDF Document', ['pdf']]);
    expect(atob(base64)).toBe('%PDF-1.5 from the core');
    const [pdfCall] = callsOf('getPrintableDocumentPdf') as [string, string, string, null, null, Record<string, unknown>][];
    expect(pdfCall.slice(0, 5)).toEqual(['c1', 'SALES_INVOICE', 'v1', null, null]);
    expect(pdfCall[5]).toMatchObject({ paper_size: 'A4', orientation: 'portrait', accent: '#282828', serif: true, hide_bank: false });

    fireEvent.click(screen.getByRole('button', { name: 'Save PDF' }));
    await waitFor(() => expect(callsOf('saveFileAs')).toHaveLength(2));
    await waitFor(() => expect(screen.queryByRole('status')).toBeNull());
    expect(screen.queryByRole('alert')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Save PDF' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Unable to save the file. Please try again.');
    fireEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    await waitFor(() => expect(callsOf('saveFileAs')).toHaveLength(4));

    // The core refusing to draw it saves nothing.
    handlers.getPrintableDocumentPdf = () => { throw 'Unknown paper size: A3'; };
    fireEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Unable to generate PDF.');
    expect(callsOf('saveFileAs')).toHaveLength(4);
  });

  it('leaves on Escape', async () => {
    handlers.getPrintableDocument = () => salesInvoice() as never;
    const onBack = vi.fn();
    open({}, onBack);
    await shown();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onBack).toHaveBeenCalledTimes(1);
  });
});

const storedSettings = {
  bank_name: 'State Bank of India',
  bank_account_number: '00112233',
  bank_ifsc: 'SBIN0000001',
  bank_branch: null,
  show_bank_details: true,
  terms_and_conditions: null,
  footer_note: 'Thank you',
};

describe('PrintTemplateScreen', () => {
  const field = (name: string) => screen.getByRole('textbox', { name }) as HTMLInputElement;

  it('loads, sends an emptied field as null, and saves the preferences too', async () => {
    handlers.getPrintTemplateSettings = () => storedSettings;
    handlers.setPrintTemplateSettings = (_, input) => ({ ...input });
    render(<PrintTemplateScreen />, { wrapper: Providers });
    await waitFor(() => expect(field('Bank Name').value).toBe('State Bank of India'));
    fireEvent.change(field('Bank Name'), { target: { value: '  ' } });
    fireEvent.change(field('Jurisdiction City'), { target: { value: 'Pune' } });
    fireEvent.change(select('Quotation Template'), { target: { value: 'quotation__letterhead-formal' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect((await screen.findByRole('status')).textContent).toBe('Saved.');
    expect(callsOf('setPrintTemplateSettings')).toEqual([['c1', { ...storedSettings, bank_name: null }]]);
    const prefs = readPrintPreferences('c1');
    expect([prefs.invoice.jurisdictionCity, prefs.templates.QUOTATION]).toEqual(['Pune', 'quotation__letterhead-formal']);
  });

  it('shows the refusal and keeps the preferences unwritten', async () => {
    handlers.getPrintTemplateSettings = () => storedSettings;
    handlers.setPrintTemplateSettings = () => {
      throw 'You do not have permission to edit company settings.';
    };
    render(<PrintTemplateScreen />, { wrapper: Providers });
    await waitFor(() => expect(field('Bank Name').value).toBe('State Bank of India'));
    fireEvent.change(field('Footer Text'), { target: { value: 'Visit again' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect((await screen.findByRole('alert')).textContent).toBe('You do not have permission to edit company settings.');
    expect(localStorage.getItem(printPreferencesKey('c1'))).toBeNull();
  });

  it('says so when this computer cannot keep the preferences', async () => {
    handlers.getPrintTemplateSettings = () => storedSettings;
    handlers.setPrintTemplateSettings = (_, input) => ({ ...input });
    render(<PrintTemplateScreen />, { wrapper: Providers });
    await waitFor(() => expect(field('Bank Name').value).toBe('State Bank of India'));
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Unable to save the print preferences on this computer.');
    expect(screen.queryByText('Saved.')).toBeNull();
  });

  it('refuses images of the wrong kind or too large', async () => {
    expect(imageFileProblem({ type: 'image/png', size: 750_000 })).toBeNull();
    expect(imageFileProblem({ type: 'image/png', size: 750_001 })).toBe('Image must be 750 KB or smaller.');
    expect(imageFileProblem({ type: 'image/gif', size: 10 })).toBe('Use PNG, JPEG, or WebP.');
    handlers.getPrintTemplateSettings = () => storedSettings;
    render(<PrintTemplateScreen />, { wrapper: Providers });
    const input = (await screen.findByLabelText('Company Stamp / Seal file')) as HTMLInputElement;
    fireEvent.change(input, { target: { files: [new File(['GIF89a'], 'stamp.gif', { type: 'image/gif' })] } });
    expect((await screen.findByRole('alert')).textContent).toBe('Use PNG, JPEG, or WebP.');
    fireEvent.change(input, { target: { files: [new File([new Uint8Array([1, 2, 3])], 'stamp.png', { type: 'image/png' })] } });
    const preview = (await screen.findByRole('img', { name: 'Company Stamp / Seal' })) as HTMLImageElement;
    expect(preview.src).toBe('data:image/png;base64,AQID');
  });
});

describe('PrintPdfSettings', () => {
  it('writes the defaults only on Save', async () => {
    render(<PrintPdfSettings onNavigate={vi.fn()} />, { wrapper: Providers });
    await screen.findByRole('combobox', { name: 'Default Paper' });
    const card = screen.getByRole('heading', { name: 'Print & PDF' }).closest('section')!;
    fireEvent.change(within(card).getByRole('combobox', { name: 'Default Paper' }), { target: { value: 'A5' } });
    fireEvent.click(within(card).getByRole('checkbox', { name: 'Show Narration by default' }));
    expect(localStorage.getItem(printPreferencesKey('c1'))).toBeNull();
    fireEvent.click(within(card).getByRole('button', { name: 'Save' }));
    expect(within(card).getByRole('status').textContent).toBe('Saved successfully.');
    const prefs = readPrintPreferences('c1');
    expect([prefs.paperSize, prefs.hideNarration, prefs.hideBank]).toEqual(['A5', true, false]);
    savePrintPreferences('c1', { ...prefs, paperSize: 'A4' });
  });
});

describe('printCenterEntry', () => {
  it('opens the print centre and comes back to the caller', async () => {
    const { printCenterEntry } = await import('./printCenterEntry');
    expect(printCenterEntry({ voucherId: 'v9', documentType: 'PAYMENT' }, 'payment')).toEqual({
      id: 'print-center', title: 'Print Center', category: 'Cash & Bank', tab: 'print-center', sidebarHidden: true,
      params: { voucherId: 'v9', documentType: 'PAYMENT', returnTo: 'payment' },
    });
  });
});
