import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { callsOf, handlers, pagedMasters, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { MtrImport, yearLabel } = await import('./MtrImport');
const { MarketplaceMapping, mappingFilter } = await import('./MarketplaceMapping');

beforeEach(() => {
  resetCore();
  readyInstallation();
});
afterEach(cleanup);

describe('the e-commerce screens without a company', () => {
  it('the MTR import asks for a company and a year', async () => {
    handlers.getActiveCompany = () => null;
    render(
      <AppDataProvider>
        <MtrImport />
      </AppDataProvider>,
    );
    expect(await screen.findByText('Select a company and financial year first.')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'E-Commerce › Amazon MTR Import' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Parse & Preview' })).toBeNull();
  });

  it('the MTR import asks for a year when the company has none', async () => {
    handlers.listFinancialYears = () => [];
    render(
      <AppDataProvider>
        <MtrImport />
      </AppDataProvider>,
    );
    expect(await screen.findByText('Select a company and financial year first.')).toBeTruthy();
  });

  it('the mapping screen asks for a company', async () => {
    handlers.getActiveCompany = () => null;
    render(
      <AppDataProvider>
        <MarketplaceMapping />
      </AppDataProvider>,
    );
    expect(await screen.findByText('Select or create a company first.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Map' })).toBeNull();
  });
});

describe('the MTR import', () => {
  it('shows the commit’s warnings: a refund posted whose sale is not in the books', async () => {
    const warning = 'Refund CN-60 was posted as a credit note, but its invoice KA-B2C-060 is not in the books';
    handlers.importMtrFile = () => ({ session_id: 's1', detected_kind: 'B2C', record_count: 1 });
    handlers.previewMtrImport = () => ({ session_id: 's1', group_count: 0, groups: [] });
    handlers.commitMtrImport = () => ({
      session_id: 's1',
      group_count: 1,
      posted_count: 1,
      already_posted_count: 0,
      unmapped_items_count: 0,
      failed_count: 0,
      outcomes: [],
      warnings: [warning],
    });
    handlers.listMtrImportHistory = () => [];
    render(
      <AppDataProvider>
        <MtrImport />
      </AppDataProvider>,
    );
    const file = new File(['Transaction Type\nRefund\n'], 'refunds.csv', { type: 'text/csv' });
    fireEvent.change(await screen.findByLabelText('MTR file'), { target: { files: [file] } });
    const parse = screen.getByRole('button', { name: 'Parse & Preview' }) as HTMLButtonElement;
    await waitFor(() => expect(parse.disabled).toBe(false));
    fireEvent.click(parse);
    const post = await screen.findByRole('button', { name: 'Import into Acme Traders (2024-25)' });
    await waitFor(() => expect((post as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(post);
    expect((await screen.findByText(warning)).className).toBe('warning');
    expect(screen.getByText('1 posted')).toBeTruthy();
  });
});

describe('the helpers', () => {
  it('names a year by its start and the end year’s last two digits', () => {
    expect(yearLabel({ start_date: '2024-04-01', end_date: '2025-03-31' } as never)).toBe('2024-25');
    expect(yearLabel({ start_date: '1999-04-01', end_date: '2000-03-31' } as never)).toBe('1999-00');
  });

  it('turns the marketplace and the search into the core’s filter', () => {
    expect(mappingFilter('ALL', '  ')).toEqual({ source: null, item_id: null, search: null });
    expect(mappingFilter('AMAZON_MTR', ' lamp ')).toEqual({ source: 'AMAZON_MTR', item_id: null, search: ' lamp ' });
  });
});

describe('the mapping screen', () => {
  const mapping = (n: number, source = 'AMAZON_FILE') => ({
    id: `m${n}`,
    item_id: 'i1',
    source,
    external_sku: `SKU-${String(n).padStart(3, '0')}`,
    external_product_id: null,
    external_title: null,
    status: 'ACTIVE',
  });

  it('reads the mappings a page at a time, filtered by the core, with the items they name', async () => {
    handlers.listItemsPage = pagedMasters([{ id: 'i1', name: 'Desk Lamp' }]);
    handlers.listItemMappingsPage = (_company, filter, page) =>
      filter.source === 'FLIPKART_FILE'
        ? { rows: [mapping(900, 'FLIPKART_FILE')], next_cursor: null }
        : page.cursor === 'p2'
          ? { rows: [mapping(51)], next_cursor: null }
          : { rows: Array.from({ length: 50 }, (_, i) => mapping(i + 1)), next_cursor: 'p2' };
    render(
      <AppDataProvider>
        <MarketplaceMapping />
      </AppDataProvider>,
    );
    expect(await screen.findByText('SKU-001')).toBeTruthy();
    expect((await screen.findAllByText('Desk Lamp')).length).toBeGreaterThan(0);
    expect(screen.queryByText('SKU-051')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Load more' }));
    expect(await screen.findByText('SKU-051')).toBeTruthy();
    expect(screen.getByText('Showing 51 rows (all)')).toBeTruthy();

    fireEvent.change(screen.getAllByLabelText('Marketplace')[0]!, { target: { value: 'FLIPKART_FILE' } });
    expect(await screen.findByText('SKU-900')).toBeTruthy();
    await waitFor(() => expect(screen.queryByText('SKU-001')).toBeNull());
    fireEvent.change(screen.getByLabelText('Search (SKU or item name)'), { target: { value: 'lamp' } });
    await waitFor(() =>
      expect(callsOf('listItemMappingsPage').at(-1)![1]).toEqual({ source: 'FLIPKART_FILE', item_id: null, search: 'lamp' }),
    );
  });
});
