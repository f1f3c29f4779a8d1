// The Backup & Restore page's own rules: the Data Storage rows where a path
// is unknown or no company is open, a page that shows nothing but the error
// when one of its three loads fails, and the sign-in a restore leads to.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { callsOf, handlers, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));

const { BackupRestore } = await import('./BackupRestore');
const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { SessionProvider } = await import('../../shell/contexts/SessionContext');
const { takeSignInNotice } = await import('../../shell/gates/signInNotice');

function Providers({ children }: { children: ReactNode }) {
  return (
    <SessionProvider>
      <AppDataProvider>{children}</AppDataProvider>
    </SessionProvider>
  );
}

const storage = {
  app_data_dir: null,
  master_db_path: '/data/master.db',
  backup_dir: '/data/backups',
  company_db_path: null,
  company_db_size_bytes: null,
  last_backup_at: null,
  last_backup_name: null,
};

beforeEach(() => {
  resetCore();
  readyInstallation();
  handlers.getActiveCompany = () => null;
  handlers.listBackups = () => [];
  handlers.getBackupSettings = () => ({ on_application_close: true, retention_keep_last_n: 7 });
  handlers.getDataStorageInfo = () => storage as never;
});
afterEach(cleanup);

const row = (name: string) => within(screen.getByRole('group', { name }));

describe('BackupRestore', () => {
  it('shows the hints of a storage card with no company and an unknown path', async () => {
    render(<BackupRestore />, { wrapper: Providers });
    await screen.findByText('No backups yet. Create one above.');
    await row('Backup Location').findByText('/data/backups');
    expect(row('Current Company').getByText('No company selected')).toBeTruthy();
    expect(row('Company Database').getByText('Select a company to see its database path')).toBeTruthy();
    expect(row('Application Data Folder').getByText('Unable to determine data location')).toBeTruthy();
    expect(row('Last Backup').getByText('Never')).toBeTruthy();
    for (const name of ['Company Database', 'Application Data Folder']) {
      for (const button of ['Open Folder', 'Copy Path'])
        expect((row(name).getByRole('button', { name: button }) as HTMLButtonElement).disabled).toBe(true);
    }
    expect((row('Backup Location').getByRole('button', { name: 'Copy Path' }) as HTMLButtonElement).disabled).toBe(false);
    expect((screen.getByLabelText('Backup on application close') as HTMLInputElement).checked).toBe(true);
    expect((screen.getByLabelText(/Keep last/) as HTMLInputElement).value).toBe('7');
    expect(screen.getByText('Data directory: /data')).toBeTruthy();
  });

  it('fills nothing when one of its loads fails', async () => {
    handlers.getDataDir = () => Promise.reject('The data folder is unavailable.');
    render(<BackupRestore />, { wrapper: Providers });
    await screen.findByText('The data folder is unavailable.');
    expect(screen.queryByText('No backups yet. Create one above.')).toBeNull();
    expect(screen.queryByText(/^Data directory:/)).toBeNull();
    expect((screen.getByLabelText(/Keep last/) as HTMLInputElement).value).toBe('10');
  });

  it('goes to the sign-in once a restore signed everybody out, the message carried there', async () => {
    const backup = { name: 'backup-20260301-000000', created_at: '2026-03-01T00:00:00Z', size_bytes: 10 };
    handlers.listBackups = () => [backup] as never;
    handlers.previewRestore = () => ({ ...backup, package_version: 1, master_schema_version: 3, companies: [] }) as never;
    handlers.restoreBackup = () => ({ restored_companies: 1, safety_backup_name: 'backup-20260301-000001' });
    render(<BackupRestore />, { wrapper: Providers });
    fireEvent.click(await screen.findByRole('button', { name: 'Restore...' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Confirm Restore' }));
    await waitFor(() => expect(callsOf('getSessionInfo')).toHaveLength(2));
    expect(takeSignInNotice()).toBe(
      'Restored 1 company. A safety backup of the previous state was saved as "backup-20260301-000001". Sign in with an account of the restored data.',
    );
  });
});
