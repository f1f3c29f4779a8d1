import { act, cleanup, fireEvent, render, renderHook, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Item } from '../../api/records';
import { paise } from '../../shell/format';
import { callsOf, deferred, handlers, readyInstallation, resetCore, session } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { SessionProvider } = await import('../../shell/contexts/SessionContext');
const { Items } = await import('./Items');
const { useItemAdvancedSummary } = await import('./useItemsData');

function item(id: string, name: string, over: Partial<Item> = {}): Item {
  return {
    id,
    company_id: 'c1',
    name,
    item_code: null,
    barcode: null,
    item_type: 'GOODS',
    hsn_sac: '',
    gst_rate_type: 'TAXABLE',
    gst_rate_basis_points: 1800,
    unit_id: 'u1',
    unit_code: 'NOS',
    category: null,
    brand: null,
    description: null,
    track_inventory: true,
    opening_qty_milli: 0,
    opening_rate_paise: paise(0),
    opening_value_paise: paise(0),
    batch_tracking: false,
    expiry_tracking: false,
    reorder_level_milli: null,
    minimum_stock_milli: null,
    maximum_stock_milli: null,
    status: 'ACTIVE',
    created_at: '',
    updated_at: '',
    ...over,
  };
}

function renderScreen() {
  return render(
    <SessionProvider>
      <AppDataProvider>
        <Items />
      </AppDataProvider>
    </SessionProvider>,
  );
}

const cellsOf = (name: string) =>
  within(screen.getByRole('cell', { name }).closest('tr')!)
    .getAllByRole('cell')
    .map((c) => c.textContent);

beforeEach(() => {
  resetCore();
  readyInstallation();
  handlers.listUnitsOfMeasure = () => [{ id: 'u1', code: 'NOS', name: 'Numbers', is_system: true }];
  handlers.listItemsPage = () => ({
    rows: [
      item('a', 'Bolt', { opening_qty_milli: 1500, opening_value_paise: paise(75075) }),
      item('b', 'Washer', { gst_rate_basis_points: 25 }),
      item('c', 'Repair', { item_type: 'SERVICE', gst_rate_type: 'NIL_RATED', gst_rate_basis_points: null, track_inventory: false }),
    ],
    next_cursor: null,
  });
  handlers.getStockSummary = () => [{ item_id: 'a', closing_qty_scaled: 2500 }];
  handlers.getReorderReport = () => [{ item_id: 'a' }];
});
afterEach(cleanup);

