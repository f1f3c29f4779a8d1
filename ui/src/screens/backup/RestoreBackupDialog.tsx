// Restores a complete KORVA backup picked as a folder: the files are uploaded
// into the backups folder (the core validates them), previewed, and restored.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { bytesToBase64 } from '../../api/fileTransfer';
import type { BackupPreview } from '../../api/records';
import { invoke } from '../../host/invoke';
import './backup.css';
import {
  backupKind,
  formatBytes,
  groupBackupFiles,
  MAX_CALL_TEXT_LENGTH,
  restoreErrorMessage,
  UPLOAD_TOO_LARGE_MESSAGE,
  uploadTextLength,
  type BackupGroup,
} from './backupFolder';
import { formatDateTime } from '../../shell/format';
import { ErrorLine, Field } from '../../shell/forms';
import { runRestore } from './restoreRun';

export interface RestoreBackupDialogProps {
  currentDataExists: boolean;
  onCancel?: () => void;
  // Given: called after a successful restore instead of showing the restart card.
  onRestored?: () => void;
}

interface Candidate {
  group: BackupGroup;
  createdAt: string | null;
  companies: number;
  size: number;
}

async function describe(group: BackupGroup): Promise<Candidate> {
  const size = group.files.reduce((sum, f) => sum + f.file.size, 0);
  const manifest = group.files.find((f) => f.relativePath === 'manifest.json');
  try {
    const parsed = JSON.parse(await manifest!.file.text()) as { created_at?: unknown; companies?: { name?: unknown }[] };
    const named = Array.isArray(parsed.companies) ? parsed.companies.filter((c) => typeof c?.name === 'string') : [];
    return { group, createdAt: typeof parsed.created_at === 'string' ? parsed.created_at : null, companies: named.length, size };
  } catch {
    return { group, createdAt: null, companies: 0, size };
  }
}


// Set on every input as it is made (React has no prop for it): the picker is
// made anew each time the list returns from the confirmation.
function pickWholeFolders(input: HTMLInputElement | null) {
  input?.setAttribute('webkitdirectory', '');
}

export function RestoreBackupDialog({ currentDataExists, onCancel, onRestored }: RestoreBackupDialogProps) {
  const [candidates, setCandidates] = useState<Candidate[]>([]);
  const [chosen, setChosen] = useState<string | null>(null);
  const [preview, setPreview] = useState<BackupPreview | null>(null);
  const [restored, setRestored] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useState<string | null>(null);

  const pick = async (list: FileList | null) => {
    setChosen(null);
    setPreview(null);
    setError(null);
    const files = [...(list ?? [])].map((file) => ({ path: file.webkitRelativePath || file.name, file }));
    if (files.length === 0) {
      setCandidates([]);
      return;
    }
    const groups = groupBackupFiles(files);
    if (groups.length === 0) setError('This folder is not a valid KORVA backup.');
    setCandidates(await Promise.all(groups.map(describe)));
  };

  const upload = async () => {
    const candidate = candidates.find((c) => c.group.key === chosen);
    if (!candidate) return;
    // Refused before a byte is read: the browser could not build the call.
    if (uploadTextLength(candidate.group) > MAX_CALL_TEXT_LENGTH) {
      setError(UPLOAD_TOO_LARGE_MESSAGE);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      const files = await Promise.all(
        candidate.group.files.map(async (f) => ({ relative_path: f.relativePath, content_base64: bytesToBase64(await f.file.arrayBuffer()) })),
      );
      setPreview(await commandApi.uploadFullBackupSnapshot(candidate.group.key, files));
    } catch (e) {
      setError(restoreErrorMessage(String(e)));
    } finally {
      setBusy(false);
    }
  };

  const restore = async () => {
    if (!preview) return;
    setBusy(true);
    setError(null);
    try {
      await runRestore(preview.name, setProgress);
      if (onRestored) onRestored();
      else setRestored(true);
    } catch (e) {
      setError(restoreErrorMessage(String(e)));
    } finally {
      setBusy(false);
      setProgress(null);
    }
  };

  if (restored)
    return (
      <div className="card">
        <p>Backup restored successfully.</p>
        <p>KORVA needs to restart to finish restoring your data.</p>
        <button type="button" className="primary" onClick={() => void invoke('plugin:process|restart').catch(() => {})}>
          Restart KORVA
        </button>
      </div>
    );

  if (preview)
    return (
      <div className="card">
        <h2>Restore KORVA Backup</h2>
        <p>
          <strong>Backup:</strong> {formatDateTime(preview.created_at)}
        </p>
        <p>
          <strong>Companies:</strong> {preview.companies.length ? preview.companies.map((c) => c.name).join(', ') : 'No companies'}
        </p>
        <p>
          <strong>Backup Size:</strong> {formatBytes(preview.size_bytes)}
        </p>
        <p>This restores the selected KORVA backup, including companies, users and application settings.</p>
        <p>KORVA will restart after the restore completes.</p>
        {currentDataExists && (
          <div className="notice">
            <strong>Restoring this backup will replace the current KORVA data with the selected backup.</strong>
            <p>The current data will be backed up automatically before restore.</p>
          </div>
        )}
        <ErrorLine error={error} />
        {busy && progress !== null && (
          <p className="muted" role="status">
            {progress}
          </p>
        )}
        <div className="actions">
          <button type="button" disabled={busy} onClick={() => setPreview(null)}>
            Cancel
          </button>
          <button type="button" className="primary" disabled={busy} onClick={() => void restore()}>
            {busy ? 'Restoring...' : 'Restore Backup'}
          </button>
        </div>
      </div>
    );

  return (
    <div className="card">
      <h2>Restore KORVA Backup</h2>
      <p className="muted">Select KORVA Backup Folder. Choose either the parent backups folder or one individual backup folder.</p>
      <Field label="Select KORVA Backup Folder">
        <input ref={pickWholeFolders} type="file" multiple onChange={(e) => void pick(e.target.files)} />
      </Field>
      <ErrorLine error={error} />
      <ul className="backup-candidates">
        {candidates.map((c) => (
          <li key={c.group.key}>
            <div>
              <strong>{c.createdAt ? formatDateTime(c.createdAt) : 'Backup date pending validation'}</strong>
              <div className="muted">
                {backupKind(c.group.key)} · {c.companies} Companies · {formatBytes(c.size)}
              </div>
            </div>
            <button type="button" onClick={() => setChosen(c.group.key)}>
              {chosen === c.group.key ? 'Selected' : 'Select'}
            </button>
          </li>
        ))}
      </ul>
      <div className="actions">
        {onCancel && (
          <button type="button" onClick={onCancel} disabled={busy}>
            Cancel
          </button>
        )}
        <button type="button" className="primary" disabled={!chosen || busy} onClick={() => void upload()}>
          {busy ? 'Validating...' : 'Continue'}
        </button>
      </div>
    </div>
  );
}
