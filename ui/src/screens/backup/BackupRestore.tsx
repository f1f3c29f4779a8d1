// Backup & Restore: make a full backup (by hand or as an automatic one), see
// where the data and the backups live and what interrupted imports left
// there, keep the two backup settings, and restore a backup from the list or
// from a folder picked anywhere.
import { useCallback, useEffect, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { BackupEntry, BackupPreview, BackupSettings } from '../../api/records';
import { useCommand } from '../../api/useCommand';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { useSession } from '../../shell/contexts/SessionContext';
import { leaveSignInNotice } from '../../shell/gates/signInNotice';
import { revealInFolder } from '../../shell/externalLinks';
import { useCopyText } from '../../shell/useCopyText';
import { ErrorLine } from '../../shell/forms';
import { formatDateTime } from '../../shell/format';
import './backup.css';
import { formatBytes } from './backupFolder';
import { LeftoverCompanyFiles } from './LeftoverCompanyFiles';
import { RestoreBackupDialog } from './RestoreBackupDialog';
import { runRestore } from './restoreRun';

const DEFAULT_SETTINGS: BackupSettings = { on_application_close: false, retention_keep_last_n: 10 };

// One path with its two buttons; both are off while there is no path.
function PathRow({ label, path, shown, onFailure }: { label: string; path: string | null; shown: string; onFailure: (m: string) => void }) {
  const { copied, copy } = useCopyText();

  return (
    <div className="storage-row" role="group" aria-label={label}>
      <span className="storage-label">{label}</span>
      <span className="storage-value">{shown}</span>
      <span className="storage-actions">
        <button type="button" disabled={!path} onClick={() => path && revealInFolder(path).catch(() => onFailure('Unable to open that folder.'))}>
          Open Folder
        </button>
        <button type="button" disabled={!path} onClick={() => path && void copy(path).then((done) => done || onFailure('Unable to copy to clipboard.'))}>
          {copied ? 'Copied' : 'Copy Path'}
        </button>
      </span>
    </div>
  );
}

function DataStorageCard({ reloads }: { reloads: number }) {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const info = useCommand(() => commandApi.getDataStorageInfo(companyId), [companyId, reloads]);
  const [failure, setFailure] = useState<string | null>(null);
  const data = info.data;
  const unknown = 'Unable to determine data location';
  const companyPath = data?.company_db_path ?? null;
  const companyShown =
    companyId === null
      ? 'Select a company to see its database path'
      : companyPath === null
        ? unknown
        : data?.company_db_size_bytes != null
          ? `${companyPath} (${formatBytes(data.company_db_size_bytes)})`
          : companyPath;
  const lastBackup = data?.last_backup_at ? `${formatDateTime(data.last_backup_at)} (${data.last_backup_name ?? ''})` : 'Never';

  return (
    <section className="card" aria-labelledby="data-storage-heading">
      <h2 id="data-storage-heading">Data Storage</h2>
      <ErrorLine error={info.error ?? failure} />
      <div className="storage-row" role="group" aria-label="Current Company">
        <span className="storage-label">Current Company</span>
        <span className="storage-value">{activeCompany?.name ?? 'No company selected'}</span>
      </div>
      <PathRow label="Company Database" path={companyId === null ? null : companyPath} shown={companyShown} onFailure={setFailure} />
      <PathRow label="Application Data Folder" path={data?.app_data_dir ?? null} shown={data?.app_data_dir ?? unknown} onFailure={setFailure} />
      <PathRow label="Backup Location" path={data?.backup_dir ?? null} shown={data?.backup_dir ?? unknown} onFailure={setFailure} />
      <div className="storage-row" role="group" aria-label="Last Backup">
        <span className="storage-label">Last Backup</span>
        <span className="storage-value">{lastBackup}</span>
      </div>
    </section>
  );
}

// "Restore "name"?" with what the backup holds, before anything is replaced.
function RestorePreviewCard({ preview, onCancel, onRestored }: { preview: BackupPreview; onCancel: () => void; onRestored: (message: string) => void }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useState<string | null>(null);

  const confirm = async () => {
    setError(null);
    setBusy(true);
    try {
      const result = await runRestore(preview.name, setProgress);
      const n = result.restored_companies;
      onRestored(
        `Restored ${n} ${n === 1 ? 'company' : 'companies'}. A safety backup of the previous state was saved as "${result.safety_backup_name}".`,
      );
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
      setProgress(null);
    }
  };

  return (
    <section className="card" aria-label={`Restore "${preview.name}"?`}>
      <h2>Restore "{preview.name}"?</h2>
      <p className="notice">
        This replaces all current companies and data with the backup's contents. A safety backup of what's currently on disk is taken
        automatically first.
      </p>
      <p>
        Backup created {formatDateTime(preview.created_at)} · {formatBytes(preview.size_bytes)} · package v{preview.package_version} · master
        schema v{preview.master_schema_version}
      </p>
      <p>Companies in this backup:</p>
      <ul>
        {preview.companies.length === 0 ? (
          <li>No companies</li>
        ) : (
          preview.companies.map((c) => (
            <li key={c.id}>
              {c.name} (schema v{c.schema_version})
            </li>
          ))
        )}
      </ul>
      <ErrorLine error={error} />
      {busy && progress !== null && (
        <p className="muted" role="status">
          {progress}
        </p>
      )}
      <div className="actions">
        <button type="button" disabled={busy} onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="primary" disabled={busy} onClick={() => void confirm()}>
          {busy ? 'Restoring...' : 'Confirm Restore'}
        </button>
      </div>
    </section>
  );
}

export function BackupRestore() {
  const { refresh: refreshSession } = useSession();
  const [backups, setBackups] = useState<BackupEntry[] | null>(null);
  const [dataDir, setDataDir] = useState<string | null>(null);
  const [settings, setSettings] = useState<BackupSettings>(DEFAULT_SETTINGS);
  const [error, setError] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [showRestore, setShowRestore] = useState(false);
  const [checking, setChecking] = useState<string | null>(null);
  const [preview, setPreview] = useState<BackupPreview | null>(null);
  const [reloads, setReloads] = useState(0);

  // The three answers together; if any fails, only its error shows.
  const load = useCallback(async () => {
    try {
      const [list, dir, stored] = await Promise.all([commandApi.listBackups(), commandApi.getDataDir(), commandApi.getBackupSettings()]);
      setBackups(list);
      setDataDir(dir);
      setSettings(stored);
    } catch (e) {
      setError(String(e));
    }
    setReloads((n) => n + 1);
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const create = async (make: () => Promise<unknown>, clearMessage: boolean) => {
    setError(null);
    if (clearMessage) setMessage(null);
    setCreating(true);
    try {
      await make();
      await load();
    } catch (e) {
      setError(String(e));
    } finally {
      setCreating(false);
    }
  };

  const save = (next: BackupSettings) => {
    commandApi.saveBackupSettings(next).catch((e: unknown) => setError(String(e)));
  };

  const checkRestore = async (name: string) => {
    setError(null);
    setMessage(null);
    setChecking(name);
    try {
      setPreview(await commandApi.previewRestore(name));
    } catch (e) {
      setError(String(e));
    } finally {
      setChecking(null);
    }
  };

  return (
    <div className="screen backup-screen">
      <h1>Backup &amp; Restore</h1>
      <div className="actions">
        <button type="button" className="primary" disabled={creating} onClick={() => void create(() => commandApi.createBackup(), true)}>
          {creating ? 'Creating...' : 'Create Backup'}
        </button>
        <button type="button" onClick={() => setShowRestore((s) => !s)}>
          Restore Backup
        </button>
      </div>
      {showRestore && <RestoreBackupDialog currentDataExists onCancel={() => setShowRestore(false)} />}

      <DataStorageCard reloads={reloads} />
      <LeftoverCompanyFiles />
      {dataDir !== null && <p>Data directory: {dataDir}</p>}

      <section className="card" aria-labelledby="automatic-backup-heading">
        <h2 id="automatic-backup-heading">Automatic Backup</h2>
        <label>
          <input
            type="checkbox"
            checked={settings.on_application_close}
            onChange={(e) => {
              const next = { ...settings, on_application_close: e.target.checked };
              setSettings(next);
              save(next);
            }}
          />{' '}
          Backup on application close
        </label>
        <p>
          <label>
            Keep last{' '}
            <input
              type="number"
              min={1}
              max={100}
              style={{ width: 72 }}
              value={settings.retention_keep_last_n}
              onChange={(e) => setSettings({ ...settings, retention_keep_last_n: Number(e.target.value) })}
              onBlur={() => save(settings)}
            />{' '}
            automatic backups
          </label>
        </p>
        <button type="button" disabled={creating} onClick={() => void create(() => commandApi.createAutomaticBackup(false), false)}>
          Create Automatic Backup
        </button>
      </section>

      <ErrorLine error={error} />
      {message && (
        <p className="message" role="status">
          {message}
        </p>
      )}

      {preview && (
        <RestorePreviewCard
          preview={preview}
          onCancel={() => setPreview(null)}
          onRestored={(text) => {
            // The restored data has its own users: the restore signed
            // everybody out, and the sign-in page carries the message.
            leaveSignInNotice(`${text} Sign in with an account of the restored data.`);
            void refreshSession();
          }}
        />
      )}

      {backups !== null && (
        <ul className="backup-list" aria-label="Backups">
          {backups.length === 0 && <li className="muted">No backups yet. Create one above.</li>}
          {backups.map((b) => (
            <li key={b.name}>
              <div>
                <strong>{b.name}</strong>
                <div className="muted">
                  {formatDateTime(b.created_at)} · {formatBytes(b.size_bytes)}
                </div>
              </div>
              <button type="button" disabled={checking === b.name} onClick={() => void checkRestore(b.name)}>
                {checking === b.name ? 'Checking...' : 'Restore...'}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
