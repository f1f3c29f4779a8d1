import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { paise } from '../../shell/format';
import { callsOf, handlers, mastersByIds, pagedMasters, readyInstallation, resetCore } from '../../test/fakeCore';
import { offeredRecords, pickRecord } from '../../test/pickRecord';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { PriceLists } = await import('./PriceLists');

function renderScreen() {
  return render(
    <AppDataProvider>
      <PriceLists />
    </AppDataProvider>,
  );
}

beforeEach(() => {
  resetCore();
  readyInstallation();
  handlers.listPriceLists = () => [{ id: 'pl', name: 'Wholesale', status: 'ACTIVE' }];
  handlers.listItemsPage = pagedMasters([
    { id: 'i1', name: 'Bolt', status: 'ACTIVE' },
    { id: 'i2', name: 'Old Nut', status: 'INACTIVE' },
  ]);
  handlers.listPartiesPage = pagedMasters([]);
  handlers.listPriceListItems = () => [{ id: 'r1', item_id: 'i2', rate_paise: paise(500), effective_from: '2025-04-01', effective_to: null }];
  handlers.addPriceListItem = () => ({});
  handlers.createPriceList = () => ({});
});
afterEach(cleanup);

describe('the price-lists screen', () => {
  it('offers active items only, and names an inactive item of a rate by its id', async () => {
    renderScreen();
    fireEvent.click(await screen.findByText('Open'));
    expect(await screen.findByText('i2')).toBeTruthy();
    expect(screen.getByRole('cell', { name: '₹5.00' })).toBeTruthy();
    expect(screen.getByRole('cell', { name: '01-04-2025' })).toBeTruthy();
    expect(offeredRecords('Item')).toEqual(['Bolt']);
  });

  it('in a large book names a rate’s item beyond the first page, and finds a customer beyond it by search', async () => {
    const items = Array.from({ length: 450 }, (_, at) => ({ id: `i${at}`, name: `Item ${String(at).padStart(3, '0')}`, status: 'ACTIVE' }));
    handlers.listItemsPage = pagedMasters(items);
    handlers.listItemsByIds = mastersByIds(items);
    handlers.listPriceListItems = () => [{ id: 'r1', item_id: 'i440', rate_paise: paise(500), effective_from: '2025-04-01', effective_to: null }];
    const customers = Array.from({ length: 250 }, (_, at) => ({ id: `c${at}`, name: `Customer ${String(at).padStart(3, '0')}`, party_type: 'CUSTOMER' }));
    handlers.listPartiesPage = pagedMasters([...customers, { id: 'rao', name: 'Rao Traders', party_type: 'BOTH' }]);
    handlers.setCustomerDefaultPriceList = () => null;
    renderScreen();
    fireEvent.click(await screen.findByText('Open'));
    expect(await screen.findByRole('cell', { name: 'Item 440' })).toBeTruthy();
    // The first page, then the item named, by its id.
    expect(callsOf('listItemsPage').map((call) => call[2])).toEqual([{ cursor: null, limit: 200 }]);
    expect(callsOf('listItemsByIds')).toEqual([['c1', ['i440']]]);
    await pickRecord('Set as default for customer', 'Rao Traders');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Assign' })));
    expect(callsOf('setCustomerDefaultPriceList')).toEqual([['c1', 'rao', 'pl']]);
    expect(screen.getByText('Assigned.')).toBeTruthy();
  });

  it.each([
    ['12.345', null],
    ['-5', null],
    ['99.5', 9950],
  ])('a rate typed %j sends %j paise', async (text, sent) => {
    renderScreen();
    fireEvent.click(await screen.findByText('Open'));
    await screen.findByText('i2');
    await pickRecord('Item', 'Bolt');
    fireEvent.change(screen.getByLabelText('Rate'), { target: { value: text } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '+ Add Rate' })));
    if (sent === null) {
      expect(screen.getByRole('alert').textContent).toBe('Enter a valid rate');
      expect(callsOf('addPriceListItem')).toHaveLength(0);
    } else {
      expect(callsOf('addPriceListItem')).toEqual([['c1', 'pl', 'i1', sent, expect.stringMatching(/^\d{4}-\d{2}-\d{2}$/), null]]);
    }
  });

  it('sends no list of blanks, and a trimmed name', async () => {
    renderScreen();
    await screen.findByText('Open');
    fireEvent.change(screen.getByPlaceholderText('New price list name (e.g. Wholesale)'), { target: { value: '   ' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '+ Add Price List' })));
    expect(callsOf('createPriceList')).toHaveLength(0);
    fireEvent.change(screen.getByPlaceholderText('New price list name (e.g. Wholesale)'), { target: { value: ' Dealer ' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '+ Add Price List' })));
    expect(callsOf('createPriceList')).toEqual([['c1', 'Dealer']]);
  });
});
