import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RolePermission } from '../api/records';
import type { ScreenEntry } from './navigation/screenRegistry';
import { deferred, handlers, readyInstallation, resetCore } from '../test/fakeCore';

vi.mock('../api/commandApi.gen', async () => ({ commandApi: (await import('../test/fakeCore')).fakeApi }));

const { ScreenSwitch } = await import('./ScreenSwitch');
const { renderShell } = await import('../test/renderShell');
const { AppDataProvider } = await import('./contexts/AppDataContext');
const { SessionProvider } = await import('./contexts/SessionContext');
const { VoucherEntryProvider, VoucherWorkspaceProvider } = await import('./contexts/VoucherContexts');
const { screenRegistry, screenEntryById, dashboardEntry } = await import('./navigation/screenRegistry');
const { readRecentScreens } = await import('./navigation/search');
const { UI_PREFERENCES_KEY } = await import('./preferences');

beforeEach(() => {
  resetCore();
  localStorage.clear();
  document.documentElement.removeAttribute('data-theme');
  readyInstallation();
});
afterEach(cleanup);

describe('the shell', () => {
  it.each([
    ['no start page', null, null, 'Business overview for This Month'],
    ['a start page from the preferences', null, '{"startPage":"items","theme":"dark"}', 'Masters › Items'],
    ['a start page that names no screen', null, '{"startPage":"nowhere"}', 'Business overview for This Month'],
    ['an initial screen from the root', 'companies', '{"startPage":"items"}', 'Manage Companies'],
  ])('opens on %s', async (_, initial, stored, text) => {
    if (stored) localStorage.setItem(UI_PREFERENCES_KEY, stored);
    renderShell(initial);
    expect(await screen.findByText(text)).toBeTruthy();
    if (stored?.includes('dark')) expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  });

  it('refuses nothing while the permissions are on their way', async () => {
    const list = deferred<RolePermission[]>();
    handlers.getMyCompanyRolePermissions = () => list.promise;
    renderShell('users');
    expect(await screen.findByRole('heading', { name: 'Users & Access' })).toBeTruthy();
    expect(screen.queryByText('Access Restricted')).toBeNull();
    await act(async () => list.resolve([{ module: 'DASHBOARD', action: 'VIEW' }]));
    expect(screen.getByText('Access Restricted')).toBeTruthy();
  });

  it('records every navigation as a recent screen', async () => {
    renderShell(null);
    await screen.findByText('Business overview for This Month');
    fireEvent.click(screen.getByRole('button', { name: 'All Tools' }));
    await screen.findByRole('heading', { name: 'All Tools' });
    fireEvent.click(screen.getByRole('button', { name: 'Trial Balance' }));
    expect(await screen.findByRole('heading', { name: 'Trial Balance' })).toBeTruthy();
    expect(readRecentScreens()).toEqual(['trial-balance', 'all-tools']);
  });

  it('hands the focus to a screen opened from Quick Find, unless the screen took it for a field of its own', async () => {
    renderShell(null);
    await screen.findByText('Business overview for This Month');
    const find = async (title: string) => {
      fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
      const field = await screen.findByPlaceholderText('Search screens, reports, tools…');
      fireEvent.change(field, { target: { value: title } });
      fireEvent.keyDown(field, { key: 'Enter' });
    };
    await find('Trial Balance');
    await screen.findByRole('heading', { name: 'Trial Balance' });
    // The screen's area, so the next Tab goes to its first control, not the sidebar.
    expect(document.activeElement?.classList.contains('content')).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'All Tools' }));
    await screen.findByRole('heading', { name: 'All Tools' });
    expect(document.activeElement).toBe(screen.getByPlaceholderText('Search all tools…'));
  });

  it('shows the company data error above the screen', async () => {
    handlers.listMyCompanyAccess = () => {
      throw 'Authentication required.';
    };
    renderShell(null);
    expect(await screen.findByText('Authentication required.')).toBeTruthy();
  });

  it('refuses every tab with a module when no company is active', async () => {
    handlers.getActiveCompany = () => null;
    renderShell('settings-center');
    expect(await screen.findByRole('heading', { name: 'Settings' })).toBeTruthy();
    const sidebar = within(screen.getByRole('navigation', { name: 'Main navigation' }));
    // Home holds only the dashboard, which has a module: the group is not drawn.
    expect(sidebar.queryByRole('button', { name: 'Home' })).toBeNull();
    expect(sidebar.queryByRole('button', { name: 'New Sale' })).toBeNull();
    expect(sidebar.getByRole('button', { name: 'Settings Center' })).toBeTruthy();
  });
});

