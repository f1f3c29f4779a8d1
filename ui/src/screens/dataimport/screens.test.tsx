import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BankStatementLine } from '../../api/records';
import { paise } from '../../shell/format';
import { callsOf, handlers, pagedMasters, readyInstallation, resetCore } from '../../test/fakeCore';
import { offeredRecords, pickRecord } from '../../test/pickRecord';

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
    handlers.listLedgersPage = pagedMasters([
      { id: 'l-bank', name: 'HDFC Bank', group_name: 'Bank Accounts', status: 'ACTIVE' },
      { id: 'l-rent', name: 'Rent', group_name: 'Indirect Expenses', status: 'INACTIVE' },
    ]);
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
    await waitFor(() => expect(offeredRecords('Bank / Cash Ledger')).toEqual(['HDFC Bank', 'Rent']));
    await pickRecord('Bank / Cash Ledger', 'HDFC Bank');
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
    await pickRecord('Bank / Cash Ledger', 'Rent');
    expect(await screen.findByText('No statement lines imported yet.')).toBeTruthy();
  });

  it('asks the core for the search and status from the first page, and reads the next page on Load more', async () => {
    handlers.listBankStatementLinesPage = (_company, _ledger, _filter, page) =>
      page.cursor === null ? { rows: [line('1', {})], next_cursor: 'after-1' } : { rows: [line('2', {})], next_cursor: null };
    renderScreen(<BankImport />);
    await pickRecord('Bank / Cash Ledger', 'HDFC Bank');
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

  it('finds a ledger beyond the first page of a large book by what is typed', async () => {
    const many = Array.from({ length: 250 }, (_, at) => ({ id: `l${at}`, name: `Expense ${String(at).padStart(3, '0')}`, group_name: 'Indirect Expenses', status: 'ACTIVE' }));
    handlers.listLedgersPage = pagedMasters([...many, { id: 'l-zeta', name: 'Zeta Bank', group_name: 'Bank Accounts', status: 'INACTIVE' }]);
    renderScreen(<BankImport />);
    await waitFor(() => expect(offeredRecords('Bank / Cash Ledger')).toHaveLength(200));
    expect(offeredRecords('Bank / Cash Ledger')).not.toContain('Zeta Bank');
    await pickRecord('Bank / Cash Ledger', 'Zeta Bank');
    await screen.findByText('Line 1');
    expect(callsOf('listBankStatementLinesPage')[0].slice(0, 2)).toEqual(['c1', 'l-zeta']);
    // Every page asked was one page: the whole list of ledgers never was.
    expect(callsOf('listLedgersPage').map((call) => call[1])).toEqual([
      { search: null, status: null, party_type: null },
      { search: 'Zeta Bank', status: null, party_type: null },
    ]);
  });
});

describe('the reconciliation', () => {
  it('offers only ledgers directly under Cash-in-Hand or Bank Accounts, and shows a zero amount formatted', async () => {
    handlers.listAccountGroups = () => ['Cash-in-Hand', 'Bank Accounts', 'Branch Banks', 'Indirect Expenses'].map((name) => ({ id: name, name }));
    handlers.listLedgersPage = pagedMasters([
      { id: 'l-cash', name: 'Cash', group_id: 'Cash-in-Hand', group_name: 'Cash-in-Hand' },
      { id: 'l-bank', name: 'HDFC Bank', group_id: 'Bank Accounts', group_name: 'Bank Accounts', status: 'INACTIVE' },
      { id: 'l-branch', name: 'Branch Account', group_id: 'Branch Banks', group_name: 'Branch Banks' },
      { id: 'l-rent', name: 'Rent', group_id: 'Indirect Expenses', group_name: 'Indirect Expenses' },
    ]);
    handlers.listReconciliation = () => [
      { entry_id: 'e1', voucher_id: 'v1', voucher_number: 'JV/1', voucher_date: '2024-06-12', reference_number: null, debit_paise: paise(0), credit_paise: paise(0), bank_date: null, reconciliation_status: 'UNRECONCILED' },
    ];
    renderScreen(<Reconciliation />);
    await waitFor(() => expect(offeredRecords('Ledger')).toEqual(['Cash', 'HDFC Bank']));
    await pickRecord('Ledger', 'HDFC Bank');
    const row = (await screen.findByText('JV/1')).closest('tr')!;
    expect(within(row).getAllByRole('cell')[3].textContent).toBe('₹0.00');
  });
});
