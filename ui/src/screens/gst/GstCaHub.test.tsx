import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Gstr1Working } from '../../api/records';
import { callsOf, handlers, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { GstCaHub } = await import('./GstCaHub');
const { buildTallyPackage } = await import('./caHubPackages');

const emptyGstr1 = (from: string, to: string): Gstr1Working => ({
  from_date: from, to_date: to, b2b: [], b2c: [], credit_notes: [], debit_notes: [], hsn_summary: [], document_summary: [], nil_exempt: [],
});

function renderScreen() {
  return render(
    <AppDataProvider>
      <GstCaHub />
    </AppDataProvider>,
  );
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const select = (label: string) => screen.getByLabelText(label) as HTMLSelectElement;

async function renderReady() {
  renderScreen();
  await vi.waitFor(() => expect(select('Period').options.length).toBeGreaterThan(0));
  await act(async () => {});
}

beforeEach(() => {
  resetCore();
  readyInstallation();
  handlers.getGstr1Working = (_c, from, to) => emptyGstr1(from as string, to as string);
  handlers.saveFileAs = () => null;
});
afterEach(cleanup);

describe('the GST & CA hub', () => {
  it('asks for a company when none is open', async () => {
    handlers.getActiveCompany = () => null;
    renderScreen();
    expect(await screen.findByText('Select a company first.')).toBeTruthy();
  });

  it('offers the months of the current year, then its quarters', async () => {
    await renderReady();
    expect(select('Financial Year').selectedOptions[0].textContent).toBe('01-04-2024 — 31-03-2025 (current)');
    expect(select('Period').options).toHaveLength(12);
    fireEvent.change(select('Period Type'), { target: { value: 'Quarter' } });
    expect([...select('Period').options].map((o) => o.textContent)).toEqual([
      'Q1 (Apr-Jun 2024)', 'Q2 (Jul-Sep 2024)', 'Q3 (Oct-Dec 2024)', 'Q4 (Jan-Mar 2025)',
    ]);
    expect(select('Period').selectedOptions[0].textContent).toBe('Q1 (Apr-Jun 2024)');
  });

  it('exports GSTR-1 for the period chosen after a change, and records a cancelled save without a PDF', async () => {
    await renderReady();
    fireEvent.change(select('Period'), { target: { value: '1' } });
    fireEvent.click(button('Export GSTR-1'));
    await act(async () => fireEvent.click(button('Confirm & Export')));
    expect(callsOf('getGstr1Working')).toEqual([['c1', '2024-05-01', '2024-05-31']]);
    const saves = callsOf('saveFileAs');
    expect(saves).toHaveLength(1);
    expect(saves[0].slice(0, 3)).toEqual(['Acme Traders_GSTR1_May-2024.csv', 'CSV', ['csv']]);
    expect(atob(saves[0][3] as string).split('\r\n')[0]).toBe('"GSTR-1 Working","2024-05-01 to 2024-05-31"');
    expect(screen.queryByRole('dialog')).toBeNull();
    const row = screen.getAllByRole('row')[1];
    expect(row.textContent).toContain('May 2024GSTR-1');
    expect(row.textContent).toContain('Cancelled');
  });

  it('stops the CA package on an empty day book before any confirmation', async () => {
    handlers.getDayBook = () => [];
    await renderReady();
    await act(async () => fireEvent.click(button('Export for CA')));
    expect(screen.getByText('No accounting data is available for the selected period.')).toBeTruthy();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(callsOf('validateTallyExport')).toEqual([]);
  });

  it('lists a refused Tally validation in the form and keeps its export disabled', async () => {
    handlers.validateTallyExport = () => ({ ready: false, errors: ['Ledger "Sales" is missing', 'No GSTIN'], warnings: [] });
    await renderReady();
    fireEvent.click(button('Export to Tally'));
    const form = screen.getByRole('dialog', { name: 'Export to Tally' });
    await act(async () => fireEvent.click(within(form).getByRole('button', { name: 'Validate' })));
    expect(within(form).getByText('Ledger "Sales" is missing')).toBeTruthy();
    expect((within(form).getByRole('button', { name: 'Export to Tally' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('buildTallyPackage', () => {
  const ctx = { companyId: 'c1', company: { name: 'Shree Traders', gstin: null, state: null }, year: null };
  const noVouchers = {
    masters_count: 3, vouchers_count: 0, sales_count: 0, purchase_count: 0, credit_note_count: 0, debit_note_count: 0,
    other_voucher_count: 0, receipt_count: 0, payment_count: 0, contra_count: 0, journal_count: 0, errors: [],
  };

  it.each([
    ['a refused validation', { ready: false, errors: ['A', 'B'], warnings: [] }, 'Tally export blocked: A; B'],
    ['an export without vouchers', { ready: true, errors: [], warnings: [] }, 'No accounting data is available for the selected period.'],
  ])('stops on %s', async (_name, validation, text) => {
    handlers.validateTallyExport = () => validation;
    handlers.generateTallyExport = () => ({ xml: '', masters_xml: '', transactions_xml: '', summary: noVouchers });
    handlers.getGstr3bWorking = () => ({});
    handlers.getGstPurchaseRegister = () => [];
    await expect(buildTallyPackage(ctx, '2025-04-01', '2025-04-30')).rejects.toThrow(text);
    if (!validation.ready) expect(callsOf('generateTallyExport')).toEqual([]);
  });

  it('asks for everything the books hold', async () => {
    handlers.validateTallyExport = () => ({ ready: true, errors: [], warnings: [] });
    handlers.generateTallyExport = () => ({ xml: '', masters_xml: '', transactions_xml: '', summary: noVouchers });
    handlers.getGstr3bWorking = () => ({});
    handlers.getGstPurchaseRegister = () => [];
    await expect(buildTallyPackage(ctx, '2025-04-01', '2025-04-30')).rejects.toThrow();
    const options = callsOf('generateTallyExport')[0][3] as Record<string, boolean>;
    expect(Object.keys(options)).toHaveLength(12);
    expect(Object.values(options).every((v) => v === true)).toBe(true);
  });
});
