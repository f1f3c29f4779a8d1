import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Ledger, TaxDeductionResult } from '../../api/records';
import { paise } from '../../shell/format';
import { callsOf, deferred, handlers, pagedMasters, readyInstallation, resetCore } from '../../test/fakeCore';
import { offeredRecords, pickRecord } from '../../test/pickRecord';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { TaxTds, percentText, rateBasisPoints } = await import('./TaxTds');

const ledger = (id: string, name: string, status = 'ACTIVE') => ({ id, name, status }) as unknown as Ledger;
const section = { id: 's1', tax_type: 'TDS', section_code: '194C', display_name: 'Contractors', rate_basis_points: 150, effective_from: '2024-04-01', effective_to: null, status: 'ACTIVE' };

function renderScreen() {
  return render(
    <AppDataProvider>
      <TaxTds />
    </AppDataProvider>,
  );
}

// The lists and the working year's dates are in.
async function loaded() {
  await screen.findByText(/Contractors \(1\.50%\)/);
  await waitFor(() => expect((screen.getByLabelText('Deduction Date') as HTMLInputElement).value).toBe('01-04-2024'));
}

beforeEach(() => {
  resetCore();
  readyInstallation();
  handlers.listTaxSections = () => [section];
  handlers.listLedgersPage = pagedMasters([ledger('l1', 'Mehta Supplies'), ledger('l2', 'Old Party', 'INACTIVE')]);
  handlers.createTaxSection = () => section;
});
afterEach(cleanup);

const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement | HTMLSelectElement;

describe('the TDS / TCS screen', () => {
  it.each([
    ['1.5', 150],
    ['150', 15000],
    [' 2 ', 200],
    ['1.555', null],
    ['1,5', null],
    ['abc', null],
  ])('reads the rate "%s" as %s basis points', (text, bp) => {
    expect(rateBasisPoints(text)).toBe(bp);
  });

  it('shows basis points as a percentage with two decimals', () => {
    expect([150, 0, 10000, 5].map(percentText)).toEqual(['1.50%', '0.00%', '100.00%', '0.05%']);
  });

  it('refuses a rate of three decimals without a call, and sends a valid one in basis points', async () => {
    renderScreen();
    await loaded();
    fireEvent.change(field('Section Code'), { target: { value: '194J' } });
    fireEvent.change(field('Display Name'), { target: { value: 'Professionals' } });
    fireEvent.change(field('Rate %'), { target: { value: '1.555' } });
    await act(async () => fireEvent.submit(screen.getByRole('form', { name: 'Tax section' })));
    expect(screen.getAllByText('Enter a valid rate percentage').length).toBeGreaterThan(0);
    expect(callsOf('createTaxSection')).toEqual([]);
    fireEvent.change(field('Rate %'), { target: { value: '150' } });
    await act(async () => fireEvent.submit(screen.getByRole('form', { name: 'Tax section' })));
    expect(callsOf('createTaxSection')).toEqual([
      ['c1', { tax_type: 'TDS', section_code: '194J', display_name: 'Professionals', rate_basis_points: 15000, effective_from: '2024-04-01' }],
    ]);
  });

  it('offers only active parties, posts once while in flight and shows the tax', async () => {
    const reply = deferred<TaxDeductionResult>();
    handlers.createTaxDeduction = () => reply.promise;
    renderScreen();
    await loaded();
    await waitFor(() => expect(offeredRecords('Party')).toEqual(['Mehta Supplies']));
    fireEvent.change(field('Source Voucher No.'), { target: { value: 'PUR/24-25/00001' } });
    await pickRecord('Party', 'Mehta Supplies');
    fireEvent.change(field('Section'), { target: { value: 's1' } });
    fireEvent.change(field('Base Amount (₹)'), { target: { value: '1,0,00' } });
    const form = screen.getByRole('form', { name: 'Tax deduction' });
    await act(async () => fireEvent.submit(form));
    expect(screen.getAllByText('Source voucher, party, section, and a valid base amount are required').length).toBeGreaterThan(0);
    fireEvent.change(field('Base Amount (₹)'), { target: { value: '1000.5' } });
    await act(async () => fireEvent.submit(form));
    expect(screen.getByRole('button', { name: 'Posting...' })).toBeTruthy();
    await act(async () => fireEvent.submit(form));
    expect(callsOf('createTaxDeduction')).toEqual([
      [
        'c1',
        {
          source_voucher_id: 'PUR/24-25/00001',
          party_ledger_id: 'l1',
          flow: 'TDS_DEDUCTED_ON_PAYMENT',
          section_id: 's1',
          base_amount_paise: 100050,
          voucher_date: '2024-04-01',
          financial_year_id: expect.any(String),
        },
      ],
    ]);
    await act(async () => reply.resolve({ id: 'd1', deduction_voucher_id: 'v1', tax_amount_paise: paise(1501) }));
    expect(screen.getAllByText('Posted. Tax amount: ₹15.01').length).toBeGreaterThan(0);
    expect((field('Source Voucher No.') as HTMLInputElement).value).toBe('');
    expect((field('Base Amount (₹)') as HTMLInputElement).value).toBe('0');
  });

  it('cannot post or load a summary without a financial year', async () => {
    handlers.listFinancialYears = () => [];
    renderScreen();
    await screen.findByText(/Contractors \(1\.50%\)/);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Load Summary' })));
    await act(async () => fireEvent.submit(screen.getByRole('form', { name: 'Tax deduction' })));
    expect(screen.getAllByText('No financial year is available for this company yet.').length).toBeGreaterThan(0);
    expect(callsOf('taxSummary')).toEqual([]);
  });
});
