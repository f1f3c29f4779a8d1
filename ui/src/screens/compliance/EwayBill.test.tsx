import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { EwayBillRecord } from '../../api/records';
import { paise } from '../../shell/format';
import { callsOf, handlers, pagedVouchers, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { EwayBill, transportFromForm, generatedMessage } = await import('./EwayBill');
const { formatDateTime } = await import('../../shell/format');

const bill = (id: string, extra: Partial<EwayBillRecord> = {}): EwayBillRecord => ({
  id,
  source_voucher_id: `v-${id}`,
  provider: 'MOCK_OFFLINE',
  environment: 'MOCK',
  eway_bill_number: `TEST-EWB-${id.padStart(16, '0')}`,
  vehicle_number: null,
  generated_at: '2026-12-14T09:00:00+00:00',
  valid_until: '2026-12-15T09:00:00+00:00',
  status: 'GENERATED',
  is_test: true,
  source_irn: null,
  cancel_reason: null,
  cancelled_at: null,
  ...extra,
});

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const input = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

async function renderScreen() {
  render(
    <AppDataProvider>
      <EwayBill />
    </AppDataProvider>,
  );
  await vi.waitFor(() => expect(callsOf('listEwayBillsPage').length).toBeGreaterThan(0));
  await act(async () => {});
}

let stored: EwayBillRecord[];

beforeEach(() => {
  resetCore();
  readyInstallation();
  stored = [];
  handlers.listEwayBillsPage = () => ({ rows: stored, next_cursor: null });
  handlers.listSalesInvoicesPage = pagedVouchers(
    [{ id: 'voucher-9', voucher_number: 'INV/9', voucher_date: '2026-06-10', customer_name: 'Ravi Traders', status: 'POSTED', taxable_paise: paise(0), gst_paise: paise(0), grand_total_paise: paise(100) }],
    (v) => v.customer_name,
  );
  handlers.listPurchaseInvoicesPage = pagedVouchers(
    [{ id: 'voucher-p', voucher_number: 'PUR/1', voucher_date: '2026-06-10', supplier_name: 'Mehta & Co', supplier_invoice_number: null, status: 'POSTED', taxable_paise: paise(0), gst_paise: paise(0), grand_total_paise: paise(100) }],
    (v) => v.supplier_name,
  );
});

async function pick(number: string) {
  const box = screen.getByRole('combobox', { name: 'Sales / Purchase Invoice' });
  fireEvent.focus(box);
  fireEvent.change(box, { target: { value: number } });
  fireEvent.mouseDown(await screen.findByRole('option', { name: new RegExp(`^${number} ·`) }));
}

afterEach(cleanup);

describe('transportFromForm', () => {
  it('sends empty fields and a distance that is not a number as null', () => {
    const cases: Array<[string, number | null]> = [
      ['', null],
      ['  ', null],
      ['abc', null],
      ['250', 250],
      ['0', 0],
    ];
    for (const [distanceKm, expected] of cases) {
      expect(transportFromForm({ dispatchFrom: '', shipTo: ' Pune ', vehicleNumber: '', transportMode: 'RAIL', distanceKm })).toEqual({
        dispatch_from: null,
        ship_to: ' Pune ',
        vehicle_number: null,
        transport_mode: 'RAIL',
        distance_km: expected,
      });
    }
  });
});

describe('generatedMessage', () => {
  it('marks test bills and shows a dash without a validity', () => {
    expect(generatedMessage(bill('1'))).toBe(`TEST e-Way Bill: TEST-EWB-0000000000000001 (valid until ${formatDateTime('2026-12-15T09:00:00+00:00')})`);
    expect(generatedMessage(bill('2', { is_test: false, valid_until: null, eway_bill_number: '1234' }))).toBe('e-Way Bill: 1234 (valid until —)');
  });
});

describe('EwayBill screen', () => {
  it('keeps Generate disabled until a voucher is chosen by number, and generates with the form', async () => {
    await renderScreen();
    expect(screen.getByText('No e-Way Bills generated yet.')).toBeTruthy();
    expect(button('Generate (TEST)').disabled).toBe(true);
    expect(input('Distance (km)').value).toBe('100');
    expect((screen.getByLabelText('Transport Mode') as HTMLSelectElement).value).toBe('ROAD');

    handlers.generateEwayBill = (_company, voucherId) => {
      const made = bill('9', { source_voucher_id: voucherId });
      stored = [made];
      return made;
    };
    await pick('INV/9');
    fireEvent.change(input('Dispatch From'), { target: { value: 'Bengaluru' } });
    fireEvent.change(input('Vehicle Number'), { target: { value: 'KA01AB1234' } });
    expect(button('Generate (TEST)').disabled).toBe(false);
    await act(async () => fireEvent.click(button('Generate (TEST)')));

    expect(callsOf('generateEwayBill')).toEqual([
      ['c1', 'voucher-9', { dispatch_from: 'Bengaluru', ship_to: null, vehicle_number: 'KA01AB1234', transport_mode: 'ROAD', distance_km: 100 }],
    ]);
    expect(screen.getByRole('status').textContent).toBe(generatedMessage(stored[0]));
    expect((screen.getByRole('combobox', { name: 'Sales / Purchase Invoice' }) as HTMLInputElement).value).toBe('');
    expect(button('Generate (TEST)').disabled).toBe(true);
    expect(within(screen.getAllByRole('row')[1]).getByText('INV/9')).toBeTruthy();
  });

  it('shows the error as received and clears the old message on the next try', async () => {
    await renderScreen();
    handlers.generateEwayBill = () => {
      throw 'e-Way Bill is not enabled for this company';
    };
    await pick('PUR/1');
    await act(async () => fireEvent.click(button('Generate (TEST)')));
    expect(screen.getByRole('alert').textContent).toBe('e-Way Bill is not enabled for this company');
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('offers refresh and cancel on generated rows only; cancel asks for a reason and sends it trimmed', async () => {
    stored = [
      bill('1', { environment: 'PRODUCTION', is_test: false, source_irn: 'IRN-7' }),
      bill('2', { status: 'CANCELLED', cancel_reason: 'Wrong vehicle' }),
    ];
    handlers.refreshEwayBillStatus = () => stored[0];
    handlers.cancelEwayBill = () => null;
    await renderScreen();

    const rows = screen.getAllByRole('row').slice(1);
    expect(within(rows[0]).getByText('PRODUCTION').className).toBe('badge danger');
    expect(within(rows[0]).queryByText('TEST')).toBeNull();
    expect(within(rows[0]).getByText('via IRN IRN-7')).toBeTruthy();
    expect(within(rows[1]).getByText('MOCK').className).toBe('badge muted');
    expect(within(rows[1]).getByText('Reason: Wrong vehicle')).toBeTruthy();
    expect(within(rows[1]).queryByRole('button')).toBeNull();

    await act(async () => fireEvent.click(within(rows[0]).getByRole('button', { name: 'Refresh Status' })));
    expect(callsOf('refreshEwayBillStatus')).toEqual([['c1', '1']]);

    const prompt = vi.spyOn(window, 'prompt');
    for (const answer of [null, '', '   ']) {
      prompt.mockReturnValueOnce(answer);
      await act(async () => fireEvent.click(within(rows[0]).getByRole('button', { name: 'Cancel' })));
    }
    expect(callsOf('cancelEwayBill')).toEqual([]);
    prompt.mockReturnValueOnce('  Duplicate  ');
    await act(async () => fireEvent.click(within(rows[0]).getByRole('button', { name: 'Cancel' })));
    expect(prompt).toHaveBeenLastCalledWith('Cancellation reason (required):');
    expect(callsOf('cancelEwayBill')).toEqual([['c1', '1', 'Duplicate']]);
    prompt.mockRestore();
  });
});
