import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Item, Ledger } from '../../../api/records';
import { paise } from '../../../shell/format';
import { callsOf, deferred, handlers, readyInstallation, resetCore, unhandled } from '../../../test/fakeCore';

vi.mock('../../../api/commandApi.gen', async () => ({ commandApi: (await import('../../../test/fakeCore')).fakeApi }));
vi.mock('../../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));
const posted: Array<{ key: string; input: unknown; override?: string | null }> = [];
let postAnswers: Array<() => Promise<unknown>> = [];
// The local data source, or a team client's when a test sets `teamLists`,
// with its post recorded and answered by the test.
let teamLists: Record<string, unknown> | null = null;
vi.mock('../dataSource', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../dataSource')>();
  return {
    ...actual,
    createVoucherDataSource: async () => {
      const source = {
        ...actual.localVoucherDataSource,
        ...teamLists,
        postSales: (_: string, input: unknown, key: string, override: string | null) => {
          posted.push({ key, input, override });
          return postAnswers.shift()!();
        },
      };
      return teamLists ? Object.assign(Object.create(actual.TeamVoucherDataSource.prototype), source) : source;
    },
  };
});

const { AppDataProvider } = await import('../../../shell/contexts/AppDataContext');
const { PermissionsProvider } = await import('../../../shell/contexts/PermissionsContext');
const { SessionProvider } = await import('../../../shell/contexts/SessionContext');
const { VoucherEntryProvider, VoucherWorkspaceProvider } = await import('../../../shell/contexts/VoucherContexts');
const { SalesInvoiceScreen } = await import('./SalesInvoiceScreen');

const customer = (id: string, name: string) => ({ id, name, party_type: 'CUSTOMER', status: 'ACTIVE', state: 'Goa' }) as Ledger;
const widget = { id: 'w', name: 'Widget', status: 'ACTIVE', gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1800, unit_code: 'NOS' } as Item;

function renderScreen() {
  return render(
    <SessionProvider>
      <AppDataProvider>
        <PermissionsProvider>
          <VoucherEntryProvider>
            <VoucherWorkspaceProvider>
              <SalesInvoiceScreen />
            </VoucherWorkspaceProvider>
          </VoucherEntryProvider>
        </PermissionsProvider>
      </AppDataProvider>
    </SessionProvider>,
  );
}

function choose(label: string, text: string) {
  const box = screen.getByRole('combobox', { name: label });
  fireEvent.focus(box);
  fireEvent.change(box, { target: { value: text } });
  fireEvent.keyDown(box, { key: 'Enter' });
}

const rate = () => (screen.getByLabelText('Rate 1') as HTMLInputElement).value;

beforeEach(() => {
  resetCore();
  readyInstallation();
  posted.length = 0;
  teamLists = null;
  handlers.getMyCompanyRolePermissions = () => ['VIEW', 'EDIT', 'CANCEL'].map((action) => ({ module: 'SALES', action }));
  handlers.listPartiesPage = () => ({ rows: [customer('a', 'Asha Stores'), customer('b', 'Bala Mart')], next_cursor: null });
  handlers.listItemsPage = () => ({ rows: [widget], next_cursor: null });
  handlers.listLedgersPage = () => ({ rows: [], next_cursor: null });
  handlers.peekNextVoucherNumber = () => 'SAL/24-25/00001';
  handlers.getAvailableAdvance = () => 0;
  handlers.listSalesInvoicesPage = () => ({ rows: [], next_cursor: null });
});
afterEach(cleanup);

async function opened() {
  renderScreen();
  await waitFor(() => expect(callsOf('listItemsPage').length).toBe(1));
  await screen.findByDisplayValue('SAL/24-25/00001');
}

