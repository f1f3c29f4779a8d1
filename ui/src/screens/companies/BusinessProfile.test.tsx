import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Company, Ledger } from '../../api/records';
import { callsOf, company, handlers, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { BusinessProfile } = await import('./BusinessProfile');

function renderScreen() {
  return render(
    <AppDataProvider>
      <BusinessProfile />
    </AppDataProvider>,
  );
}

const input = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const bank = (id: string, name: string) => ({ id, name }) as Ledger;
let stored: Company;

beforeEach(() => {
  resetCore();
  readyInstallation();
  stored = company('c1', 'Acme Traders', { gstin: '27AACA1234A1Z5', state: 'Goa', logo_asset: 'c1_logo.jpg', default_bank_ledger_id: 'l-old' });
  handlers.getActiveCompany = () => stored;
  handlers.listCompanies = () => [stored];
  handlers.listAccountGroups = () => [
    { id: 'g-cash', name: 'Cash-in-Hand' },
    { id: 'g-bank', name: 'Bank Accounts' },
  ];
  handlers.listLedgers = () => [bank('l-hdfc', 'HDFC Current')];
  handlers.getCompanyImage = () => 'AAAA';
  handlers.updateCompany = (input) => {
    stored = { ...stored, ...input };
    return stored;
  };
  handlers.setDefaultBankLedger = (_, ledgerId) => {
    stored = { ...stored, default_bank_ledger_id: ledgerId ?? null };
    return stored;
  };
});
afterEach(cleanup);

describe('the business profile', () => {
  it('asks for a company when none is open', async () => {
    handlers.getActiveCompany = () => null;
    renderScreen();
    expect(await screen.findByText('Select or create a company first under Settings › Companies.')).toBeTruthy();
  });

  it('shows the stored picture, the GSTIN state hint and the active bank ledgers of "Bank Accounts"', async () => {
    renderScreen();
    expect(await screen.findByText('Used across invoices, print, and reports for Acme Traders.')).toBeTruthy();
    const logo = within(screen.getByRole('group', { name: 'Logo' }));
    expect(((await logo.findByRole('img', { name: 'Logo' })) as HTMLImageElement).src).toBe('data:image/jpeg;base64,AAAA');
    expect(callsOf('getCompanyImage')).toEqual([['c1', 'logo']]);
    expect(within(screen.getByRole('group', { name: 'Authorized Signature' })).getByText('No authorized signature')).toBeTruthy();
    expect(callsOf('listLedgers')).toEqual([['c1', { group_id: 'g-bank', status: 'ACTIVE' }]]);
    const picker = input('Default Invoice Bank') as unknown as HTMLSelectElement;
    await within(picker).findByRole('option', { name: 'HDFC Current' });
    // The stored bank is no longer offered, yet stays chosen.
    expect([...picker.options].map((o) => [o.value, o.text])).toEqual([
      ['', 'None'],
      ['l-hdfc', 'HDFC Current'],
      ['l-old', 'Current bank (not listed)'],
    ]);
    expect(picker.value).toBe('l-old');
    expect(screen.getByText(/This GSTIN is registered in Maharashtra, not Goa\./)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Use this' }));
    expect(input('State').value).toBe('Maharashtra');
    expect(screen.queryByRole('button', { name: 'Use this' })).toBeNull();
  });

  it('refuses a blank name without calling the core', async () => {
    renderScreen();
    await screen.findByDisplayValue('Acme Traders');
    fireEvent.change(input('Business Name *'), { target: { value: '  ' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(screen.getByRole('alert').textContent).toBe('Business Name is required.');
    expect(callsOf('updateCompany')).toHaveLength(0);
  });

  it('saves the texts, then the chosen bank, and says so', async () => {
    renderScreen();
    await screen.findByDisplayValue('Acme Traders');
    fireEvent.change(input('GSTIN'), { target: { value: '29aaaca1234a1z5' } });
    // The bank choices arrive on their own; a choice made before them is not kept.
    await within(input('Default Invoice Bank')).findByRole('option', { name: 'HDFC Current' });
    fireEvent.change(input('Default Invoice Bank'), { target: { value: 'l-hdfc' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(callsOf('updateCompany')).toEqual([[expect.objectContaining({ id: 'c1', name: 'Acme Traders', gstin: '29AAACA1234A1Z5', state: 'Goa' })]]);
    expect(callsOf('setDefaultBankLedger')).toEqual([['c1', 'l-hdfc']]);
    expect(await screen.findByText('Business profile saved.')).toBeTruthy();
    expect(input('GSTIN').value).toBe('29AAACA1234A1Z5');
  });

  it('shows a refused save as it came back', async () => {
    handlers.updateCompany = () => {
      throw 'Invalid GSTIN format';
    };
    renderScreen();
    await screen.findByDisplayValue('Acme Traders');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(screen.getByRole('alert').textContent).toBe('Invalid GSTIN format');
    expect(callsOf('setDefaultBankLedger')).toHaveLength(0);
    expect(screen.queryByText('Business profile saved.')).toBeNull();
  });
});
