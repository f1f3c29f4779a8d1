// The settings hub: its search, its categories, and the two sections that
// edit the workstation's preferences.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { handlers, readyInstallation, resetCore, session } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));

const { searchSettings, settingsCatalogue } = await import('./catalogue');
const { SettingsCenter } = await import('./SettingsCenter');
const { SettingsLinkRow, SettingsStatusBadge } = await import('./SettingsParts');
const { latestBackupAt } = await import('./sections/DataBackupSettings');
const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { SessionProvider } = await import('../../shell/contexts/SessionContext');
const { readUiPreferences, UI_PREFERENCES_KEY } = await import('../../shell/preferences');
const { screenEntryById } = await import('../../shell/navigation/screenRegistry');

function Providers({ children }: { children: ReactNode }) {
  return (
    <SessionProvider>
      <AppDataProvider>{children}</AppDataProvider>
    </SessionProvider>
  );
}

beforeEach(() => {
  resetCore();
  readyInstallation();
  localStorage.clear();
  document.documentElement.removeAttribute('data-theme');
  document.documentElement.removeAttribute('data-density');
});
afterEach(cleanup);

const titles = (query: string) => searchSettings(query).map((entry) => entry.title);

describe('searchSettings', () => {
  it.each([
    ['negative', ['Prevent Negative Stock']],
    ['  NeGaTiVe ', ['Prevent Negative Stock']],
    ['gst reports', ['GST Reports']],
    ['reports gst', []],
    ['tally', ['Import from Tally', 'Export to Tally']],
  ])('"%s" finds %j', (query, expected) => {
    expect(titles(query)).toEqual(expected);
  });

  it('lists the whole catalogue for an empty query', () => {
    expect(searchSettings('   ')).toHaveLength(settingsCatalogue.length);
    expect(settingsCatalogue).toHaveLength(48);
  });
});

describe('SettingsCenter', () => {
  const show = (initialCategory?: string, onNavigate = vi.fn()) =>
    render(<SettingsCenter onNavigate={onNavigate} initialCategory={initialCategory} />, { wrapper: Providers });
  const activeCategory = () => screen.getByRole('navigation', { name: 'Settings categories' }).querySelector('[aria-current="page"]')?.textContent;

  it('lists the eleven categories and opens on the one it was given', async () => {
    show('data-backup');
    expect(within(screen.getByRole('navigation', { name: 'Settings categories' })).getAllByRole('button')).toHaveLength(11);
    expect(activeCategory()).toBe('Data & Backup');
    expect(await screen.findByText('No backup taken yet')).toBeTruthy();
    cleanup();
    show();
    expect(activeCategory()).toBe('Business Profile');
    expect(await screen.findByText('Name: Acme Traders')).toBeTruthy();
  });

  it('selects the category of a match and empties the search', () => {
    show();
    const search = screen.getByPlaceholderText('Search settings (e.g. invoice number, GST, backup, negative stock)');
    fireEvent.change(search, { target: { value: 'reports gst' } });
    expect(screen.getByText('No matching setting.')).toBeTruthy();
    fireEvent.change(search, { target: { value: 'NEGATIVE' } });
    const results = within(screen.getByRole('listbox', { name: 'Matching settings' }));
    fireEvent.click(results.getByRole('option', { name: 'Prevent Negative Stock Items & Inventory' }));
    expect(activeCategory()).toBe('Items & Inventory');
    expect((search as HTMLInputElement).value).toBe('');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('saves the numbering mode over the stored record, keeping the collapsed switcher', () => {
    localStorage.setItem(UI_PREFERENCES_KEY, JSON.stringify({ voucherSwitcherCollapsed: false }));
    show('numbering');
    fireEvent.change(screen.getByLabelText('Default numbering mode (Sales & Purchase)'), { target: { value: 'MANUAL' } });
    // The switcher was collapsed after the section was shown.
    localStorage.setItem(UI_PREFERENCES_KEY, JSON.stringify({ voucherSwitcherCollapsed: true }));
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.getByText('Saved successfully.')).toBeTruthy();
    expect(readUiPreferences()).toMatchObject({ defaultNumberingMode: 'MANUAL', voucherSwitcherCollapsed: true });
    fireEvent.change(screen.getByLabelText('Default numbering mode (Sales & Purchase)'), { target: { value: 'AUTO' } });
    expect(screen.queryByText('Saved successfully.')).toBeNull();
  });

  it('applies the look only on Save, and Reset to Defaults keeps the voucher preferences', () => {
    localStorage.setItem(
      UI_PREFERENCES_KEY,
      JSON.stringify({ startPage: 'items', defaultNumberingMode: 'MANUAL', defaultValuationMethod: 'FIFO', voucherSwitcherCollapsed: true }),
    );
    show('application');
    expect((screen.getByLabelText('Number Format') as HTMLInputElement).value).toBe('₹12,34,567.00');
    fireEvent.change(screen.getByLabelText('Theme'), { target: { value: 'dark' } });
    fireEvent.change(screen.getByLabelText('UI Density'), { target: { value: 'compact' } });
    expect(document.documentElement.hasAttribute('data-theme')).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(document.documentElement.getAttribute('data-density')).toBe('compact');
    fireEvent.click(screen.getByRole('button', { name: 'Reset to Defaults' }));
    expect(document.documentElement.hasAttribute('data-theme')).toBe(false);
    expect(document.documentElement.hasAttribute('data-density')).toBe(false);
    expect(readUiPreferences()).toEqual({
      theme: 'system',
      density: 'comfortable',
      startPage: 'dashboard',
      defaultNumberingMode: 'MANUAL',
      defaultValuationMethod: 'FIFO',
      voucherSwitcherCollapsed: true,
    });
  });

  it('restricts users and roles to owners and admins', async () => {
    const base = session('READY');
    handlers.getSessionInfo = () => ({ ...base, user: { ...base.user!, role: 'ACCOUNTANT' } });
    show('users-permissions');
    expect(await screen.findByText('Restricted — Owner or Admin access required to manage users and roles.')).toBeTruthy();
  });
});

describe('shared building blocks', () => {
  it.each([
    ['Not Configured', 'status-badge status-badge-muted'],
    ['Setup Required', 'status-badge status-badge-muted'],
    ['Error', 'status-badge status-badge-danger'],
    ['Connected', 'status-badge'],
    ['Sandbox Ready', 'status-badge'],
    ['Authorization Required', 'status-badge'],
  ])('the badge for "%s" has class "%s"', (status, className) => {
    render(<SettingsStatusBadge status={status} />);
    expect(screen.getByText(status).className).toBe(className);
  });

  it('disables "Open" for a target that names no screen', () => {
    const onNavigate = vi.fn();
    render(
      <>
        <SettingsLinkRow title="About" description="x" targetId="about" onNavigate={onNavigate} />
        <SettingsLinkRow title="Gone" description="x" targetId="no-such-screen" onNavigate={onNavigate} />
      </>,
    );
    expect((screen.getByRole('button', { name: 'Open Gone' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Open About' }));
    expect(onNavigate).toHaveBeenCalledWith(screenEntryById('about'));
  });

  it('takes the newest backup by its time text', () => {
    expect(latestBackupAt([{ created_at: '2025-01-02T10:00:00Z' }, { created_at: '2025-03-01T09:00:00Z' }, {}])).toBe('2025-03-01T09:00:00Z');
    expect(latestBackupAt([])).toBeNull();
  });
});
