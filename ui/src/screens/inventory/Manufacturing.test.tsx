import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { callsOf, handlers, mastersByIds, pagedMasters, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { Manufacturing, bomFilter } = await import('./Manufacturing');

const items = Array.from({ length: 60 }, (_, at) => ({
  id: `i${String(at).padStart(2, '0')}`,
  name: `Product ${String(at).padStart(2, '0')}`,
  status: 'ACTIVE',
  item_type: 'GOODS',
  track_inventory: true,
}));
const bom = (at: number, status = 'ACTIVE') => ({ id: `b${at}`, finished_item_id: items[at]!.id, status });

beforeEach(() => {
  resetCore();
  readyInstallation();
  handlers.listItemsPage = pagedMasters(items);
  handlers.listItemsByIds = mastersByIds(items);
});
afterEach(cleanup);

describe('the BOM list filter', () => {
  it('"All" and a blank search do not filter', () => {
    expect(bomFilter('ALL', '  ')).toEqual({ status: null, search: null });
    expect(bomFilter('INACTIVE', ' oak ')).toEqual({ status: 'INACTIVE', search: ' oak ' });
  });
});

describe('the manufacturing screen', () => {
  it('reads the BOMs a page at a time, filtered and searched by the core, never the whole list', async () => {
    handlers.listBomsPage = (_company, filter, page) =>
      filter.status === 'INACTIVE'
        ? { rows: [bom(59, 'INACTIVE')], next_cursor: null }
        : page.cursor === 'p2'
          ? { rows: [bom(50)], next_cursor: null }
          : { rows: Array.from({ length: 50 }, (_, at) => bom(at)), next_cursor: 'p2' };
    render(
      <AppDataProvider>
        <Manufacturing />
      </AppDataProvider>,
    );
    const list = await screen.findByRole('list', { name: 'Existing BOMs' });
    await waitFor(() => expect(list.textContent).toContain('Product 00 — ACTIVE'));
    expect(list.textContent).not.toContain('Product 50');
    fireEvent.click(screen.getByRole('button', { name: 'Load more' }));
    // A finished item past the items' first page is still named.
    await waitFor(() => expect(screen.getByRole('list', { name: 'Existing BOMs' }).textContent).toContain('Product 50 — ACTIVE'));
    expect(screen.getByText('Showing 51 rows (all)')).toBeTruthy();

    fireEvent.change(screen.getByLabelText('BOM status'), { target: { value: 'INACTIVE' } });
    await waitFor(() => expect(screen.getByRole('list', { name: 'Existing BOMs' }).textContent).toBe('Product 59 — INACTIVE View'));
    fireEvent.change(screen.getByLabelText('Search BOMs'), { target: { value: 'oak' } });
    await waitFor(() => expect(callsOf('listBomsPage').at(-1)![1]).toEqual({ status: 'INACTIVE', search: 'oak' }));
    expect(callsOf('listBoms')).toEqual([]);
  });

  it('says when no BOM matches', async () => {
    handlers.listBomsPage = () => ({ rows: [], next_cursor: null });
    render(
      <AppDataProvider>
        <Manufacturing />
      </AppDataProvider>,
    );
    expect(await screen.findByText('No BOMs found.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Load more' })).toBeNull();
  });
});
