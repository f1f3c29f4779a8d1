import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { callsOf, company, handlers, readyInstallation, resetCore, year } from '../../test/fakeCore';
import { pressUntil } from '../../test/pressUntil';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { SessionProvider } = await import('../../shell/contexts/SessionContext');
const { CompanySelector } = await import('./CompanySelector');
const { selectorYearLabel } = await import('./CompanyEntry');
const { reopenSettingsAfterReload } = await import('../../shell/navigation/reopen');

const onOpened = vi.fn();

function renderSelector() {
  return render(
    <SessionProvider>
      <AppDataProvider>
        <CompanySelector onOpened={onOpened} onCreateCompany={() => {}} onImportCompany={() => {}} />
      </AppDataProvider>
    </SessionProvider>,
  );
}

beforeEach(() => {
  resetCore();
  onOpened.mockReset();
  readyInstallation();
});
afterEach(cleanup);

describe('the company selector', () => {
  it('labels the year from its start and end', () => {
    expect(selectorYearLabel(year('c', '2024-04-01', '2025-03-31'))).toBe('FY 2024-25');
  });

  it('shows the data file and the last opening of a company', async () => {
    handlers.listCompanies = () => [company('c1', 'Acme Traders', { last_opened_at: '2025-01-05T09:30:00Z' })];
    renderSelector();
    expect(await screen.findByText(/Data: \/data\/companies\/c1\.db/)).toBeTruthy();
    expect(screen.getByText('Last Opened: 05-01-2025 15:00')).toBeTruthy();
    expect(screen.getByText('App Data Location: /data')).toBeTruthy();
  });

  it('offers no opening for a company whose data file is unavailable', async () => {
    handlers.getDataStorageInfo = () => ({ company_db_path: null });
    renderSelector();
    expect(await screen.findByText('Data file unavailable')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Open Company' }) as HTMLButtonElement).disabled).toBe(true);
  });

  // A Team Mode save reloads the page; it stopped at the selector without a
  // word. The company it had open opens again by itself, once.
  it('opens the company a page that reloaded itself had open', async () => {
    const list = [company('c1', 'Acme Traders'), company('c2', 'Beta Stores')];
    handlers.listCompanies = () => list;
    handlers.listMyCompanyAccess = () => list.map((c) => ({ company_id: c.id, company_name: c.name, role_id: 'OWNER' }));
    handlers.setActiveCompany = () => null;
    reopenSettingsAfterReload('application', 'c2');
    renderSelector();
    await vi.waitFor(() => expect(onOpened).toHaveBeenCalledTimes(1));
    expect(callsOf('setActiveCompany')).toEqual([['c2']]);
    expect(sessionStorage.getItem('korva.reopen-company')).toBeNull();
  });

  it('names the company when it cannot be opened', async () => {
    handlers.listFinancialYears = () => {
      throw 'Company database is missing';
    };
    renderSelector();
    fireEvent.click(await screen.findByRole('button', { name: 'Open Company' }));
    expect(await screen.findByText('Unable to open company data for "Acme Traders". Data file unavailable.')).toBeTruthy();
    expect(onOpened).not.toHaveBeenCalled();
  });

  it('searches from seven companies on', async () => {
    const names = ['Acme', 'Bharat', 'Chola', 'Deccan', 'Eastern', 'Fortune', 'Ganga'];
    const list = names.map((name, i) => company(`c${i}`, name));
    handlers.listCompanies = () => list;
    handlers.listMyCompanyAccess = () => list.map((c) => ({ company_id: c.id, company_name: c.name, role_id: 'OWNER' }));
    renderSelector();
    const search = await screen.findByPlaceholderText('Search company...');
    fireEvent.change(search, { target: { value: 'GAN' } });
    expect(screen.getAllByRole('button', { name: 'Open Company' })).toHaveLength(1);
    expect(screen.getByText('Ganga')).toBeTruthy();
    fireEvent.change(search, { target: { value: 'zz' } });
    expect(screen.getByText('No companies match your search.')).toBeTruthy();
  });

  it('opens the highlighted company with the keyboard', async () => {
    const list = [company('c1', 'Acme Traders'), company('c2', 'Bharat Stores')];
    handlers.listCompanies = () => list;
    handlers.listMyCompanyAccess = () => list.map((c) => ({ company_id: c.id, company_name: c.name, role_id: 'OWNER' }));
    handlers.setActiveCompany = () => null;
    renderSelector();
    await screen.findByText('Bharat Stores');
    await screen.findAllByText(/Data: /);
    await pressUntil('ArrowDown', () => expect(document.querySelector('[aria-current="true"]')?.textContent).toContain('Bharat Stores'));
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    fireEvent.keyDown(window, { key: 'Enter' });
    await act(async () => {});
    expect(callsOf('setActiveCompany')).toEqual([['c2']]);
    expect(onOpened).toHaveBeenCalled();
  });

  it('offers creating, importing or restoring when there is no company', async () => {
    handlers.listMyCompanyAccess = () => [];
    renderSelector();
    expect(await screen.findByText('No Companies Found')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Create New Company' })).toBeTruthy();
    fireEvent.click(screen.getAllByRole('button', { name: 'Restore Backup' })[0]);
    expect(screen.getByText('Select KORVA Backup Folder')).toBeTruthy();
  });

  it('logs out and asks for the session again', async () => {
    handlers.logout = () => null;
    renderSelector();
    await screen.findByText('Acme Traders');
    const before = callsOf('getSessionInfo').length;
    fireEvent.click(screen.getByRole('button', { name: 'Logout' }));
    await act(async () => {});
    expect(callsOf('logout')).toHaveLength(1);
    expect(callsOf('getSessionInfo').length).toBe(before + 1);
  });
});
