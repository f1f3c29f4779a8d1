import { act, within, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Ledger } from '../../api/records';
import { paise } from '../../shell/format';
import { CLOSE_AFTER_BLUR_MS } from './kit/SearchableSelect';
import { callsOf, deferred, handlers, readyInstallation, resetCore, unhandled } from '../../test/fakeCore';
import { pressUntil } from '../../test/pressUntil';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));
// The post goes through the data source, which is where the key travels.
const posted: Array<{ key: string; input: unknown }> = [];
let postAnswers: Array<() => Promise<unknown>> = [];
vi.mock('./dataSource', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./dataSource')>();
  return {
    ...actual,
    createVoucherDataSource: async () => ({
      ...actual.localVoucherDataSource,
      postReceipt: (_: string, input: unknown, key: string) => {
        posted.push({ key, input });
        return postAnswers.shift()!();
      },
    }),
  };
});

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { PermissionsProvider } = await import('../../shell/contexts/PermissionsContext');
const { SessionProvider } = await import('../../shell/contexts/SessionContext');
const { VoucherEntryProvider, VoucherWorkspaceProvider } = await import('../../shell/contexts/VoucherContexts');
const { SimpleVoucherScreen } = await import('./SimpleVoucherScreen');

const ledger = (id: string, name: string, group_name: string) => ({ id, name, group_name, status: 'ACTIVE', party_type: 'NONE' }) as Ledger;

function renderScreen() {
  return render(
    <SessionProvider>
      <AppDataProvider>
        <PermissionsProvider>
          <VoucherEntryProvider>
            <VoucherWorkspaceProvider>
              <SimpleVoucherScreen voucherType="RECEIPT" />
            </VoucherWorkspaceProvider>
          </VoucherEntryProvider>
        </PermissionsProvider>
      </AppDataProvider>
    </SessionProvider>,
  );
}

async function choose(label: string, name: string) {
  const box = screen.getByRole('combobox', { name: label });
  fireEvent.focus(box);
  fireEvent.change(box, { target: { value: name } });
  fireEvent.keyDown(box, { key: 'Enter' });
}

beforeEach(() => {
  resetCore();
  readyInstallation();
  posted.length = 0;
  const ledgers = [ledger('cash', 'Cash', 'Cash-in-Hand'), ledger('mehta', 'Mehta Stores', 'Sundry Debtors')];
  handlers.listAccountGroups = () => ['Cash-in-Hand', 'Bank Accounts', 'Sundry Debtors'].map((name) => ({ id: name, name }));
  handlers.listLedgersPage = (_, filter) => ({ rows: ledgers.filter((l) => !filter.group_id || l.group_name === filter.group_id), next_cursor: null });
  handlers.listSimpleVouchersPage = () => ({ rows: [], next_cursor: null });
});
afterEach(cleanup);

