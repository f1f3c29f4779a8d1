// The gates in front of the shell, with the core's answers faked.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { callsOf, deferred, handlers, readyInstallation, resetCore, session } from './test/fakeCore';

vi.mock('./api/commandApi.gen', async () => ({ commandApi: (await import('./test/fakeCore')).fakeApi }));
vi.mock('./host/invoke', () => ({ invoke: () => Promise.resolve(null), launchToken: () => 'x' }));

const { App } = await import('./App');
// The company selector and the shell load apart from the start-up pages: here
// once up front, as the page fetches them while its first form shows.
await import('./ApplicationPart');

beforeEach(() => {
  resetCore();
  localStorage.clear();
});
afterEach(cleanup);

describe('start-up gates', () => {
  it('asks for the session and the start-up check at once, and waits on the check', async () => {
    const check = deferred<null>();
    handlers.getStartupRecovery = () => check.promise;
    handlers.getSessionInfo = () => session('FIRST_RUN');
    render(<App />);
    expect(screen.getByText('Checking application data...')).toBeTruthy();
    await act(async () => {});
    expect(callsOf('getSessionInfo')).toHaveLength(1);
    await act(async () => check.resolve(null));
    expect(await screen.findByText('Welcome to KORVA ERP')).toBeTruthy();
    expect(callsOf('getStartupRecovery')).toHaveLength(1);
  });

  it('shows a master-database problem before any login', async () => {
    handlers.getStartupRecovery = () => ({
      category: 'MASTER_DB_FAILURE',
      company_name: null,
      message: 'The master database could not be opened safely.',
      audit_available: false,
    });
    handlers.getSessionInfo = () => session('LOGIN_REQUIRED');
    render(<App />);
    expect(await screen.findByText('KORVA ERP detected a database problem.')).toBeTruthy();
    expect(screen.getByText('AUDIT UNAVAILABLE — MASTER DB FAILURE')).toBeTruthy();
    expect(screen.queryByText('Sign in to KORVA ERP')).toBeNull();
  });

  it('treats a failed start-up check as a master-database problem', async () => {
    handlers.getSessionInfo = () => session('READY');
    render(<App />);
    expect(await screen.findByText('The master database could not be opened safely.')).toBeTruthy();
    expect(screen.queryByText('Select Company')).toBeNull();
  });

  it('asks for login first on a company-database problem, then shows the problem, never the selector', async () => {
    readyInstallation();
    handlers.getStartupRecovery = () => ({
      category: 'CORRUPT_COMPANY_DB',
      company_name: 'Acme Traders',
      message: 'A registered company database could not be opened safely.',
      audit_available: true,
    });
    let loggedIn = false;
    handlers.getSessionInfo = () => session(loggedIn ? 'READY' : 'LOGIN_REQUIRED');
    handlers.login = () => {
      loggedIn = true;
      return { id: 'u1', username: 'a', display_name: 'A', role: 'OWNER' };
    };
    render(<App />);
    await screen.findByText('Sign in to KORVA ERP');
    fireEvent.click(screen.getByRole('button', { name: 'Login' }));
    expect(
      await screen.findByText('A registered company database could not be opened safely. Affected company: Acme Traders.'),
    ).toBeTruthy();
    expect(screen.queryByText('AUDIT UNAVAILABLE — MASTER DB FAILURE')).toBeNull();
    expect(screen.queryByText('Select Company')).toBeNull();
  });

  it('sends the user to login when the session cannot be read', async () => {
    handlers.getStartupRecovery = () => null;
    render(<App />);
    expect(await screen.findByText('Sign in to KORVA ERP')).toBeTruthy();
    expect(callsOf('listCompanies')).toHaveLength(0);
  });

  it.each([
    ['LOGIN_REQUIRED', true, 'Sign in to KORVA ERP'],
    ['READY', true, 'Locked'],
    ['SETUP_INCOMPLETE_OWNER', false, 'Secure Your Company'],
    ['SETUP_INCOMPLETE_COMPANY', false, 'Sign in with the Owner account to continue setting up.'],
  ])('opens %s (locked %s) on %j', async (state, locked, text) => {
    readyInstallation();
    handlers.getSessionInfo = () => session(state, { locked });
    render(<App />);
    expect(await screen.findByText(text)).toBeTruthy();
  });

  it('shows an unknown set-up state as nothing', async () => {
    readyInstallation();
    handlers.getSessionInfo = () => session('SOMETHING_NEW');
    const { container } = render(<App />);
    await act(async () => {});
    expect(container.textContent).toBe('');
  });
});

