import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Item, Ledger } from '../../api/records';
import { callsOf, handlers, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { SessionProvider } = await import('../../shell/contexts/SessionContext');
const { VoucherEntryProvider, VoucherWorkspaceProvider } = await import('../../shell/contexts/VoucherContexts');
const { PosScreen } = await import('./PosScreen');

const pen = { id: 'pen', name: 'Pen', status: 'ACTIVE' } as Item;

function renderScreen() {
  return render(
    <SessionProvider>
      <AppDataProvider>
        <VoucherEntryProvider>
          <VoucherWorkspaceProvider>
            <PosScreen onExit={() => {}} />
          </VoucherWorkspaceProvider>
        </VoucherEntryProvider>
      </AppDataProvider>
    </SessionProvider>,
  );
}

const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));

beforeEach(() => {
  resetCore();
  readyInstallation();
  handlers.listPartiesPage = () => ({ rows: [{ id: 'm', name: 'Mehta Stores', party_type: 'CUSTOMER', status: 'ACTIVE' } as Ledger], next_cursor: null });
  handlers.findItemByBarcode = () => pen;
  handlers.createSalesInvoice = () => ({ voucher_number: 'SAL/1' });
});
afterEach(cleanup);

describe('the point-of-sale screen', () => {
  it('shows every problem of the sale at once beside its field, the first one focused, and posts nothing', async () => {
    renderScreen();
    const barcode = await screen.findByLabelText('Scan / Enter Barcode');
    await waitFor(() => expect(callsOf('listPartiesPage')).toHaveLength(1));
    fireEvent.change(barcode, { target: { value: '890' } });
    fireEvent.keyDown(barcode, { key: 'Enter' });
    const qty = await screen.findByLabelText('Quantity of Pen');
    fireEvent.change(qty, { target: { value: '1.2345' } });

    fireEvent.keyDown(window, { key: 'a', ctrlKey: true });
    await settle();
    const alerts = screen.getAllByRole('alert').map((a) => a.textContent);
    expect(alerts).toEqual(['Select a customer.', 'Invalid quantity/rate for Pen']);
    expect(document.activeElement).toBe(screen.getByRole('combobox', { name: 'Customer' }));
    expect(callsOf('createSalesInvoice')).toHaveLength(0);

    // Mending a field takes its error away; the other stays.
    fireEvent.change(qty, { target: { value: '2' } });
    expect(screen.getAllByRole('alert').map((a) => a.textContent)).toEqual(['Select a customer.']);
  });
});
