// Shown in place of the application when the core found a database problem
// at start: the problem, the verified backups of the backups folder (listed
// with no sign-in, so also when the master database is broken), what
// interrupted imports left, and a way out. Restoring from here stays
// blocked: no complete safety backup can be taken of the damaged data, and
// none is pretended.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { RecoveryBackup, StartupRecovery } from '../../api/records';
import { invoke } from '../../host/invoke';
import { formatDateTime } from '../../shell/format/dates';
import './backup.css';
import { LeftoverCompanyFiles } from './LeftoverCompanyFiles';

export const RESTORE_BLOCKED_TEXT =
  'Restore is blocked because a complete pre-restore safety snapshot cannot be created from the affected company database. ' +
  'No snapshot success will be faked; use controlled manual recovery with a verified backup.';

type Listing = { state: 'none' } | { state: 'failed' } | { state: 'listed'; backups: RecoveryBackup[] };

function backupLine(b: RecoveryBackup): string {
  const names = b.companies.map((c) => c.name).join(', ');
  return `${b.backup_scope} · KORVA ${b.app_version} · ${names} · ${b.size_bytes} bytes · Verified`;
}

export function RecoveryScreen({ issue }: { issue: StartupRecovery }) {
  const [listing, setListing] = useState<Listing>({ state: 'none' });
  const [blocked, setBlocked] = useState(false);
  const masterFailure = issue.category === 'MASTER_DB_FAILURE';

  const list = () => {
    commandApi.listRecoveryBackups().then(
      (backups) => setListing({ state: 'listed', backups }),
      () => setListing({ state: 'failed' }),
    );
  };

  return (
    <main className="gate-page">
      <section className="gate-card" role="alert" data-testid="recovery-screen">
        <h1>KORVA ERP detected a database problem.</h1>
        <p>
          {issue.message}
          {issue.company_name ? ` Affected company: ${issue.company_name}.` : ''}
        </p>
        {!issue.audit_available && <p className="error">AUDIT UNAVAILABLE — MASTER DB FAILURE</p>}
        <div className="actions">
          <button type="button" onClick={list}>
            View Available Backups
          </button>
          <button type="button" onClick={list}>
            Restore Backup
          </button>
          <button type="button" onClick={() => void invoke('plugin:process|exit', { code: 0 }).catch(() => {})}>
            Exit
          </button>
        </div>
        {listing.state === 'failed' && <p className="error">Available backups could not be checked safely.</p>}
        {listing.state === 'listed' && listing.backups.length === 0 && <p className="muted">No verified backups are available.</p>}
        {listing.state === 'listed' && listing.backups.length > 0 && (
          <ul className="backup-list" aria-label="Verified backups">
            {listing.backups.map((b) => (
              <li key={b.name}>
                <div>
                  <strong>{formatDateTime(b.created_at)}</strong>
                  <div className="muted">{backupLine(b)}</div>
                </div>
                <button type="button" disabled={masterFailure} onClick={() => setBlocked(true)}>
                  Restore
                </button>
              </li>
            ))}
          </ul>
        )}
        {blocked && <p className="error">{RESTORE_BLOCKED_TEXT}</p>}
        <LeftoverCompanyFiles />
      </section>
    </main>
  );
}