describe('from the selector to the shell', () => {
  it('lists only accessible active companies and opens one', async () => {
    readyInstallation();
    const acme = await handlers.listCompanies!();
    // A role in a company that is no longer active contributes nothing.
    handlers.listMyCompanyAccess = () => [
      { company_id: 'c1', company_name: 'Acme Traders', role_id: 'OWNER' },
      { company_id: 'gone', company_name: 'Old Books', role_id: 'OWNER' },
    ];
    handlers.listCompanies = () => acme;
    render(<App />);
    await screen.findByText('Select Company');
    expect(screen.getByText('Welcome, Asha Rao')).toBeTruthy();
    expect(await screen.findByText(/FY 2024-25/)).toBeTruthy();
    expect(screen.queryByText('Old Books')).toBeNull();
    fireEvent.click(await screen.findByRole('button', { name: 'Open Company' }));
    expect(await screen.findByText('Business overview for This Month')).toBeTruthy();
    expect(callsOf('setActiveCompany')).toEqual([['c1']]);
  });

  it('reopens the shell directly after lock and unlock, on its first screen', async () => {
    readyInstallation();
    let locked = false;
    handlers.getSessionInfo = () => session('READY', { locked });
    handlers.lockSession = () => {
      locked = true;
      return null;
    };
    handlers.unlockSession = () => {
      locked = false;
      return null;
    };
    render(<App />);
    fireEvent.click(await screen.findByRole('button', { name: 'Open Company' }));
    await screen.findByText('Business overview for This Month');
    const sidebar = within(screen.getByRole('navigation'));
    fireEvent.click(sidebar.getByRole('button', { name: 'Items & Stock' }));
    fireEvent.click(sidebar.getByRole('button', { name: 'Items' }));
    await screen.findByText('Masters › Items');
    fireEvent.click(screen.getByRole('button', { name: 'Asha Rao' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Lock' }));
    await screen.findByText('Locked');
    fireEvent.click(screen.getByRole('button', { name: 'Unlock' }));
    expect(await screen.findByText('Business overview for This Month')).toBeTruthy();
    expect(screen.queryByText('Select Company')).toBeNull();
  });

  it('neither offers nor opens a screen without VIEW', async () => {
    readyInstallation({ without: ['SALES'] });
    render(<App />);
    fireEvent.click(await screen.findByRole('button', { name: 'Open Company' }));
    await screen.findByText('Business overview for This Month');
    const sidebar = within(screen.getByRole('navigation'));
    fireEvent.click(sidebar.getByRole('button', { name: 'Sales' }));
    fireEvent.click(sidebar.getByRole('button', { name: 'Purchases' }));
    // The role's grants arrive after the dashboard; the sidebar then drops Sales.
    await waitFor(() => expect(sidebar.queryByRole('button', { name: 'Sales Invoice' })).toBeNull());
    expect(sidebar.queryByRole('button', { name: 'New Sale' })).toBeNull();
    expect(sidebar.getByRole('button', { name: 'Purchase Invoice' })).toBeTruthy();
    // Quotations have no permission module of their own.
    expect(sidebar.getByRole('button', { name: 'Quotations' })).toBeTruthy();
    // Quick Find does not offer it either.
    fireEvent.click(screen.getByRole('button', { name: /Search screens, reports, tools/ }));
    fireEvent.change(screen.getByPlaceholderText('Search screens, reports, tools…'), { target: { value: 'sales invoice' } });
    const found = within(screen.getByRole('dialog', { name: 'Quick Find' }));
    expect(found.queryByText('Sales Invoice', { exact: true })).toBeNull();
    fireEvent.keyDown(screen.getByPlaceholderText('Search screens, reports, tools…'), { key: 'Escape' });
    // A shortcut still reaching it is refused.
    fireEvent.keyDown(window, { key: 'F8' });
    expect(await screen.findByText('Access Restricted')).toBeTruthy();
    expect(screen.getByText('You do not have permission to access this section.')).toBeTruthy();
  });
});
