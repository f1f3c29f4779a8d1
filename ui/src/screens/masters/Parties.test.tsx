import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Ledger } from '../../api/records';
import { paise } from '../../shell/format';
import { callsOf, handlers, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { Parties, partyFilter } = await import('./Parties');

function ledger(id: string, name: string, party_type: string, over: Partial<Ledger> = {}): Ledger {
  return {
    id,
    company_id: 'c1',
    name,
    group_id: 'g',
    group_name: 'Sundry Debtors',
    party_type,
    opening_balance_paise: paise(0),
    opening_balance_type: 'DEBIT',
    gst_registered: false,
    gstin: null,
    pan: null,
    address: null,
    city: null,
    state: null,
    pincode: null,
    shipping_address: null,
    phone: null,
    email: null,
    credit_days: null,
    credit_limit_paise: null,
    tds_applicable: false,
    tcs_applicable: false,
    status: 'ACTIVE',
    is_system: false,
    default_price_list_id: null,
    whatsapp_notifications_enabled: true,
    email_notifications_enabled: true,
    payment_reminder_enabled: true,
    created_at: '',
    updated_at: '',
    ...over,
  };
}

const byType: Record<string, Ledger[]> = {
  CUSTOMER: [ledger('c', 'Zed Mart', 'CUSTOMER', { gstin: '27AAACA1234A1Z5', gst_registered: true })],
  SUPPLIER: [ledger('s', 'Alpha Mills', 'SUPPLIER', { phone: '98200 11111' })],
  BOTH: [ledger('b', 'Mehta Stores', 'BOTH'), ledger('x', 'Old Co', 'BOTH', { status: 'INACTIVE' })],
};

function renderScreen() {
  return render(
    <AppDataProvider>
      <Parties onNavigate={() => {}} />
    </AppDataProvider>,
  );
}

const names = () =>
  screen
    .getAllByRole('row')
    .slice(1)
    .map((r) => within(r).getAllByRole('cell')[0].textContent);

beforeEach(() => {
  resetCore();
  readyInstallation();
  // The core's answer for the active parties by name, one page.
  handlers.listPartiesPage = () => ({ rows: [...byType.SUPPLIER, byType.BOTH[0], ...byType.CUSTOMER], next_cursor: null });
  // Mehta Stores owes 125.50 on its two sides together; the others nothing.
  handlers.getPartyOutstanding = (_, __, ids) => (ids.includes('b') ? [{ party_ledger_id: 'b', outstanding_paise: paise(12550) }] : []);
  handlers.listPriceLists = () => [];
});
afterEach(cleanup);

describe('the parties screen', () => {
  it('lists the parties as the core orders them, with the outstanding of those parties alone', async () => {
    renderScreen();
    await screen.findByText('Mehta Stores');
    expect(names()).toEqual(['Alpha Mills', 'Mehta Stores', 'Zed Mart']);
    expect(callsOf('listPartiesPage').map(([, f, p]) => [f, p])).toEqual([
      [{ search: null, kind: null, gst_registered: null, status: 'ACTIVE' }, { cursor: null, limit: 50 }],
    ]);
    await screen.findByText('₹125.50');
    const mehta = within(screen.getByRole('cell', { name: 'Mehta Stores' }).closest('tr')!).getAllByRole('cell');
    expect(mehta[5].textContent).toBe('₹125.50');
    const zed = within(screen.getByRole('cell', { name: 'Zed Mart' }).closest('tr')!).getAllByRole('cell');
    expect(zed.slice(1, 6).map((c) => c.textContent)).toEqual(['CUSTOMER', '27AAACA1234A1Z5', '-', '-', '₹0.00']);
    expect(callsOf('getPartyOutstanding')).toEqual([['c1', expect.stringMatching(/^\d{4}-\d{2}-\d{2}$/), ['s', 'b', 'c']]]);
    expect(callsOf('getReceivables')).toEqual([]);
    expect(callsOf('getPayables')).toEqual([]);
  });

  it('shows "-" while a party\'s outstanding cannot be read', async () => {
    handlers.getPartyOutstanding = () => Promise.reject('refused');
    renderScreen();
    await screen.findByText('Mehta Stores');
    await act(async () => {});
    const mehta = within(screen.getByRole('cell', { name: 'Mehta Stores' }).closest('tr')!).getAllByRole('cell');
    expect(mehta[5].textContent).toBe('-');
  });

  it.each<[string, Parameters<typeof partyFilter>, ReturnType<typeof partyFilter>]>([
    ['the active parties', ['ALL', 'ALL', false, ''], { search: null, kind: null, gst_registered: null, status: 'ACTIVE' }],
    ['customers and both', ['CUSTOMERS', 'ALL', false, ''], { search: null, kind: 'CUSTOMERS', gst_registered: null, status: 'ACTIVE' }],
    ['suppliers and both', ['SUPPLIERS', 'ALL', true, ''], { search: null, kind: 'SUPPLIERS', gst_registered: null, status: null }],
    ['the registered', ['ALL', 'REGISTERED', false, ''], { search: null, kind: null, gst_registered: true, status: 'ACTIVE' }],
    ['the unregistered, searched', ['ALL', 'UNREGISTERED', false, ' 27aaa '], { search: ' 27aaa ', kind: null, gst_registered: false, status: 'ACTIVE' }],
    ['no search for blanks', ['ALL', 'ALL', true, '  '], { search: null, kind: null, gst_registered: null, status: null }],
  ])('asks the core for %s', (_, controls, expected) => {
    expect(partyFilter(...controls)).toEqual(expected);
  });

  it('asks for the outstanding of at most 200 parties at once', async () => {
    const many = Array.from({ length: 250 }, (_, i) => ledger(`p${i}`, `Party ${String(i).padStart(3, '0')}`, 'CUSTOMER'));
    handlers.listPartiesPage = () => ({ rows: many, next_cursor: null });
    renderScreen();
    await screen.findByText('Party 249');
    await act(async () => {});
    const asked = callsOf('getPartyOutstanding').map(([, , ids]) => ids as string[]);
    expect(asked.map((ids) => ids.length)).toEqual([200, 50]);
    expect(asked.flat()).toEqual(many.map((p) => p.id));
  });

  it('reads the next page on Load more and asks afresh when a filter changes', async () => {
    handlers.listPartiesPage = (_, filter, page) =>
      filter.kind === 'SUPPLIERS'
        ? { rows: [byType.SUPPLIER[0]], next_cursor: null }
        : page.cursor === null
          ? { rows: [byType.SUPPLIER[0]], next_cursor: 'after-alpha' }
          : { rows: [byType.BOTH[0]], next_cursor: null };
    renderScreen();
    await screen.findByText('Alpha Mills');
    fireEvent.click(screen.getByRole('button', { name: 'Load more' }));
    await screen.findByText('Mehta Stores');
    expect(names()).toEqual(['Alpha Mills', 'Mehta Stores']);
    expect(callsOf('listPartiesPage').map(([, , p]) => p)).toEqual([{ cursor: null, limit: 50 }, { cursor: 'after-alpha', limit: 50 }]);
    // Each page's parties are asked for once, as the page arrives.
    await screen.findByText('₹125.50');
    expect(callsOf('getPartyOutstanding').map(([, , ids]) => ids)).toEqual([['s'], ['b']]);
    fireEvent.click(screen.getByRole('tab', { name: 'Suppliers' }));
    await act(async () => {});
    expect(names()).toEqual(['Alpha Mills']);
    expect(screen.queryByRole('button', { name: 'Load more' })).toBeNull();
    expect(callsOf('getPartyOutstanding')).toHaveLength(2);
  });

  it('adds a customer under Sundry Debtors, then sets its price list', async () => {
    handlers.listAccountGroups = () => [
      { id: 'g-cred', name: 'Sundry Creditors', nature: 'LIABILITY', parent_id: null, is_system: true },
      { id: 'g-debt', name: 'Sundry Debtors', nature: 'ASSET', parent_id: null, is_system: true },
    ];
    handlers.createLedger = (_, input) => ledger('n', input.name, 'CUSTOMER');
    handlers.setCustomerDefaultPriceList = () => null;
    renderScreen();
    await screen.findByText('Mehta Stores');
    fireEvent.click(screen.getByRole('button', { name: '+ Add Customer' }));
    fireEvent.change(screen.getByLabelText('Customer Name *'), { target: { value: ' New Co ' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(callsOf('createLedger')).toEqual([['c1', expect.objectContaining({ name: 'New Co', group_id: 'g-debt', party_type: 'CUSTOMER', opening_balance_paise: 0 })]]);
    expect(callsOf('setCustomerDefaultPriceList')).toEqual([['c1', 'n', null]]);
    expect(await screen.findByRole('button', { name: '+ Add Customer' })).toBeTruthy();
  });

  it('adds a supplier owed by us (Credit), its PAN taken from the GSTIN', async () => {
    handlers.listAccountGroups = () => [{ id: 'g-cred', name: 'Sundry Creditors', nature: 'LIABILITY', parent_id: null, is_system: true }];
    handlers.createLedger = (_, input) => ledger('n', input.name, 'SUPPLIER');
    renderScreen();
    await screen.findByText('Mehta Stores');
    fireEvent.click(screen.getByRole('button', { name: '+ Add Supplier' }));
    expect((screen.getByLabelText('Balance Type') as HTMLSelectElement).value).toBe('CREDIT');
    fireEvent.change(screen.getByLabelText('Supplier Name *'), { target: { value: 'Mill' } });
    fireEvent.click(screen.getByLabelText('GST Registered'));
    fireEvent.change(screen.getByLabelText('GSTIN'), { target: { value: '27aaaca1234a1z5' } });
    expect((screen.getByLabelText('PAN') as HTMLInputElement).value).toBe('AAACA1234A');
    fireEvent.change(screen.getByLabelText('Opening Balance'), { target: { value: '1,25,000' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(callsOf('createLedger')).toEqual([
      ['c1', expect.objectContaining({ party_type: 'SUPPLIER', opening_balance_paise: 12500000, opening_balance_type: 'CREDIT', pan: 'AAACA1234A' })],
    ]);
  });

  it('stops when the default group is missing', async () => {
    handlers.listAccountGroups = () => [];
    renderScreen();
    await screen.findByText('Mehta Stores');
    fireEvent.click(screen.getByRole('button', { name: '+ Add Supplier' }));
    fireEvent.change(screen.getByLabelText('Supplier Name *'), { target: { value: 'Mill' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(screen.getByRole('alert').textContent).toBe('Could not find the default Sundry Creditors group.');
    expect(callsOf('createLedger')).toHaveLength(0);
  });
});
