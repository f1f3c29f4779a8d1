// The top bar's labels and menus against the fake core.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TeamConfig } from '../../api/records';
import { callsOf, company, deferred, handlers, readyInstallation, resetCore, unhandled, year } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/events', () => ({ listen: () => new Promise(() => {}) }));

const { connectionLabel, financialYearLabel } = await import('./labels');
const { ChangePasswordDialog, newPasswordProblem } = await import('./ChangePasswordDialog');
const { renderShell } = await import('../../test/renderShell');

beforeEach(() => {
  resetCore();
  localStorage.clear();
  readyInstallation();
});
afterEach(cleanup);

describe('labels', () => {
  it.each([
    ['LOCAL', 'Local Mode'],
    ['CONNECTED', 'Team Mode · Connected'],
    ['CONNECTING', 'Team Mode · connecting'],
    ['DISCONNECTED', 'Team Mode · disconnected'],
    ['WRONG_COMPANY', 'Team Mode · wrong company'],
    ['SERVER_ERROR', 'Team Mode · server error'],
  ] as const)('connection %s reads "%s"', (state, text) => {
    expect(connectionLabel(state)).toBe(text);
  });

  it.each([
    ['2024-04-01', '2025-03-31', 'FY 2024–25'],
    ['2025-01-01', '2025-12-31', 'FY 2025'],
    ['1999-04-01', '2000-03-31', 'FY 1999–00'],
  ])('a year from %s to %s is %s', (start, end, label) => {
    expect(financialYearLabel(start, end)).toBe(label);
  });
});