describe('the receipt screen', () => {
  it('keeps the idempotency key for the same receipt after a failed post, and draws a new one for a changed receipt and after a success', async () => {
    postAnswers = [
      () => Promise.reject('Voucher date is outside the selected financial year'),
      () => Promise.reject('Server connection is required to post this voucher.'),
      () => Promise.resolve({ voucher_number: 'RCT/24-25/00001' }),
      () => Promise.resolve({ voucher_number: 'RCT/24-25/00002' }),
    ];
    renderScreen();
    await screen.findByRole('combobox', { name: 'Receive Into (Cash/Bank)' });
    await waitFor(() => expect(callsOf('listLedgersPage').length).toBe(3));
    // The bills of the party cannot be read yet: the panel says why, and the receipt still posts.
    await choose('Receive Into (Cash/Bank)', 'cash');
    await choose('Received From', 'mehta');
    await screen.findByText(`Outstanding bills are not shown: ${unhandled('getOutstandingBillsForParty')}`);
    fireEvent.change(screen.getByLabelText('Amount (₹) *'), { target: { value: '1000' } });

    const post = () => fireEvent.keyDown(screen.getByLabelText('Amount (₹) *'), { key: 'Enter', ctrlKey: true });
    post();
    await screen.findByText('Voucher date is outside the selected financial year');
    post();
    await screen.findByText('Server connection is required to post this voucher.');
    fireEvent.change(screen.getByLabelText('Amount (₹) *'), { target: { value: '1200' } });
    post();
    await screen.findByText('Receipt RCT/24-25/00001 saved');
    // The form is cleared for the next receipt, the date kept.
    expect((screen.getByLabelText('Amount (₹) *') as HTMLInputElement).value).toBe('0');
    await choose('Receive Into (Cash/Bank)', 'cash');
    await choose('Received From', 'mehta');
    fireEvent.change(screen.getByLabelText('Amount (₹) *'), { target: { value: '5' } });
    post();
    await screen.findByText('Receipt RCT/24-25/00002 saved');

    const [first, retry, corrected, next] = posted.map((p) => p.key);
    expect([first === retry, retry === corrected, corrected === next]).toEqual([true, false, false]);
    expect(posted[2].input).toMatchObject({ voucher_type: 'RECEIPT', allocations: [], entries: [{ ledger_id: 'cash', debit_paise: 120000 }, { ledger_id: 'mehta', credit_paise: 120000 }] });
  });

  it('refuses a receipt with every error beside its field at once, the focus on the first one', async () => {
    renderScreen();
    const into = await screen.findByRole('combobox', { name: 'Receive Into (Cash/Bank)' });
    await choose('Received From', 'mehta');
    const amount = screen.getByLabelText('Amount (₹) *');
    fireEvent.change(amount, { target: { value: '1,2,3' } });
    fireEvent.keyDown(screen.getByLabelText('Reference'), { key: 'Enter', ctrlKey: true });
    const intoField = (await screen.findByRole('group', { name: /Receive Into/ })) as HTMLElement;
    expect(within(intoField).getByRole('alert').textContent).toBe('Select a ledger');
    expect(screen.getByText('Amount must be a valid amount, e.g. 1,25,000 or 1250.50')).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(into));
    expect(posted).toEqual([]);
    // A corrected field loses its error.
    fireEvent.change(amount, { target: { value: '1,25,000' } });
    expect(screen.queryByText('Amount must be a valid amount, e.g. 1,25,000 or 1250.50')).toBeNull();
  });

  // The ledgers may come late (a slow team server, its sign-in first): the
  // form then takes the focus to its first ledger, unless the user has
  // meanwhile gone to another of its fields and is typing there.
  it.each([
    ['no field', 'Receive Into (Cash/Bank)', null],
    ['the party being typed', 'Received From', 'Received From'],
  ])('ledgers arriving late with %s in focus leave the focus on %s', async (_, focusedAfter, typedInto) => {
    const gate = deferred<void>();
    const listPage = handlers.listLedgersPage!;
    handlers.listLedgersPage = async (...args) => {
      await gate.promise;
      return listPage(...args);
    };
    renderScreen();
    await screen.findByRole('combobox', { name: 'Receive Into (Cash/Bank)' });
    if (typedInto) {
      const box = screen.getByRole('combobox', { name: typedInto });
      act(() => box.focus());
      fireEvent.change(box, { target: { value: 'mehta' } });
    }
    await act(async () => gate.resolve());
    const focused = () => expect(document.activeElement).toBe(screen.getByRole('combobox', { name: focusedAfter }));
    await waitFor(focused);
    // Still there once a box left would have closed its list.
    await act(() => new Promise((r) => setTimeout(r, CLOSE_AFTER_BLUR_MS + 50)));
    focused();
    if (typedInto) screen.getByRole('option', { name: 'Mehta Stores' });
  });

  it('asks before Esc discards a touched voucher, and leaves an untouched one at once', async () => {
    renderScreen();
    await screen.findByRole('combobox', { name: 'Receive Into (Cash/Bank)' });
    fireEvent.change(screen.getByLabelText('Reference'), { target: { value: 'cheque 12' } });
    fireEvent.keyDown(window, { key: 'Escape' });
    screen.getByText('This receipt voucher has unsaved changes.');
    fireEvent.click(screen.getByRole('button', { name: 'Discard Changes' }));
    await screen.findByText('No receipt vouchers yet.');
    fireEvent.click(screen.getByRole('button', { name: '+ New Receipt' }));
    fireEvent.keyDown(window, { key: 'Escape' });
    await screen.findByText('No receipt vouchers yet.');
  });
  it('edits a receipt with the bills it settled, the fully settled one too, and keeps their amounts', async () => {
    handlers.getMyCompanyRolePermissions = () => ['VIEW', 'EDIT'].map((action) => ({ module: 'RECEIPT', action }));
    handlers.listSimpleVouchersPage = () => ({
      rows: [
        {
          id: 'r1',
          voucher_type: 'RECEIPT',
          voucher_number: 'RCT/24-25/00001',
          voucher_date: '2024-06-01',
          status: 'POSTED',
          from_ledger_name: 'Ravi Stores',
          to_ledger_name: 'Cash',
          total_paise: paise(100000),
        },
      ],
      next_cursor: null,
    });
    handlers.getSimpleVoucher = () => ({
      id: 'r1',
      voucher_number: 'RCT/24-25/00001',
      voucher_date: '2024-06-01',
      financial_year_id: 'fy-2024-04-01',
      reference_number: null,
      narration: null,
      entries: [
        { id: 'e1', ledger_id: 'cash', ledger_name: 'Cash', debit_paise: paise(100000), credit_paise: paise(0), description: null, line_order: 0, cost_centre_id: null },
        { id: 'e2', ledger_id: 'mehta', ledger_name: 'Mehta Stores', debit_paise: paise(0), credit_paise: paise(100000), description: null, line_order: 1, cost_centre_id: null },
      ],
    });
    // SAL/1 is still open by 200 after this receipt's 300; SAL/2 it settled in full.
    handlers.getOutstandingBillsForParty = () => [{ bill_id: 'b1', bill_reference: 'SAL/1', due_date: '2024-06-30', outstanding_paise: paise(20000) }];
    handlers.getVoucherAllocations = () => [
      { against_bill_id: 'b1', bill_reference: 'SAL/1', amount_paise: paise(30000), reference_type: 'AGAINST_REF' },
      { against_bill_id: 'b2', bill_reference: 'SAL/2', amount_paise: paise(50000), reference_type: 'AGAINST_REF' },
      { against_bill_id: null, bill_reference: null, amount_paise: paise(20000), reference_type: 'ON_ACCOUNT' },
    ];
    handlers.updateSimpleVoucher = () => ({ voucher_number: 'RCT/24-25/00001' });
    renderScreen();
    await screen.findByRole('combobox', { name: 'Receive Into (Cash/Bank)' });
    await pressUntil('Escape', () => expect(screen.queryByRole('form', { name: 'Receipt entry' })).toBeNull());
    fireEvent.click(await screen.findByRole('button', { name: 'Edit' }));
    await screen.findByText('Editing Posted Voucher — RCT/24-25/00001');
    await waitFor(() => expect((screen.getByLabelText('Allocate to SAL/2') as HTMLInputElement).value).toBe('500.00'));
    expect((screen.getByLabelText('Allocate to SAL/1') as HTMLInputElement).value).toBe('300.00');
    screen.getByText('Due 30-06-2024 · Outstanding ₹500.00');
    fireEvent.click(screen.getByRole('button', { name: 'Update / Save Changes' }));
    await screen.findByText('Receipt RCT/24-25/00001 updated');
    expect(callsOf('updateSimpleVoucher')).toMatchObject([
      [
        'c1',
        'r1',
        {
          financial_year_id: 'fy-2024-04-01',
          allocations: [
            { against_bill_id: 'b1', amount_paise: 30000 },
            { against_bill_id: 'b2', amount_paise: 50000 },
            { against_bill_id: null, amount_paise: 20000, unmatched_reference_type: 'ON_ACCOUNT' },
          ],
        },
      ],
    ]);
  });
});