describe('the screen switch', () => {
  it('shows a screen for every registry entry', () => {
    for (const entry of screenRegistry) {
      const { container, unmount } = render(
        <SessionProvider>
          <AppDataProvider>
            <VoucherEntryProvider>
              <VoucherWorkspaceProvider>
                <ScreenSwitch entry={entry} previous={entry} companyId="c1" onNavigate={() => {}} />
              </VoucherWorkspaceProvider>
            </VoucherEntryProvider>
          </AppDataProvider>
        </SessionProvider>,
      );
      expect(container.textContent, entry.id).not.toBe('');
      unmount();
    }
  });

  it('shows the print centre only for a document of the active company, and else says where to print from', () => {
    const print = { id: 'print-center', title: 'Print', category: 'Sales' as const, tab: 'print-center', params: { voucherId: 'v1', returnTo: 'nowhere' } };
    const empty = render(<ScreenSwitch entry={{ ...print, params: {} }} previous={print} companyId="c1" onNavigate={() => {}} />);
    expect(empty.container.textContent).toContain('Choose a document to print');
    empty.unmount();
    const noCompany = render(<ScreenSwitch entry={print} previous={print} companyId={null} onNavigate={() => {}} />);
    expect(noCompany.container.textContent).toContain('Select or create a company first.');
    noCompany.unmount();
    render(<ScreenSwitch entry={print} previous={print} companyId="c1" onNavigate={() => {}} />);
    expect(screen.getByRole('heading', { name: 'Print Center' })).toBeTruthy();
  });

  it('goes back from the print centre to the very screen the user came from', () => {
    const ledger = { ...screenEntryById('ledger-report')!, params: { reportTab: 'ledger', ledgerId: 'l1' } };
    const print = { id: 'print-center', title: 'Print', category: 'Sales' as const, tab: 'print-center', params: { voucherId: 'v1', returnTo: 'ledger-report' } };
    const onNavigate = vi.fn();
    render(<ScreenSwitch entry={print} previous={ledger} companyId="c1" onNavigate={onNavigate} />);
    fireEvent.click(screen.getByRole('button', { name: '← Back' }));
    expect(onNavigate).toHaveBeenCalledWith({ ...ledger, params: { ...ledger.params, opening: 'list' } });
  });

  it('goes back to the report that asked for the print when the user moved on from the one the screen was opened on', () => {
    const opened = screenEntryById('trial-balance')!;
    const print = { id: 'print-center', title: 'Print', category: 'Sales' as const, tab: 'print-center', params: { voucherId: 'v1', returnTo: 'day-book' } };
    const onNavigate = vi.fn();
    render(<ScreenSwitch entry={print} previous={opened} companyId="c1" onNavigate={onNavigate} />);
    fireEvent.click(screen.getByRole('button', { name: '← Back' }));
    const dayBook = screenEntryById('day-book')!;
    expect(onNavigate).toHaveBeenCalledWith({ ...dayBook, params: { ...dayBook.params, opening: 'list' } });
  });

  // Back from the print of an invoice opened a new invoice, not the list it was printed from.
  it.each(['sales-invoice', 'purchase-invoice', 'credit-notes', 'receipt', 'journal', 'delivery-notes'])('back from a print opens %s on its list', async (id) => {
    const asked = screenEntryById(id)!;
    const print = { id: 'print-center', title: 'Print', category: 'Sales' as const, tab: 'print-center', params: { voucherId: 'v1', returnTo: id } };
    const onNavigate = vi.fn();
    render(<ScreenSwitch entry={print} previous={asked} companyId="c1" onNavigate={onNavigate} />);
    fireEvent.click(screen.getByRole('button', { name: '← Back' }));
    const back = onNavigate.mock.calls[0][0] as ScreenEntry;
    cleanup();
    render(
      <SessionProvider>
        <AppDataProvider>
          <VoucherEntryProvider>
            <VoucherWorkspaceProvider>
              <ScreenSwitch entry={back} previous={print} companyId="c1" onNavigate={() => {}} />
            </VoucherWorkspaceProvider>
          </VoucherEntryProvider>
        </AppDataProvider>
      </SessionProvider>,
    );
    expect(await screen.findByRole('button', { name: /^\+ New / })).toBeTruthy();
  });

  it('leaves an unknown tab empty', () => {
    const odd = { ...dashboardEntry(), tab: 'no-such-tab' };
    const { container } = render(<ScreenSwitch entry={odd} previous={odd} companyId="c1" onNavigate={() => {}} />);
    expect(container.textContent).toBe('');
    expect(screenEntryById('pos')?.tab).toBe('pos');
  });
});