describe('ChangePasswordDialog', () => {
  it.each([
    ['1234567', 'different', 'New password must be at least 8 characters'],
    ['12345678', '12345679', 'New password and confirmation do not match'],
    ['12345678', '12345678', null],
  ])('new "%s" confirmed "%s" gives %s', (next, confirmation, problem) => {
    expect(newPasswordProblem(next, confirmation)).toBe(problem);
  });

  async function fillAndSave(current: string, next: string, confirmation: string) {
    fireEvent.change(screen.getByLabelText('Current Password'), { target: { value: current } });
    fireEvent.change(screen.getByLabelText('New Password'), { target: { value: next } });
    fireEvent.change(screen.getByLabelText('Confirm New Password'), { target: { value: confirmation } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
  }

  it('refuses a short password without asking the core, shows the core’s refusal as it comes, then succeeds', async () => {
    const onClose = vi.fn();
    render(<ChangePasswordDialog userId="u1" onClose={onClose} />);
    await fillAndSave('old-pass1', 'abc1234', 'mismatch');
    expect(screen.getByRole('alert').textContent).toBe('New password must be at least 8 characters');
    expect(callsOf('changePassword')).toEqual([]);
    handlers.changePassword = () => {
      throw 'Current password is incorrect';
    };
    await fillAndSave('old-pass1', 'new-pass1', 'new-pass1');
    expect(screen.getByRole('alert').textContent).toBe('Current password is incorrect');
    expect((screen.getByLabelText('New Password') as HTMLInputElement).value).toBe('new-pass1');
    handlers.changePassword = () => null;
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(callsOf('changePassword').at(-1)).toEqual(['u1', 'old-pass1', 'new-pass1']);
    expect(screen.getByText('Your password has been updated.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalled();
  });

  it('opens at its first field and closes on Escape', () => {
    const onClose = vi.fn();
    render(<ChangePasswordDialog userId="u1" onClose={onClose} />);
    expect(document.activeElement).toBe(screen.getByLabelText('Current Password'));
    fireEvent.keyDown(screen.getByLabelText('Current Password'), { key: 'Escape' });
    expect(onClose).toHaveBeenCalled();
  });

  it('closes on a press outside the panel only', () => {
    const onClose = vi.fn();
    render(<ChangePasswordDialog userId="u1" onClose={onClose} />);
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    expect(onClose).toHaveBeenCalled();
  });
});

async function shell(options: Parameters<typeof renderShell>[1] = {}) {
  renderShell(null, options);
  await screen.findByText('Business overview for This Month');
  return within(screen.getByRole('banner'));
}

describe('TopBar', () => {
  it.each([
    ['a failed configuration read', () => Promise.reject('database is locked'), 'Team Mode · server error'],
    ['local mode', () => ({ mode: 'LOCAL', server_address: null }), 'Local Mode'],
    ['team mode without an address', () => ({ mode: 'TEAM', server_address: null }), 'Team Mode · disconnected'],
  ])('shows the connection of %s', async (_, config, label) => {
    handlers.getTeamConfig = config;
    const bar = await shell();
    expect(await bar.findByTitle('Accounting data connection mode')).toBeTruthy();
    expect(bar.getByTitle('Accounting data connection mode').textContent).toBe(label);
  });

  // The bar read the mode only on opening and on a company change: it said
  // "Local Mode" while the server ran, and "Connected" after it was stopped.
  it('follows Team Mode as it is started and switched off on the settings screen', async () => {
    let stored: TeamConfig = { mode: 'LOCAL', server_enabled: false, port: 8787, company_id: null, server_name: 'KORVA Team Server', server_address: null, device_id: 'd1' };
    handlers.getTeamConfig = () => stored;
    handlers.saveTeamConfig = (config) => ((stored = config), null);
    handlers.startTeamServer = () => 'http://127.0.0.1:8787';
    handlers.testTeamConnection = () => ({ status: 'ok', server_version: '0.1.13', company_id: 'c1', company_name: 'Acme Traders', database_mode: 'TEAM', server_time: '' });
    renderShell('settings-center');
    const bar = within(await screen.findByRole('banner'));
    const tag = () => bar.getByTitle('Accounting data connection mode').textContent;
    await waitFor(() => expect(tag()).toBe('Local Mode'));
    fireEvent.click(await screen.findByRole('button', { name: 'Application' }));
    const mode = await screen.findByLabelText('Mode', { selector: 'select' });
    fireEvent.change(mode, { target: { value: 'TEAM' } });
    fireEvent.change(screen.getByLabelText('Server role', { selector: 'select' }), { target: { value: 'server' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Start Team Server' })));
    await waitFor(() => expect(tag()).toBe('Team Mode · Connected'));
    fireEvent.change(screen.getByLabelText('Mode', { selector: 'select' }), { target: { value: 'LOCAL' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save Team Settings' })));
    await waitFor(() => expect(tag()).toBe('Local Mode'));
  });

  it('tells a server of another company from an unreachable one', async () => {
    handlers.getTeamConfig = () => ({ mode: 'TEAM', server_address: 'http://10.0.0.5:4000' });
    handlers.testTeamConnection = () => {
      throw 'WRONG_COMPANY';
    };
    const bar = await shell();
    await waitFor(() => expect(bar.getByTitle('Accounting data connection mode').textContent).toBe('Team Mode · wrong company'));
    expect(callsOf('testTeamConnection')).toEqual([['http://10.0.0.5:4000', 'c1']]);
  });

  it('drops a connection answer that arrives after the company changed', async () => {
    const bharat = company('c2', 'Bharat Stores');
    const acme = company('c1', 'Acme Traders');
    let active = acme;
    handlers.listCompanies = () => [acme, bharat];
    handlers.listMyCompanyAccess = () => [
      { company_id: 'c1', company_name: 'Acme Traders', role_id: 'OWNER' },
      { company_id: 'c2', company_name: 'Bharat Stores', role_id: 'ACCOUNTANT' },
    ];
    handlers.getActiveCompany = () => active;
    handlers.setActiveCompany = (id) => ((active = id === 'c2' ? bharat : acme), null);
    handlers.getTeamConfig = () => ({ mode: 'TEAM', server_address: 'http://server' });
    const health = { status: 'ok', server_version: '0.1.13', company_id: 'c2', company_name: 'Bharat Stores', database_mode: 'TEAM', server_time: '' };
    const first = deferred<typeof health>();
    handlers.testTeamConnection = (_, id) => (id === 'c1' ? first.promise : health);
    const bar = await shell();
    fireEvent.click(bar.getByRole('button', { name: 'Acme Traders' }));
    const menu = within(bar.getByRole('menu', { name: 'Companies' }));
    expect(menu.getByText('Accountant')).toBeTruthy();
    await act(async () => fireEvent.click(menu.getByRole('menuitemradio', { name: /Bharat Stores/ })));
    await waitFor(() => expect(bar.getByTitle('Accounting data connection mode').textContent).toBe('Team Mode · Connected'));
    await act(async () => first.reject('SERVER_ERROR'));
    expect(bar.getByTitle('Accounting data connection mode').textContent).toBe('Team Mode · Connected');
  });

  it('switches the current year, and shows why when the core refuses', async () => {
    const years = [year('c1', '2025-04-01', '2026-03-31', false), { ...year('c1', '2024-04-01', '2025-03-31', true), is_closed: true }];
    handlers.listFinancialYears = () => years;
    const bar = await shell();
    const button = await bar.findByRole('button', { name: 'FY 2024–25' });
    expect(button.getAttribute('title')).toBe('01-04-2024 — 31-03-2025');
    fireEvent.click(button);
    const menu = within(bar.getByRole('menu', { name: 'Financial years' }));
    expect(menu.getAllByRole('menuitemradio').map((item) => item.textContent)).toEqual(['FY 2025–26', 'FY 2024–25 · closed']);
    handlers.setCurrentFinancialYear = () => {
      throw 'Financial year fy-2025-04-01 not found';
    };
    await act(async () => fireEvent.click(menu.getByRole('menuitemradio', { name: 'FY 2025–26' })));
    expect(menu.getByText('Financial year fy-2025-04-01 not found')).toBeTruthy();
    handlers.setCurrentFinancialYear = () => {
      years[0] = { ...years[0], is_current: true };
      years[1] = { ...years[1], is_current: false };
      return null;
    };
    await act(async () => fireEvent.click(menu.getByRole('menuitemradio', { name: 'FY 2025–26' })));
    expect(callsOf('setCurrentFinancialYear').at(-1)).toEqual(['c1', 'fy-2025-04-01']);
    expect(bar.queryByRole('menu')).toBeNull();
    expect(bar.getByRole('button', { name: 'FY 2025–26' })).toBeTruthy();
  });

  it('keeps the user menu open with the reason when lock or logout fails', async () => {
    handlers.logout = () => {
      throw 'database is locked';
    };
    const bar = await shell();
    fireEvent.click(bar.getByRole('button', { name: 'Asha Rao' }));
    await act(async () => fireEvent.click(bar.getByRole('menuitem', { name: 'Lock' })));
    expect(bar.getByText(unhandled('lockSession'))).toBeTruthy();
    await act(async () => fireEvent.click(bar.getByRole('menuitem', { name: 'Logout' })));
    expect(bar.getByText('database is locked')).toBeTruthy();
    expect(bar.getByRole('menu', { name: 'User' })).toBeTruthy();
    // A press outside the bar closes the menu.
    fireEvent.mouseDown(document.body);
    expect(bar.queryByRole('menu')).toBeNull();
  });

  it('offers in "+ New", the sidebar\'s quick row and the voucher switcher only what the role may create', async () => {
    handlers.getMyCompanyRolePermissions = () => [
      { module: 'DASHBOARD', action: 'VIEW' },
      { module: 'SALES', action: 'VIEW' },
      { module: 'SALES', action: 'CREATE' },
      { module: 'PURCHASE', action: 'VIEW' },
      { module: 'PARTIES', action: 'VIEW' },
      { module: 'PAYMENT', action: 'VIEW' },
      { module: 'PAYMENT', action: 'CREATE' },
    ];
    const bar = await shell();
    await waitFor(() => {
      fireEvent.click(bar.getByRole('button', { name: '+ New' }));
      expect(bar.getAllByRole('menuitem').map((item) => item.textContent)).toEqual(['Sales Invoice', 'Payment']);
    });
    fireEvent.click(bar.getByRole('button', { name: '+ New' }));
    const sidebar = within(screen.getByRole('navigation', { name: 'Main navigation' }));
    expect(sidebar.getByRole('button', { name: 'New Sale' })).toBeTruthy();
    expect(sidebar.queryByRole('button', { name: 'New Purchase' })).toBeNull();
    // The payment form fills the window: its switcher opens as a drawer.
    fireEvent.keyDown(window, { key: 'F5' });
    fireEvent.click(await screen.findByRole('button', { name: 'Vouchers' }));
    const switcher = within(screen.getByRole('dialog', { name: 'Voucher Switcher' }));
    const entries = switcher.getAllByRole('button').filter((b) => b.classList.contains('switcher-entry'));
    // Delivery notes have no permission module of their own.
    expect(entries.map((b) => b.textContent?.replace(/Ctrl.*/, ''))).toEqual(['Sales', 'Payment', 'Delivery Note / Challan']);
  });

  it('shows no "+ New" to a role that may create nothing', async () => {
    handlers.getMyCompanyRolePermissions = () => ['DASHBOARD', 'SALES', 'PARTIES'].map((module) => ({ module, action: 'VIEW' }));
    const bar = await shell();
    await waitFor(() => expect(bar.queryByRole('button', { name: '+ New' })).toBeNull());
  });

  it('opens "+ New" entries at once, and asks before switching companies with unsaved changes', async () => {
    const onSwitchCompany = vi.fn();
    const bar = await shell({ form: {}, onSwitchCompany });
    fireEvent.click(bar.getByRole('button', { name: '+ New' }));
    fireEvent.click(bar.getByRole('menuitem', { name: 'Party' }));
    expect(screen.getByRole('heading', { name: 'Parties' })).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Narration'), { target: { value: 'x' } });
    fireEvent.click(bar.getByRole('button', { name: 'Acme Traders' }));
    fireEvent.click(bar.getByRole('menuitem', { name: 'Switch Company' }));
    const dialog = within(screen.getByRole('alertdialog', { name: 'Unsaved changes' }));
    fireEvent.click(dialog.getByRole('button', { name: 'Stay Here' }));
    expect(onSwitchCompany).not.toHaveBeenCalled();
    fireEvent.click(bar.getByRole('button', { name: 'Acme Traders' }));
    fireEvent.click(bar.getByRole('menuitem', { name: 'Switch Company' }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Discard & Switch' })));
    expect(onSwitchCompany).toHaveBeenCalledTimes(1);
  });
});
