import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { EinvoiceRecord } from '../../api/records';
import { paise } from '../../shell/format';
import { calls, callsOf, handlers, pagedVouchers, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { EInvoice, EINVOICE_NOTE } = await import('./EInvoice');

const record = (id: string, extra: Partial<EinvoiceRecord> = {}): EinvoiceRecord => ({
  id,
  source_voucher_id: `v-${id}`,
  provider: 'MOCK_OFFLINE',
  environment: 'MOCK',
  irn: `TEST-IRN-${id}`,
  ack_no: `ACK-${id}`,
  ack_date: '2024-05-10T10:00:00Z',
  signed_qr_code: null,
  status: 'GENERATED',
  is_test: true,
  cancel_reason: null,
  cancelled_at: null,
  created_at: '2024-05-10T10:00:00Z',
  ...extra,
});

function renderScreen() {
  return render(
    <AppDataProvider>
      <EInvoice />
    </AppDataProvider>,
  );
}

const rowOf = (text: string) => screen.getByText(text).closest('tr') as HTMLElement;

beforeEach(() => {
  resetCore();
  readyInstallation();
  handlers.listEinvoicesPage = () => ({ rows: [], next_cursor: null });
  handlers.listSalesInvoicesPage = pagedVouchers(sales, (v) => v.customer_name);
  handlers.listNotesPage = pagedVouchers(notes);
});

const sales = [
  { id: 'v-2', voucher_number: 'INV/8', voucher_date: '2026-06-11', customer_name: 'Ravi Traders', status: 'DRAFT', taxable_paise: paise(0), gst_paise: paise(0), grand_total_paise: paise(100) },
  { id: 'v-1', voucher_number: 'INV/7', voucher_date: '2026-06-10', customer_name: 'Ravi Traders', status: 'POSTED', taxable_paise: paise(0), gst_paise: paise(0), grand_total_paise: paise(1_180_000) },
];
const notes = [{ id: 'v-a', voucher_type: 'CREDIT_NOTE', voucher_number: 'CN/1', voucher_date: '2026-06-12', status: 'POSTED', total_paise: paise(500) }];

// Chooses a voucher by typing its number and picking it from the list.
async function pick(number: string) {
  const box = screen.getByRole('combobox', { name: 'Sales Invoice / Credit Note' });
  fireEvent.focus(box);
  fireEvent.change(box, { target: { value: number } });
  fireEvent.mouseDown(await screen.findByRole('option', { name: new RegExp(`^${number} ·`) }));
}
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('the e-Invoice screen', () => {
  it('asks for a company when none is open', async () => {
    handlers.getActiveCompany = () => null;
    renderScreen();
    expect(await screen.findByText('Select or create a company first.')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Data Exchange › e-Invoice' })).toBeTruthy();
  });

  it('shows the note and says when there are no records', async () => {
    renderScreen();
    expect(await screen.findByText('No e-Invoices generated yet.')).toBeTruthy();
    expect(screen.getByText(EINVOICE_NOTE)).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Generate (TEST)' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('lists records with their badges, reasons and actions only while generated', async () => {
    handlers.listEinvoicesPage = () => ({
      rows: [record('a', { environment: 'PRODUCTION', is_test: false }), record('b', { status: 'CANCELLED', cancel_reason: 'Duplicate' })],
      next_cursor: null,
    });
    renderScreen();
    const live = within(await screen.findByText('TEST-IRN-a').then(() => rowOf('TEST-IRN-a')));
    expect(live.getByText('PRODUCTION').className).toBe('badge badge-danger');
    expect(live.queryByText('TEST')).toBeNull();
    expect(live.getByRole('button', { name: 'Refresh Status' })).toBeTruthy();
    const cancelled = within(rowOf('TEST-IRN-b'));
    expect(cancelled.getByText('MOCK').className).toBe('badge badge-muted');
    expect(cancelled.getByText('TEST').className).toBe('badge badge-muted');
    expect(cancelled.getByText('Reason: Duplicate')).toBeTruthy();
    expect(cancelled.queryByRole('button')).toBeNull();
  });

  it('names each record\'s voucher by its number and offers only posted sales invoices and credit notes', async () => {
    handlers.listEinvoicesPage = () => ({ rows: [record('a', { source_voucher_id: 'v-a' })], next_cursor: null });
    renderScreen();
    expect(within(await screen.findByText('CN/1').then(() => rowOf('TEST-IRN-a'))).getByText('CN/1')).toBeTruthy();
    fireEvent.focus(screen.getByRole('combobox', { name: 'Sales Invoice / Credit Note' }));
    const offered = screen.getAllByRole('option').map((o) => o.textContent);
    expect(offered).toEqual(['CN/1 · Credit Note · 12-06-2026 · ₹5.00', 'INV/7 · Sales Invoice · 10-06-2026 · Ravi Traders · ₹11,800.00']);
    // Each kind is read a page at a time, posted only; no whole list is asked.
    expect([callsOf('listSalesInvoicesPage'), callsOf('listNotesPage')]).toEqual([
      [['c1', { search: null, status: 'POSTED' }, { cursor: null, limit: 200 }]],
      [['c1', 'CREDIT_NOTE', { search: null, status: 'POSTED' }, { cursor: null, limit: 200 }]],
    ]);
    expect(calls.filter(([name]) => /^list(SalesInvoices|Notes|PurchaseInvoices)$/.test(name))).toEqual([]);
  });

  it('in a book beyond one page, finds a voucher by the number typed through the paged commands', async () => {
    const many = Array.from({ length: 450 }, (_, at) => ({
      id: `s-${at}`, voucher_number: `INV/${String(at).padStart(4, '0')}`, voucher_date: '2026-06-10', customer_name: 'Ravi Traders', status: 'POSTED', taxable_paise: paise(0), gst_paise: paise(0), grand_total_paise: paise(1),
    }));
    handlers.listSalesInvoicesPage = pagedVouchers(many, (v) => v.customer_name);
    renderScreen();
    await vi.waitFor(() => expect(callsOf('listNotesPage')).toHaveLength(1));
    await pick('INV/0420');
    expect(callsOf('listSalesInvoicesPage').at(-1)).toEqual(['c1', { search: 'INV/0420', status: 'POSTED' }, { cursor: null, limit: 50 }]);
    expect(callsOf('listNotesPage').at(-1)).toEqual(['c1', 'CREDIT_NOTE', { search: 'INV/0420', status: 'POSTED' }, { cursor: null, limit: 50 }]);
    expect((screen.getByRole('combobox', { name: 'Sales Invoice / Credit Note' }) as HTMLInputElement).value).toBe('INV/0420');
    expect((screen.getByRole('button', { name: 'Generate (TEST)' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("names a record's voucher beyond the picker's first page by looking it up once", async () => {
    handlers.listEinvoicesPage = () => ({ rows: [record('a', { source_voucher_id: 'old' }), record('b', { source_voucher_id: 'gone' })], next_cursor: null });
    handlers.getSalesInvoice = (_c, id) => {
      if (id !== 'old') throw 'Voucher not found';
      return { id, voucher_number: 'INV/1' };
    };
    handlers.getNote = () => {
      throw 'Voucher not found';
    };
    renderScreen();
    expect(within(await screen.findByText('INV/1').then(() => rowOf('TEST-IRN-a'))).getByText('INV/1')).toBeTruthy();
    expect(within(rowOf('TEST-IRN-b')).getByText('—')).toBeTruthy();
    await act(async () => {});
    expect([callsOf('getSalesInvoice'), callsOf('getNote')]).toEqual([[['c1', 'old'], ['c1', 'gone']], [['c1', 'gone']]]);
  });

  it('starts with the voucher it was opened for', async () => {
    render(
      <AppDataProvider>
        <EInvoice voucherId="v-1" />
      </AppDataProvider>,
    );
    await vi.waitFor(() => expect((screen.getByRole('combobox', { name: 'Sales Invoice / Credit Note' }) as HTMLInputElement).value).toBe('INV/7'));
    expect((screen.getByRole('button', { name: 'Generate (TEST)' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('starts with the voucher it was opened for when that is beyond the first page', async () => {
    const many = Array.from({ length: 450 }, (_, at) => ({
      id: `s-${at}`, voucher_number: `INV/${String(at).padStart(4, '0')}`, voucher_date: '2026-06-10', customer_name: 'Ravi Traders', status: 'POSTED', taxable_paise: paise(0), gst_paise: paise(0), grand_total_paise: paise(1),
    }));
    handlers.listSalesInvoicesPage = pagedVouchers(many, (v) => v.customer_name);
    handlers.getSalesInvoice = (_c, id) => ({ id, voucher_number: many.find((v) => v.id === id)?.voucher_number });
    render(
      <AppDataProvider>
        <EInvoice voucherId="s-420" />
      </AppDataProvider>,
    );
    await vi.waitFor(() => expect((screen.getByRole('combobox', { name: 'Sales Invoice / Credit Note' }) as HTMLInputElement).value).toBe('INV/0420'));
    expect(callsOf('listSalesInvoicesPage').at(-1)).toEqual(['c1', { search: 'INV/0420', status: 'POSTED' }, { cursor: null, limit: 50 }]);
  });

  it('generates for the voucher chosen by number, shows the TEST IRN and reloads', async () => {
    let list: EinvoiceRecord[] = [];
    handlers.generateEinvoice = () => {
      list = [record('n')];
      return list[0];
    };
    handlers.listEinvoicesPage = () => ({ rows: list, next_cursor: null });
    renderScreen();
    await screen.findByText('No e-Invoices generated yet.');
    await pick('INV/7');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Generate (TEST)' })));
    expect(callsOf('generateEinvoice')).toEqual([['c1', 'v-1']]);
    expect(await screen.findByText('TEST IRN: TEST-IRN-n')).toBeTruthy();
    expect((screen.getByRole('combobox', { name: 'Sales Invoice / Credit Note' }) as HTMLInputElement).value).toBe('');
    expect(callsOf('listEinvoicesPage')).toHaveLength(2);
  });

  it('shows a refusal and clears it at the next generation', async () => {
    let refuse = true;
    handlers.generateEinvoice = () => {
      if (refuse) throw 'e-Invoice is not applicable for this voucher: COMPANY_NOT_APPLICABLE';
      return record('n', { is_test: false });
    };
    renderScreen();
    await screen.findByText('No e-Invoices generated yet.');
    await pick('INV/7');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Generate (TEST)' })));
    expect(screen.getByRole('alert').textContent).toBe('e-Invoice is not applicable for this voucher: COMPANY_NOT_APPLICABLE');
    refuse = false;
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Generate (TEST)' })));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('IRN: TEST-IRN-n')).toBeTruthy();
  });

  it('cancels with the trimmed reason and does nothing for a blank or dismissed prompt', async () => {
    handlers.listEinvoicesPage = () => ({ rows: [record('a')], next_cursor: null });
    handlers.cancelEinvoice = () => null;
    const prompt = vi.spyOn(window, 'prompt');
    renderScreen();
    await screen.findByText('TEST-IRN-a');
    for (const answer of [null, '   ']) {
      prompt.mockReturnValueOnce(answer);
      await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' })));
    }
    expect(callsOf('cancelEinvoice')).toEqual([]);
    prompt.mockReturnValueOnce('  Wrong buyer ');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' })));
    expect(prompt).toHaveBeenCalledWith('Cancellation reason (required):');
    expect(callsOf('cancelEinvoice')).toEqual([['c1', 'a', 'Wrong buyer']]);
    expect(callsOf('listEinvoicesPage')).toHaveLength(2);
  });

  it('reads the records a page at a time and starts again from the first page after an action', async () => {
    handlers.listEinvoicesPage = (_company, _filter, page) =>
      page.cursor === null ? { rows: [record('a')], next_cursor: 'after-a' } : { rows: [record('b')], next_cursor: null };
    handlers.refreshEinvoiceStatus = () => record('a');
    renderScreen();
    await screen.findByText('TEST-IRN-a');
    expect(screen.getByText('Showing 1 row')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Load more' })));
    expect(screen.getByText('TEST-IRN-b')).toBeTruthy();
    expect(screen.getByText('Showing 2 rows (all)')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Load more' })).toBeNull();
    await act(async () => fireEvent.click(within(rowOf('TEST-IRN-a')).getByRole('button', { name: 'Refresh Status' })));
    expect(callsOf('listEinvoicesPage')).toEqual([
      ['c1', {}, { cursor: null, limit: 50 }],
      ['c1', {}, { cursor: 'after-a', limit: 50 }],
      ['c1', {}, { cursor: null, limit: 50 }],
    ]);
    expect(screen.queryByText('TEST-IRN-b')).toBeNull();
  });

  it('refreshes a record and reloads; a refusal shows its text', async () => {
    handlers.listEinvoicesPage = () => ({ rows: [record('a')], next_cursor: null });
    handlers.refreshEinvoiceStatus = () => {
      throw 'e-Invoice record not found';
    };
    renderScreen();
    await screen.findByText('TEST-IRN-a');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Refresh Status' })));
    expect(callsOf('refreshEinvoiceStatus')).toEqual([['c1', 'a']]);
    expect(screen.getByRole('alert').textContent).toBe('e-Invoice record not found');
  });
});
