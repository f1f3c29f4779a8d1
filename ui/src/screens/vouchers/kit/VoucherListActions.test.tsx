import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { callsOf, handlers, readyInstallation, resetCore } from '../../../test/fakeCore';

vi.mock('../../../api/commandApi.gen', async () => ({ commandApi: (await import('../../../test/fakeCore')).fakeApi }));
vi.mock('../../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../../shell/contexts/AppDataContext');
const { PermissionsProvider } = await import('../../../shell/contexts/PermissionsContext');
const { SessionProvider } = await import('../../../shell/contexts/SessionContext');
const { VoucherListActions } = await import('./VoucherListActions');

function renderActions(voucherType: string, status: string, callbacks: { onDeleted?: () => void; onError?: (m: string) => void } = {}) {
  return render(
    <SessionProvider>
      <AppDataProvider>
        <PermissionsProvider>
          <VoucherListActions voucherId="v1" voucherNumber="RCT/25-26/00001" voucherType={voucherType} status={status} onView={() => {}} onEdit={() => {}} {...callbacks} />
        </PermissionsProvider>
      </AppDataProvider>
    </SessionProvider>,
  );
}

const buttons = () => screen.queryAllByRole('button').map((b) => b.textContent);

beforeEach(() => {
  resetCore();
  readyInstallation();
  handlers.getMyCompanyRolePermissions = () => ['VIEW', 'EDIT', 'CANCEL'].map((action) => ({ module: 'RECEIPT', action }));
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('the list actions', () => {
  it.each([
    ['RECEIPT', 'POSTED', ['View', 'Edit', 'Delete']],
    ['RECEIPT', 'DRAFT', ['View']],
    ['PAYMENT', 'POSTED', []],
    ['STOCK_JOURNAL', 'POSTED', []],
  ])('a %s voucher that is %s offers %j to a receipt clerk', async (type, status, expected) => {
    renderActions(type, status);
    if (expected.length > 0) await screen.findByRole('button', { name: 'View' });
    else await waitFor(() => expect(callsOf('getMyCompanyRolePermissions').length).toBe(1));
    expect(buttons()).toEqual(expected);
  });

  it('asks in three paragraphs, then cancels the voucher; a refusal goes to the screen', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    const onDeleted = vi.fn();
    const onError = vi.fn();
    handlers.cancelVoucher = () => {
      throw 'This voucher cannot be deleted because the financial year is closed.';
    };
    renderActions('RECEIPT', 'POSTED', { onDeleted, onError });
    fireEvent.click(await screen.findByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(onError).toHaveBeenCalledWith('This voucher cannot be deleted because the financial year is closed.'));
    expect(confirm).toHaveBeenCalledWith(
      'Delete voucher RCT/25-26/00001?\n\nThis will reverse its accounting, tax, inventory and outstanding effects where applicable.\n\nThis action will be recorded in the audit trail.',
    );
    handlers.cancelVoucher = () => null;
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(onDeleted).toHaveBeenCalled());
    expect(callsOf('cancelVoucher')).toEqual([
      ['c1', 'v1'],
      ['c1', 'v1'],
    ]);
  });
});
