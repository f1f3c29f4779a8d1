// The recovery screen's rows, its failed and empty listings, and the restore
// that stays blocked: disabled under a master failure, a text and no call
// under a company failure.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RecoveryBackup, StartupRecovery } from '../../api/records';
import { calls, handlers, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));

const { RecoveryScreen, RESTORE_BLOCKED_TEXT } = await import('./RecoveryScreen');

const backup: RecoveryBackup = {
  name: 'backup-20260504-090000',
  created_at: '2026-05-04T09:00:00+00:00',
  backup_scope: 'FULL_LOCAL',
  app_version: '0.1.13',
  companies: [
    { id: 'a', name: 'Acme Traders', db_file: 'companies/a.db', schema_version: 50 },
    { id: 'b', name: 'Beta Traders', db_file: 'companies/b.db', schema_version: 50 },
  ],
  size_bytes: 2048,
  verified: true,
};

const master: StartupRecovery = {
  category: 'MASTER_DB_FAILURE',
  company_name: null,
  message: 'The master database could not be opened safely.',
  audit_available: false,
};
const missing: StartupRecovery = {
  category: 'MISSING_COMPANY_DB',
  company_name: 'Acme Traders',
  message: 'A registered company database is missing.',
  audit_available: true,
};

beforeEach(() => {
  resetCore();
  handlers.listRecoveryBackups = () => [backup];
});
afterEach(cleanup);

describe('RecoveryScreen', () => {
  it('lists the verified backups with restore disabled under a master failure', async () => {
    render(<RecoveryScreen issue={master} />);
    expect(screen.getByText('AUDIT UNAVAILABLE — MASTER DB FAILURE')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'View Available Backups' }));
    await screen.findByText('FULL_LOCAL · KORVA 0.1.13 · Acme Traders, Beta Traders · 2048 bytes · Verified');
    expect((screen.getByRole('button', { name: 'Restore' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('shows the blocked text and calls nothing more under a company failure', async () => {
    render(<RecoveryScreen issue={missing} />);
    screen.getByText('A registered company database is missing. Affected company: Acme Traders.');
    expect(screen.queryByText('AUDIT UNAVAILABLE — MASTER DB FAILURE')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Restore Backup' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Restore' }));
    screen.getByText(RESTORE_BLOCKED_TEXT);
    expect(calls.map(([name]) => name)).toEqual(['listLeftoverCompanyFiles', 'listRecoveryBackups']);
  });

  it('says when the listing failed or found nothing', async () => {
    handlers.listRecoveryBackups = () => {
      throw new Error('cannot list');
    };
    render(<RecoveryScreen issue={master} />);
    fireEvent.click(screen.getByRole('button', { name: 'View Available Backups' }));
    await screen.findByText('Available backups could not be checked safely.');
    handlers.listRecoveryBackups = () => [];
    fireEvent.click(screen.getByRole('button', { name: 'View Available Backups' }));
    await screen.findByText('No verified backups are available.');
  });
});
