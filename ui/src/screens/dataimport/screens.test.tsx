import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BankStatementLine } from '../../api/records';
import { paise } from '../../shell/format';
import { callsOf, handlers, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { BankImport } = await import('./BankImport');
const { DataHub } = await import('./DataHub');
const { ImportData } = await import('./ImportData');
const { Reconciliation } = await import('./Reconciliation');
const { VoucherImport } = await import('./VoucherImport');

const renderScreen = (node: ReactNode) => render(<AppDataProvider>{node}</AppDataProvider>);
// jsdom's File cannot give its bytes; the browser's can.
const csv = (text: string, name = 'vouchers.csv') =>
  Object.assign(new File([text], name, { type: 'text/csv' }), { arrayBuffer: async () => new TextEncoder().encode(text).buffer });
const choose = (label: string, file: File) => fireEvent.change(screen.getByLabelText(label), { target: { files: [file] } });

beforeEach(() => {
  resetCore();
  readyInstallation();
});
afterEach(cleanup);

describe('without a company', () => {
  it.each([
    ['Import Data', () => <ImportData />],
    ['Bank Statement Import', () => <BankImport />],
    ['Reconciliation', () => <Reconciliation />],
    ['Data & Integrations', () => <DataHub onNavigate={() => {}} />],
  ])('%s shows its heading and asks for one', async (heading, screenOf) => {
    handlers.getActiveCompany = () => null;
    renderScreen(screenOf());
    expect(await screen.findByText('Select or create a company first.')).toBeTruthy();
    expect(screen.getByRole('heading', { name: heading })).toBeTruthy();
  });

  it('the voucher import asks for a company and a financial year', async () => {
    handlers.listFinancialYears = () => [];
    renderScreen(<VoucherImport />);
    expect(await screen.findByText('Select a company and financial year first.')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Import Vouchers' })).toBeTruthy();
  });
});

describe('the voucher import', () => {
  it('validates and imports the chosen file into the current year, showing the counts and the refused rows', async () => {
    handlers.validateVoucherImport = () => ({
      success_count: 0,
      failed_count: 2,
      skipped_count: 0,
      errors: [{ row: 3, field: 'party', value: 'Nobody', reason: "Party 'Nobody' not found" }],
    });
    handlers.commitVoucherImport = () => ({ success_count: 4, failed_count: 0, skipped_count: 0, errors: [] });
    renderScreen(<VoucherImport />);
    const validate = await screen.findByRole('button', { name: 'Validate' });
    expect(validate).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: 'Import' })).toHaveProperty('disabled', true);

    choose('File (CSV)', csv('voucher_number,voucher_type\nR1,RECEIPT\n'));
    await waitFor(() => expect(validate).toHaveProperty('disabled', false));
    fireEvent.click(validate);
    await screen.findByRole('heading', { name: 'Validation Result (not imported)' });
    expect(screen.getByText('0 vouchers created')).toBeTruthy();
    expect(screen.getByText('2 errors').className).toBe('badge error');
    expect(within(screen.getByRole('table', { name: 'Row errors' })).getByText("Party 'Nobody' not found")).toBeTruthy();
    const [companyId, yearId, text] = callsOf('validateVoucherImport')[0];
    expect([companyId, text]).toEqual(['c1', 'voucher_number,voucher_type\nR1,RECEIPT\n']);
    expect(yearId).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Import' }));
    await screen.findByRole('heading', { name: 'Import Result' });
    expect(screen.getByText('4 vouchers created')).toBeTruthy();
    expect(screen.queryByText(/errors$/)).toBeNull();
    expect(callsOf('commitVoucherImport')[0][3]).toBe('vouchers.csv');
  });

  it('shows nothing when the template cannot be had', async () => {
    renderScreen(<VoucherImport />);
    fireEvent.click(await screen.findByRole('button', { name: 'Download Template' }));
    await waitFor(() => expect(callsOf('getVoucherImportTemplate')).toHaveLength(1));
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('the bank statement import', () => {
  const line = (id: string, extra: Partial<BankStatementLine>): BankStatementLine => ({
    id,
    txn_date: '2025-06-12',
    description: `Line ${id}`,
    reference: null,
    debit_paise: paise(0),
    credit_paise: paise(30_000),
    status: 'UNMATCHED',
    suggested_voucher_entry_id: null,
    suggested_voucher_number: null,
    matched_voucher_entry_id: null,
    ...extra,
  });

  beforeEach(() => {
    handlers.listLedgers = () => [
      { id: 'l-bank', name: 'HDFC Bank', group_name: 'Bank Accounts' },
      { id: 'l-rent', name: 'Rent', group_name: 'Indirect Expenses' },
    ];
    handlers.listBankStatementLinesPage = () => ({
      rows: [
        line('1', { status: 'SUGGESTED', suggested_voucher_entry_id: 'e-9', suggested_voucher_number: 'RCT/9', reference: 'UTR1' }),
        line('2', { status: 'CONFIRMED', debit_paise: paise(5_000), credit_paise: paise(0) }),
        line('3', { status: 'IGNORED' }),
        line('4', { status: 'AMBIGUOUS' }),
      ],
      next_cursor: null,
    });
    handlers.confirmBankMatch = () => null;
  });

  it('offers every ledger, draws each line and offers only the actions its status allows', async () => {
    renderScreen(<BankImport />);
    const select = await screen.findByLabelText('Bank / Cash Ledger');
    await waitFor(() => expect(within(select).getAllByRole('option').map((o) => o.textContent)).toEqual(['Select ledger', 'HDFC Bank', 'Rent']));
    fireEvent.change(select, { target: { value: 'l-bank' } });
    const table = await screen.findByRole('table', { name: 'Statement lines' });
    const cells = (id: string) => within(within(table).getByText(`Line ${id}`).closest('tr')!).getAllByRole('cell').map((c) => c.textContent);
    expect(cells('1')).toEqual(['12-06-2025', 'Line 1', 'UTR1', '-', '₹300.00', 'SUGGESTED', 'RCT/9', 'ConfirmIgnore']);
    expect(cells('2')).toEqual(['12-06-2025', 'Line 2', '-', '₹50.00', '-', 'CONFIRMED', '-', '']);
    expect(cells('3').at(-1)).toBe('');
    expect(cells('4').at(-1)).toBe('Ignore');

    fireEvent.click(within(table).getByRole('button', { name: 'Confirm' }));
    await waitFor(() => expect(callsOf('confirmBankMatch')).toEqual([['c1', '1', 'e-9']]));
  });

  it('says so when a ledger has no lines yet', async () => {
    handlers.listBankStatementLinesPage = () => ({ rows: [], next_cursor: null });
    renderScreen(<BankImport />);
    const select = await screen.findByLabelText('Bank / Cash Ledger');
    await waitFor(() => expect(within(select).getAllByRole('option')).toHaveLength(3));
    fireEvent.change(select, { target: { value: 'l-rent' } });
    expect(await screen.findByText('No statement lines imported yet.')).toBeTruthy();
  });

  it('asks the core for the search and status from the first page, and reads the next page on Load more', async () => {
    handlers.listBankStatementLinesPage = (_company, _ledger, _filter, page) =>
      page.cursor === null ? { rows: [line('1', {})], next_cursor: 'after-1' } : { rows: [line('2', {})], next_cursor: null };
    renderScreen(<BankImport />);
    const select = await screen.findByLabelText('Bank / Cash Ledger');
    await waitFor(() => expect(within(select).getAllByRole('option')).toHaveLength(3));
    fireEvent.change(select, { target: { value: 'l-bank' } });
    await screen.findByText('Line 1');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Load more' })));
    expect(screen.getByText('Line 2')).toBeTruthy();
    expect(screen.getByText('Showing 2 rows (all)')).toBeTruthy();
    handlers.listBankStatementLinesPage = () => ({ rows: [], next_cursor: null });
    await act(async () => fireEvent.change(screen.getByLabelText('Status'), { target: { value: 'UNMATCHED' } }));
    await act(async () => fireEvent.change(screen.getByLabelText('Search'), { target: { value: 'NEFT' } }));
    expect(screen.getByText('No statement lines match the search or status.')).toBeTruthy();
    const none = { search: null, status: null };
    expect(callsOf('listBankStatementLinesPage')).toEqual([
      ['c1', 'l-bank', none, { cursor: null, limit: 50 }],
      ['c1', 'l-bank', none, { cursor: 'after-1', limit: 50 }],
      ['c1', 'l-bank', { search: null, status: 'UNMATCHED' }, { cursor: null, limit: 50 }],
      ['c1', 'l-bank', { search: 'NEFT', status: 'UNMATCHED' }, { cursor: null, limit: 50 }],
    ]);
  });
});

describe('the reconciliation', () => {
  it('offers only ledgers directly under Cash-in-Hand or Bank Accounts, and shows a zero amount formatted', async () => {
    handlers.listLedgers = () => [
      { id: 'l-cash', name: 'Cash', group_name: 'Cash-in-Hand' },
      { id: 'l-bank', name: 'HDFC Bank', group_name: 'Bank Accounts' },
      { id: 'l-branch', name: 'Branch Account', group_name: 'Branch Banks' },
      { id: 'l-rent', name: 'Rent', group_name: 'Indirect Expenses' },
    ];
    handlers.listReconciliation = () => [
      { entry_id: 'e1', voucher_id: 'v1', voucher_number: 'JV/1', voucher_date: '2024-06-12', reference_number: null, debit_paise: paise(0), credit_paise: paise(0), bank_date: null, reconciliation_status: 'UNRECONCILED' },
    ];
    renderScreen(<Reconciliation />);
    const select = await screen.findByLabelText('Ledger');
    await waitFor(() => expect(within(select).getAllByRole('option').map((o) => o.textContent)).toEqual(['Select Cash/Bank ledger', 'Cash', 'HDFC Bank']));
    fireEvent.change(select, { target: { value: 'l-bank' } });
    const row = (await screen.findByText('JV/1')).closest('tr')!;
    expect(within(row).getAllByRole('cell')[3].textContent).toBe('₹0.00');
  });
});
