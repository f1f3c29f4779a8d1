import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { handlers, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { MtrImport, yearLabel } = await import('./MtrImport');
const { MarketplaceMapping, filterMappings } = await import('./MarketplaceMapping');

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

describe('the helpers', () => {
  it('names a year by its start and the end year’s last two digits', () => {
    expect(yearLabel({ start_date: '2024-04-01', end_date: '2025-03-31' } as never)).toBe('2024-25');
    expect(yearLabel({ start_date: '1999-04-01', end_date: '2000-03-31' } as never)).toBe('1999-00');
  });

  it('filters by source and by SKU, title, item name or marketplace label', () => {
    const m = (id: string, source: string, sku: string, title: string | null) =>
      ({ id, item_id: `i-${id}`, source, external_sku: sku, external_product_id: null, external_title: title, status: 'ACTIVE' });
    const all = [m('1', 'AMAZON_FILE', 'ABC-123', null), m('2', 'FLIPKART_FILE', 'FK-9', 'Chair'), m('3', 'AMAZON_MTR', 'M-1', null)];
    const names = (id: string) => ({ 'i-1': 'Desk Lamp', 'i-2': 'Office Chair' })[id];
    const ids = (rows: { id: string }[]) => rows.map((r) => r.id);
    expect(ids(filterMappings(all, names, 'ALL', ''))).toEqual(['1', '2', '3']);
    expect(ids(filterMappings(all, names, 'AMAZON_MTR', ''))).toEqual(['3']);
    expect(ids(filterMappings(all, names, 'ALL', '  LAMP '))).toEqual(['1']);
    expect(ids(filterMappings(all, names, 'ALL', 'amazon mtr'))).toEqual(['3']);
    expect(ids(filterMappings(all, names, 'ALL', 'amazon'))).toEqual(['1', '3']);
    expect(ids(filterMappings(all, names, 'FLIPKART_FILE', 'lamp'))).toEqual([]);
  });
});
