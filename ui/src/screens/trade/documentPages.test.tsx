import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PurchaseOrder, Quotation, SalesOrder } from '../../api/records';
import { paise } from '../../shell/format';
import { callsOf, handlers, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { PermissionsProvider } = await import('../../shell/contexts/PermissionsContext');
const { SessionProvider } = await import('../../shell/contexts/SessionContext');
const { VoucherEntryProvider, VoucherWorkspaceProvider } = await import('../../shell/contexts/VoucherContexts');
const { PurchaseOrderScreen } = await import('./PurchaseOrderScreen');
const { PresalesScreen } = await import('./PresalesScreen');

const noFilter = { search: null, from_date: null, to_date: null, status: null };

const totals = { taxable_paise: paise(0), cgst_paise: paise(0), sgst_paise: paise(0), igst_paise: paise(0), grand_total_paise: paise(11800) };
const purchaseOrder = (id: string, order_number: string, status = 'CONFIRMED') =>
  ({ id, order_number, order_date: '2024-05-10', supplier_ledger_id: 's', status, ...totals }) as PurchaseOrder;
const quotation = (id: string, quotation_number: string) =>
  ({ id, quotation_number, quotation_date: '2024-05-10', customer_ledger_id: 'c', document_mode: 'QUOTATION', status: 'DRAFT', ...totals }) as Quotation;
const salesOrder = (id: string, order_number: string) =>
  ({ id, order_number, order_date: '2024-05-10', customer_ledger_id: 'c', status: 'CONFIRMED', ...totals }) as SalesOrder;

function renderScreen(ui: React.ReactNode) {
  return render(
    <SessionProvider>
      <AppDataProvider>
        <PermissionsProvider>
          <VoucherEntryProvider>
            <VoucherWorkspaceProvider>{ui}</VoucherWorkspaceProvider>
          </VoucherEntryProvider>
        </PermissionsProvider>
      </AppDataProvider>
    </SessionProvider>,
  );
}

const numbers = (label: string) =>
  within(screen.getByRole('table', { name: label }))
    .getAllByRole('row')
    .slice(1)
    .map((r) => within(r).getAllByRole('cell')[0].textContent);

beforeEach(() => {
  resetCore();
  readyInstallation();
  handlers.listPartiesPage = () => ({ rows: [], next_cursor: null });
  handlers.listItemsPage = () => ({ rows: [], next_cursor: null });
});
afterEach(cleanup);

describe('the trade documents read a page at a time', () => {
  it('reads the next page on Load more and asks afresh from the first page when a filter changes', async () => {
    handlers.listPurchaseOrdersPage = (_, filter, page) =>
      filter.status === 'RECEIVED'
        ? { rows: [], next_cursor: null }
        : page.cursor === null
          ? { rows: [purchaseOrder('a', 'PO/24-25/00002')], next_cursor: 'after-2' }
          : { rows: [purchaseOrder('b', 'PO/24-25/00001')], next_cursor: null };
    renderScreen(<PurchaseOrderScreen />);
    await screen.findByText('PO/24-25/00002');
    fireEvent.click(screen.getByRole('button', { name: 'Load more' }));
    await screen.findByText('PO/24-25/00001');
    expect(numbers('Purchase Orders')).toEqual(['PO/24-25/00002', 'PO/24-25/00001']);
    expect(screen.queryByRole('button', { name: 'Load more' })).toBeNull();

    fireEvent.change(screen.getByRole('searchbox', { name: 'Search' }), { target: { value: 'mehta' } });
    fireEvent.change(screen.getByRole('combobox', { name: 'Status' }), { target: { value: 'RECEIVED' } });
    await act(async () => {});
    expect(await screen.findByText('Nothing matches the search and filters.')).toBeTruthy();
    expect(callsOf('listPurchaseOrdersPage').map(([, f, p]) => [f, p])).toEqual([
      [noFilter, { cursor: null, limit: 50 }],
      [noFilter, { cursor: 'after-2', limit: 50 }],
      [{ ...noFilter, search: 'mehta' }, { cursor: null, limit: 50 }],
      [{ ...noFilter, search: 'mehta', status: 'RECEIVED' }, { cursor: null, limit: 50 }],
    ]);
    // The status choices are the order's own.
    const choices = within(screen.getByRole('combobox', { name: 'Status' })).getAllByRole('option').map((o) => o.getAttribute('value'));
    expect(choices).toEqual(['', 'CONFIRMED', 'PARTIALLY_RECEIVED', 'RECEIVED', 'CANCELLED']);
  });

  it('reads only the list on show, each under its own filters', async () => {
    handlers.listQuotationsPage = () => ({ rows: [quotation('q', 'QTN/24-25/00001')], next_cursor: null });
    handlers.listSalesOrdersPage = () => ({ rows: [salesOrder('o', 'SO/24-25/00001')], next_cursor: null });
    renderScreen(<PresalesScreen />);
    await screen.findByText('QTN/24-25/00001');
    expect(callsOf('listSalesOrdersPage')).toEqual([]);
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search' }), { target: { value: 'QTN' } });
    await act(async () => {});

    fireEvent.click(screen.getByRole('button', { name: 'Sales Orders' }));
    await screen.findByText('SO/24-25/00001');
    expect(callsOf('listSalesOrdersPage').map(([, f]) => f)).toEqual([noFilter]);
    expect((screen.getByRole('searchbox', { name: 'Search' }) as HTMLInputElement).value).toBe('');
    fireEvent.click(screen.getByRole('button', { name: 'Quotations' }));
    await screen.findByText('QTN/24-25/00001');
    expect(callsOf('listQuotationsPage').map(([, f]) => f).at(-1)).toEqual({ ...noFilter, search: 'QTN' });
  });
});