describe('the items screen', () => {
  it('shows the columns, the rates as percentages and the low-stock mark', async () => {
    renderScreen();
    await screen.findByText('Bolt');
    expect(cellsOf('Bolt')).toEqual(['Bolt', '-', 'GOODS', '-', '18%', 'NOS', '1.500', '2.500 Low', '₹750.75', 'ACTIVE', 'EditDeactivateDelete']);
    expect(cellsOf('Washer')[4]).toBe('0.25%');
    expect(cellsOf('Washer')[7]).toBe('0');
    expect(cellsOf('Repair').slice(4, 9)).toEqual(['NIL RATED', 'NOS', '-', 'N/A', '-']);
    fireEvent.click(screen.getByLabelText('Low Stock'));
    expect(screen.queryByRole('cell', { name: 'Washer' })).toBeNull();
    expect(screen.getByRole('cell', { name: 'Bolt' })).toBeTruthy();
  });

  it('asks for the stock once while the search is typed, and drops a late answer to an older search', async () => {
    const slow = deferred<{ rows: Item[]; next_cursor: null }>();
    renderScreen();
    await screen.findByText('Bolt');
    handlers.listItemsPage = (_, filter) => (filter.search === 'b' ? slow.promise : { rows: [item('w', 'Spring Washer')], next_cursor: null });
    fireEvent.change(screen.getByPlaceholderText('Search name or code...'), { target: { value: 'b' } });
    fireEvent.change(screen.getByPlaceholderText('Search name or code...'), { target: { value: 'wa' } });
    await screen.findByText('Spring Washer');
    await act(async () => slow.resolve({ rows: [item('a', 'Bolt')], next_cursor: null }));
    expect(screen.queryByRole('cell', { name: 'Bolt' })).toBeNull();
    expect(callsOf('listItemsPage').map(([, filter]) => (filter as { search: string | null }).search)).toEqual([null, 'b', 'wa']);
    expect(callsOf('getStockSummary')).toEqual([['c1', null]]);
    expect(callsOf('getReorderReport')).toHaveLength(1);
  });

  it('keeps the list when the stock figures cannot be read', async () => {
    handlers.getStockSummary = () => {
      throw 'Command get_stock_summary not found';
    };
    renderScreen();
    await screen.findByText('Bolt');
    expect(cellsOf('Bolt')[7]).toBe('-');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('offers Delete to owners and administrators only', async () => {
    handlers.getSessionInfo = () => {
      const s = session('READY');
      return { ...s, user: { ...s.user!, role: 'ACCOUNTANT' } };
    };
    renderScreen();
    await screen.findByText('Bolt');
    expect(screen.queryByRole('button', { name: 'Delete' })).toBeNull();
  });

  it('creates an item from the form and sends nothing while the opening stock is not a number', async () => {
    handlers.createItem = () => item('n', 'Nut');
    renderScreen();
    await screen.findByText('Bolt');
    fireEvent.click(screen.getByRole('button', { name: '+ New Item' }));
    fireEvent.change(screen.getByLabelText('Item Name *'), { target: { value: 'Nut' } });
    fireEvent.change(screen.getByLabelText('Opening Quantity'), { target: { value: '2.01' } });
    fireEvent.change(screen.getByLabelText('Opening Rate (₹)'), { target: { value: '-1' } });
    expect((screen.getByLabelText('Opening Value (calculated)') as HTMLInputElement).value).toBe('-');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Create Item' })));
    expect(screen.getByRole('alert').textContent).toBe('Opening rate must be a valid amount, e.g. 500 or 500.50');
    expect(callsOf('createItem')).toHaveLength(0);
    fireEvent.change(screen.getByLabelText('Opening Rate (₹)'), { target: { value: '10' } });
    expect((screen.getByLabelText('Opening Value (calculated)') as HTMLInputElement).value).toBe('₹20.10');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Create Item' })));
    expect(callsOf('createItem')).toEqual([['c1', expect.objectContaining({ name: 'Nut', unit_id: 'u1', opening_qty_milli: 2010, opening_rate_paise: 1000 })]]);
    expect(screen.queryByRole('button', { name: 'Create Item' })).toBeNull();
    expect(callsOf('getStockSummary')).toHaveLength(2);
  });
});

describe('the edited item’s advanced summary', () => {
  it('counts the item’s own mappings on each marketplace, Amazon’s files and MTR reports together, over every page', async () => {
    const m = (id: string, source: string) => ({ id, item_id: 'i1', source, external_sku: id, external_product_id: null, external_title: null, status: 'ACTIVE' });
    handlers.getBomForItem = () => null;
    handlers.listItemMappingsPage = (_company, filter, page) =>
      filter.item_id !== 'i1'
        ? { rows: [], next_cursor: null }
        : page.cursor === null
          ? { rows: [m('a1', 'AMAZON_FILE'), m('a2', 'AMAZON_MTR')], next_cursor: 'p2' }
          : { rows: [m('f1', 'FLIPKART_FILE'), m('a3', 'AMAZON_FILE')], next_cursor: null };
    const { result } = renderHook(() => useItemAdvancedSummary('c1', 'i1'));
    await waitFor(() => expect(result.current).toEqual({ bom: false, amazon: 3, flipkart: 1 }));
    expect(callsOf('listItemMappingsPage').map((c) => c[1])).toEqual([
      { source: null, item_id: 'i1', search: null },
      { source: null, item_id: 'i1', search: null },
    ]);
  });
});