describe('the sales invoice screen', () => {
  it('drops a price answer that a newer customer has overtaken', async () => {
    const forAsha = deferred<number | null>();
    handlers.resolveCustomerItemPrice = (_, customerId) => (customerId === 'a' ? forAsha.promise : 20000);
    await opened();
    choose('Item 1', 'wid');
    choose('Customer', 'asha');
    choose('Customer', 'bala');
    await waitFor(() => expect(rate()).toBe('200.00'));
    await act(async () => forAsha.resolve(10000));
    expect(rate()).toBe('200.00');
    screen.getByText(/rate from price list/);
    // A typed rate is the user's: a later customer change leaves it.
    fireEvent.change(screen.getByLabelText('Rate 1'), { target: { value: '150' } });
    choose('Customer', 'asha');
    await act(async () => undefined);
    expect(rate()).toBe('150');
  });

  it('refuses an invoice with every error beside its field at once, the focus on the first one', async () => {
    handlers.resolveCustomerItemPrice = () => null;
    await opened();
    choose('Item 1', 'wid');
    fireEvent.change(screen.getByLabelText('Quantity 1'), { target: { value: 'two' } });
    fireEvent.change(screen.getByLabelText('Rate 1'), { target: { value: '1,2,3' } });
    fireEvent.keyDown(screen.getByLabelText('Rate 1'), { key: 'Enter', ctrlKey: true });
    await screen.findByText('Select a customer.');
    screen.getByText('Item 1 requires a valid quantity.');
    screen.getByText('Item 1 rate must be a valid amount, e.g. 1,25,000 or 1250.50');
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole('combobox', { name: 'Customer' })));
    expect(posted).toEqual([]);
    // A corrected field loses its error; the others keep theirs.
    fireEvent.change(screen.getByLabelText('Rate 1'), { target: { value: '1,25,000' } });
    expect(screen.queryByText('Item 1 rate must be a valid amount, e.g. 1,25,000 or 1250.50')).toBeNull();
    screen.getByText('Item 1 requires a valid quantity.');
  });

  it('keeps the idempotency key for the same invoice after a failed post, and draws a new one for a changed invoice and after a success', async () => {
    handlers.resolveCustomerItemPrice = () => null;
    postAnswers = [
      () => Promise.reject('Insufficient stock for Widget'),
      () => Promise.reject('Server connection is required to post this voucher.'),
      () => Promise.resolve({ voucher_number: 'SAL/24-25/00001', status: 'POSTED' }),
    ];
    await opened();
    choose('Customer', 'asha');
    choose('Item 1', 'wid');
    fireEvent.change(screen.getByLabelText('Rate 1'), { target: { value: '100' } });
    const post = () => fireEvent.keyDown(screen.getByLabelText('Rate 1'), { key: 'Enter', ctrlKey: true });
    post();
    await screen.findByText('Insufficient stock for Widget');
    // Everything typed stays after a refusal.
    expect(rate()).toBe('100');
    post();
    await screen.findByText('Server connection is required to post this voucher.');
    // A corrected invoice is another request: a server that booked the first
    // must not answer it with that one.
    fireEvent.change(screen.getByLabelText('Rate 1'), { target: { value: '90' } });
    post();
    await screen.findByText('Sales Invoice SAL/24-25/00001 saved');
    const [first, retry, corrected] = posted.map((p) => p.key);
    expect([first === retry, retry === corrected, (screen.getByRole('combobox', { name: 'Customer' }) as HTMLInputElement).value]).toEqual([true, false, '']);
    expect(posted[2].input).toMatchObject({ customer_ledger_id: 'a', place_of_supply: 'Goa', status: 'POSTED', lines: [{ item_id: 'w', quantity_scaled: 1000, rate_paise: 9000 }] });
  });

  it('in Team Mode lists from the source, asks no number preview, and shows a recovered post without totals', async () => {
    handlers.resolveCustomerItemPrice = () => null;
    teamLists = {
      mode: 'TEAM',
      listLedgers: async (_: string, filter: { party_type?: string }) => (filter.party_type === 'CUSTOMER' ? [customer('s1', 'Server Stores')] : []),
      listItems: async () => [widget],
      listSales: async () => [],
    };
    postAnswers = [() => Promise.resolve({ status: 'SAVED', voucher_id: 'v9', voucher_number: 'SAL/24-25/00042', version: 1, recovered_after_unknown: true })];
    let listed = false;
    teamLists.listItems = async () => {
      listed = true;
      return [widget];
    };
    renderScreen();
    await waitFor(() => expect(listed).toBe(true));
    await act(async () => undefined);
    choose('Customer', 'server');
    choose('Item 1', 'wid');
    fireEvent.change(screen.getByLabelText('Rate 1'), { target: { value: '100' } });
    fireEvent.click(screen.getByRole('button', { name: 'Post (stay on this voucher)' }));
    expect(await screen.findByText(/Totals recovered after connection was interrupted — reopen the voucher to view amounts\./)).toBeTruthy();
    screen.getByText('SAL/24-25/00042');
    expect(posted[0].input).toMatchObject({ customer_ledger_id: 's1' });
    expect([callsOf('peekNextVoucherNumber'), callsOf('listPartiesPage'), callsOf('listItemsPage'), callsOf('listSalesInvoicesPage')]).toEqual([[], [], [], []]);
  });

  // The workstation that hosts the server is not a team client: its books
  // are local (dataSource.test.ts), and it reads the advance as any local
  // installation does.
  it('in Team Mode a team client leaves the advance to the server', async () => {
    handlers.resolveCustomerItemPrice = () => null;
    handlers.getAvailableAdvance = () => {
      throw 'Something went wrong while accessing your data. Please try again.';
    };
    let listed = false;
    teamLists = {
      mode: 'TEAM',
      listLedgers: async (_: string, filter: { party_type?: string }) => (filter.party_type === 'CUSTOMER' ? [customer('s1', 'Server Stores')] : []),
      listItems: async () => {
        listed = true;
        return [widget];
      },
      listSales: async () => [],
    };
    postAnswers = [() => Promise.resolve({ voucher_number: 'SAL/24-25/00042', status: 'POSTED' })];
    renderScreen();
    await waitFor(() => expect(listed).toBe(true));
    await act(async () => undefined);
    choose('Customer', 'server');
    await screen.findByText('Balance Due: ₹0.00');
    await act(async () => undefined);
    expect(callsOf('getAvailableAdvance')).toEqual([]);
    expect(screen.queryByText(/Available advance could not be read/)).toBeNull();
    // The typed advance goes to the server, which judges it.
    choose('Item 1', 'wid');
    fireEvent.change(screen.getByLabelText('Rate 1'), { target: { value: '100' } });
    fireEvent.change(screen.getByLabelText('Advance Applied'), { target: { value: '10' } });
    fireEvent.click(screen.getByRole('button', { name: 'Post (stay on this voucher)' }));
    await waitFor(() => expect(posted).toHaveLength(1));
    expect(posted[0].input).toMatchObject({ customer_ledger_id: 's1', advance_applied_paise: paise(1000) });
  });

  it('lets an edit apply up to the available advance plus what the invoice already applied', async () => {
    handlers.listSalesInvoicesPage = () => ({ rows: [{ id: 'v1', voucher_number: 'SAL/24-25/00007', voucher_date: '2024-06-01', customer_name: 'Asha Stores', status: 'POSTED', taxable_paise: paise(100000), gst_paise: paise(18000), grand_total_paise: paise(118000) }], next_cursor: null });
    handlers.getSalesInvoice = () => ({
      id: 'v1',
      voucher_number: 'SAL/24-25/00007',
      voucher_date: '2024-06-01',
      financial_year_id: 'fy-2024-04-01',
      status: 'POSTED',
      place_of_supply: 'Goa',
      reference_number: null,
      narration: null,
      entries: [{ id: 'e1', ledger_id: 'a', ledger_name: 'Asha Stores', debit_paise: paise(118000), credit_paise: paise(0), description: null, line_order: 0, cost_centre_id: null }],
      inventory_lines: [{ item_id: 'w', quantity_scaled: 1000, rate_paise: paise(100000), discount_paise: paise(0), rate_is_inclusive: false, id: 'l1', amount_paise: paise(100000), line_order: 0, godown_id: 'g', batch_id: null }],
    });
    handlers.getVoucherFreightCharge = () => null;
    handlers.getSalesInvoiceAdvanceApplied = () => 10000;
    handlers.getAvailableAdvance = () => 5000;
    handlers.updateSalesInvoice = () => ({
      voucher_number: 'SAL/24-25/00007',
      status: 'POSTED',
      taxable_paise: paise(100000),
      cgst_paise: paise(9000),
      sgst_paise: paise(9000),
      igst_paise: paise(0),
      grand_total_paise: paise(118000),
    });
    await opened();
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(await screen.findByRole('button', { name: 'Edit' }));
    await screen.findByText('Editing Posted Voucher — SAL/24-25/00007');
    const advance = screen.getByLabelText('Advance Applied') as HTMLInputElement;
    expect(advance.value).toBe('100.00');
    await screen.findByText('Available: ₹50.00');
    // Escape on an edit asks, offering to keep it; Cancel would leave at once.
    fireEvent.keyDown(window, { key: 'Escape' });
    const ask = screen.getByRole('alertdialog', { name: 'Discard changes?' });
    expect([...ask.querySelectorAll('button')].map((b) => b.textContent)).toEqual(['Continue Editing', 'Save Draft & Close', 'Discard Changes']);
    fireEvent.click(screen.getByRole('button', { name: 'Continue Editing' }));
    fireEvent.change(advance, { target: { value: '150.01' } });
    fireEvent.click(screen.getByRole('button', { name: 'Update / Save Changes' }));
    await screen.findByText("Advance Applied cannot exceed this customer's available advance.");
    fireEvent.change(advance, { target: { value: '150' } });
    fireEvent.click(screen.getByRole('button', { name: 'Update / Save Changes' }));
    await screen.findByText('Sales Invoice SAL/24-25/00007 updated');
    expect(callsOf('updateSalesInvoice')).toMatchObject([['c1', 'v1', { advance_applied_paise: paise(15000), financial_year_id: 'fy-2024-04-01', status: 'POSTED' }]]);
  });

  it('shows why the advance is unknown when it cannot be read, and refuses any advance then', async () => {
    delete handlers.getAvailableAdvance;
    handlers.resolveCustomerItemPrice = () => null;
    await opened();
    choose('Customer', 'asha');
    await screen.findByText(`Available advance could not be read: ${unhandled('getAvailableAdvance')}`);
    choose('Item 1', 'wid');
    fireEvent.change(screen.getByLabelText('Rate 1'), { target: { value: '100' } });
    fireEvent.change(screen.getByLabelText('Advance Applied'), { target: { value: '10' } });
    fireEvent.keyDown(screen.getByLabelText('Rate 1'), { key: 'Enter', ctrlKey: true });
    await screen.findByText("Advance Applied cannot exceed this customer's available advance.");
    expect(posted).toEqual([]);
  });
});
