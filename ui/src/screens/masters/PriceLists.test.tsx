import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { paise } from '../../shell/format';
import { callsOf, handlers, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { PriceLists } = await import('./PriceLists');

// The first answer comes after the company's; on a busy machine that takes a while.
const firstAnswer = { timeout: 5000 };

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
  handlers.listItems = () => [
    { id: 'i1', name: 'Bolt', status: 'ACTIVE' },
    { id: 'i2', name: 'Old Nut', status: 'INACTIVE' },
  ];
  handlers.listLedgers = () => [];
  handlers.listPriceListItems = () => [{ id: 'r1', item_id: 'i2', rate_paise: paise(500), effective_from: '2025-04-01', effective_to: null }];
  handlers.addPriceListItem = () => ({});
  handlers.createPriceList = () => ({});
});
afterEach(cleanup);

describe('the price-lists screen', () => {
  it('offers active items only, and names an inactive item of a rate by its id', async () => {
    renderScreen();
    fireEvent.click(await screen.findByText('Open', undefined, firstAnswer));
    expect(await screen.findByText('i2', undefined, firstAnswer)).toBeTruthy();
    expect(screen.getByRole('cell', { name: '₹5.00' })).toBeTruthy();
    expect(screen.getByRole('cell', { name: '01-04-2025' })).toBeTruthy();
    expect(screen.queryByRole('option', { name: 'Old Nut' })).toBeNull();
  });

  it.each([
    ['12.345', null],
    ['-5', null],
    ['99.5', 9950],
  ])('a rate typed %j sends %j paise', async (text, sent) => {
    renderScreen();
    fireEvent.click(await screen.findByText('Open', undefined, firstAnswer));
    await screen.findByText('i2', undefined, firstAnswer);
    fireEvent.change(screen.getByLabelText('Item'), { target: { value: 'i1' } });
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
    await screen.findByText('Open', undefined, firstAnswer);
    fireEvent.change(screen.getByPlaceholderText('New price list name (e.g. Wholesale)'), { target: { value: '   ' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '+ Add Price List' })));
    expect(callsOf('createPriceList')).toHaveLength(0);
    fireEvent.change(screen.getByPlaceholderText('New price list name (e.g. Wholesale)'), { target: { value: ' Dealer ' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '+ Add Price List' })));
    expect(callsOf('createPriceList')).toEqual([['c1', 'Dealer']]);
  });
});
