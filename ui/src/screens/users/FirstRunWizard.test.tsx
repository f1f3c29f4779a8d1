// The first-run wizard against a faked core: what it sends, in what order,
// and where each answer leads.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { callsOf, company, handlers, resetCore, session } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.resolve(null), launchToken: () => 'x' }));

const { App } = await import('../../App');
// The page starts loading the company selector and the shell while the first
// form shows; loaded here up front, so that no test ends with that import
// still on its way (it would fail once the test's environment is gone).
await import('../../ApplicationPart');

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const click = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

let state: string;
let loggedIn: boolean;

beforeEach(() => {
  resetCore();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2025-03-15T10:00:00+05:30'));
  state = 'FIRST_RUN';
  loggedIn = false;
  handlers.getStartupRecovery = () => null;
  handlers.getSessionInfo = () => session(state, { logged_in: loggedIn });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function fillOwner() {
  await screen.findByText('Create Owner Account');
  type('Full Name *', '  Asha Rao ');
  type('Email Address *', ' Asha@Example.in ');
  type('Mobile Number *', ' 98765 43210 ');
  type('Password *', 'secret123');
  type('Confirm Password *', 'secret123');
}

describe('first run', () => {
  it('creates the owner, then the company, and completes', async () => {
    handlers.bootstrapOwner = () => {
      state = 'SETUP_INCOMPLETE_COMPANY';
      loggedIn = true;
      return { id: 'u1', display_name: 'Asha Rao', email: 'asha@example.in', phone: '9876543210' };
    };
    handlers.createCompany = () => company('c1', 'Acme Traders', { state: 'Maharashtra', books_beginning_date: '2024-04-01' });
    render(<App />);
    await screen.findByText('Get Started');
    click('Get Started');
    await fillOwner();
    type('Confirm Password *', 'secret124');
    click('Continue');
    expect(await screen.findByText('Passwords do not match.')).toBeTruthy();
    expect(callsOf('bootstrapOwner')).toHaveLength(0);
    type('Confirm Password *', 'secret123');
    click('Continue');
    await screen.findByText('Set Up Your Company');
    expect(callsOf('bootstrapOwner')).toEqual([['Asha Rao', 'Asha@Example.in', '98765 43210', 'secret123', null]]);

    fireEvent.click(screen.getByText('Create New Company'));
    await screen.findByText('Company Details');
    // The year began last April: today is in March.
    expect((screen.getByLabelText('Financial Year Starts (Year)') as HTMLSelectElement).value).toBe('2024');
    click('Continue');
    expect(await screen.findByText('Company name is required.')).toBeTruthy();
    type('Company Name *', ' Acme Traders ');
    fireEvent.click(screen.getByLabelText('GST Registered'));
    type('GSTIN', '27aaaca1234a1z5');
    // The GSTIN's state must be taken (or the GSTIN corrected) first.
    fireEvent.change(screen.getByLabelText('State'), { target: { value: 'Gujarat' } });
    click('Continue');
    expect(await screen.findByText('This GSTIN is registered in Maharashtra, not Gujarat. Choose "Use this" or correct the GSTIN.')).toBeTruthy();
    expect(callsOf('createCompany')).toHaveLength(0);
    fireEvent.click(await screen.findByRole('button', { name: 'Use this' }));
    expect((screen.getByLabelText('State') as HTMLSelectElement).value).toBe('Maharashtra');
    click('Continue');
    await screen.findByRole('heading', { name: 'Review' });
    expect(callsOf('createCompany')).toEqual([
      [
        {
          name: 'Acme Traders',
          gstin: '27AAACA1234A1Z5',
          pan: 'AAACA1234A',
          address: null,
          state: 'Maharashtra',
          country: 'India',
          fy_start_month: 4,
          fy_start_year: 2024,
          phone: '9876543210',
          email: 'asha@example.in',
          pincode: null,
          business_type: null,
          books_beginning_date: '2024-04-01',
        },
      ],
    ]);
    expect(screen.getByText('01-04-2024 — 31-03-2025')).toBeTruthy();

    // Back and forward again corrects the company instead of making a second one.
    click('Back');
    await screen.findByText('Company Details');
    handlers.updateCompany = () => company('c1', 'Acme Traders Pvt');
    type('Company Name *', 'Acme Traders Pvt');
    click('Continue');
    await screen.findByRole('heading', { name: 'Review' });
    expect(callsOf('createCompany')).toHaveLength(1);
    expect(callsOf('updateCompany')).toHaveLength(1);

    state = 'READY';
    click('Complete Setup');
    await screen.findByText('Setup Complete');
    click('Continue');
    await act(async () => {});
    expect(callsOf('getSessionInfo').length).toBeGreaterThanOrEqual(3);
  });

  it('adds the first bank and makes it the invoice bank', async () => {
    loggedIn = true;
    state = 'SETUP_INCOMPLETE_COMPANY';
    handlers.createCompany = () => company('c1', 'Acme Traders');
    handlers.listAccountGroups = () => [
      { id: 'g-cash', name: 'Cash-in-Hand' },
      { id: 'g-bank', name: 'Bank Accounts' },
    ];
    handlers.createLedger = () => ({ id: 'l1', name: 'HDFC Bank', group_id: 'g-bank' });
    handlers.updateBankMeta = () => null;
    handlers.setDefaultBankLedger = () => company('c1', 'Acme Traders');
    render(<App />);
    fireEvent.click(await screen.findByText('Create New Company'));
    type('Company Name *', 'Acme Traders');
    type('Phone', ' ');
    click('Continue');
    await screen.findByRole('heading', { name: 'Review' });
    fireEvent.click(await screen.findByRole('button', { name: '+ Add Bank' }));
    type('Bank Name', ' HDFC Bank ');
    type('Account Number', '50100123');
    type('Confirm Account Number', '50100124');
    click('Create Bank');
    expect(await screen.findByText('Account numbers do not match')).toBeTruthy();
    type('Confirm Account Number', '50100123');
    type('IFSC', 'hdfc0001234');
    type('Opening Balance (₹)', '1,00,0');
    click('Create Bank');
    expect(await screen.findByText('Opening balance must be a valid amount')).toBeTruthy();
    type('Opening Balance (₹)', '2,500.50');
    click('Create Bank');
    await screen.findByText('Use as Default Invoice Bank');
    // The dialog gone, the focus was left on nothing; it waits on the last step.
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Complete Setup' })));
    expect(callsOf('createLedger')).toEqual([
      [
        'c1',
        { name: 'HDFC Bank', group_id: 'g-bank', party_type: 'NONE', opening_balance_paise: 250050, opening_balance_type: 'DEBIT', gst_registered: false },
      ],
    ]);
    expect(callsOf('updateBankMeta')).toEqual([
      ['c1', { ledger_id: 'l1', bank_account_number: '50100123', bank_ifsc: 'HDFC0001234', bank_name: 'HDFC Bank', bank_branch: null }],
    ]);
    click('Complete Setup');
    await screen.findByText('Setup Complete');
    expect(callsOf('setDefaultBankLedger')).toEqual([['c1', 'l1']]);
  });

  it('says so when the company has no bank group', async () => {
    loggedIn = true;
    state = 'SETUP_INCOMPLETE_COMPANY';
    handlers.createCompany = () => company('c1', 'Acme Traders');
    handlers.listAccountGroups = () => [];
    render(<App />);
    fireEvent.click(await screen.findByText('Create New Company'));
    type('Company Name *', 'Acme Traders');
    click('Continue');
    await screen.findByRole('heading', { name: 'Review' });
    const addBank = await screen.findByRole('button', { name: '+ Add Bank' });
    addBank.focus();
    fireEvent.click(addBank);
    type('Bank Name', 'HDFC Bank');
    click('Create Bank');
    expect(await screen.findByText('Bank Accounts group is unavailable')).toBeTruthy();
    expect(callsOf('createLedger')).toHaveLength(0);
    // Cancelled, the dialog gives the focus back to the button that opened it.
    click('Cancel');
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole('button', { name: '+ Add Bank' })));
  });

  it('secures an existing company with an owner and completes at once', async () => {
    state = 'SETUP_INCOMPLETE_OWNER';
    handlers.bootstrapOwner = () => ({ id: 'u1', display_name: 'Asha Rao', email: 'asha@example.in', phone: '9876543210' });
    render(<App />);
    await screen.findByText('Secure Your Company');
    type('Full Name *', 'Asha Rao');
    type('Email Address *', 'asha@example.in');
    type('Mobile Number *', '9876543210');
    type('Password *', 'secret123');
    type('Confirm Password *', 'secret123');
    type('Designation (optional)', '  Proprietor ');
    click('Continue');
    expect(await screen.findByText('Your company is ready.')).toBeTruthy();
    expect(callsOf('bootstrapOwner')[0][4]).toBe('Proprietor');
  });

  it("shows the core's refusal as it comes", async () => {
    handlers.bootstrapOwner = () => {
      throw 'An account with this email or mobile number already exists';
    };
    render(<App />);
    await screen.findByText('Get Started');
    click('Get Started');
    await fillOwner();
    click('Continue');
    expect(await screen.findByText('An account with this email or mobile number already exists')).toBeTruthy();
  });

  it('asks an existing owner to sign in before making a company', async () => {
    state = 'SETUP_INCOMPLETE_COMPANY';
    handlers.login = () => {
      loggedIn = true;
      return { id: 'u1', username: 'a', display_name: 'A', role: 'OWNER' };
    };
    render(<App />);
    await screen.findByText('Sign in with the Owner account to continue setting up.');
    expect(screen.queryByText('Create New Company')).toBeNull();
    click('Login');
    expect(await screen.findByText('Create New Company')).toBeTruthy();
  });

  it('restores a single company and names it', async () => {
    loggedIn = true;
    state = 'SETUP_INCOMPLETE_COMPANY';
    handlers.previewBackupFile = () => ({
      format: 'RAW_LEGACY',
      company_name: null,
      schema_version: 30,
      needs_migration: true,
      financial_year_count: null,
      exported_at: null,
      source_modified_at: '2024-05-01T10:00:00Z',
    });
    handlers.restoreBackupFile = () => ({ new_company_id: 'c9', company_name: 'Old Books', financial_years_imported: 1 });
    render(<App />);
    await screen.findByText('Restore from Backup');
    click('Restore from Backup');
    const input = screen.getByLabelText('Company backup file (.korvabackup or .db)');
    const file = new File([new Uint8Array([1, 2, 3])], 'books.db');
    Object.defineProperty(file, 'arrayBuffer', { value: async () => new Uint8Array([1, 2, 3]).buffer });
    fireEvent.change(input, { target: { files: [file] } });
    await screen.findByText('Company Name *');
    expect(callsOf('previewBackupFile')).toEqual([['AQID']]);
    click('Restore Company');
    expect(await screen.findByText('Company name is required.')).toBeTruthy();
    type('Company Name *', ' Old Books ');
    click('Restore Company');
    expect(await screen.findByText('"Old Books" has been restored and is ready to use.')).toBeTruthy();
    expect(callsOf('restoreBackupFile')).toEqual([['AQID', 'Old Books']]);
  });
});
