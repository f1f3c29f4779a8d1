// Restores one company from a company transfer file or from the database file
// of an older installation. Files that belong to a complete backup are sent
// to the full restore instead.
import { useState } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import { bytesToBase64 } from '../../../api/fileTransfer';
import type { BackupFilePreview } from '../../../api/records';
import { isFullBackupMember, isMasterDatabaseName } from '../../integrity/integrity';
import { formatDateTime } from '../../../shell/format';
import { ErrorLine, Field } from '../../../shell/forms';

export const MASTER_DB_REFUSAL =
  'This is a KORVA application database, not a standalone company backup. Restore the whole backup folder with “Restore KORVA Backup” instead.';
export const BACKUP_MEMBER_REFUSAL =
  'This file belongs to a complete KORVA backup. Restore the whole backup folder with “Restore KORVA Backup” instead of restoring this company file separately.';

// Why a picked file must not be restored on its own, or null.
export function singleCompanyRefusal(path: string, name: string): string | null {
  if (isMasterDatabaseName(name)) return MASTER_DB_REFUSAL;
  if (isFullBackupMember(path)) return BACKUP_MEMBER_REFUSAL;
  return null;
}

export function RestoreCompanyStep({ onBack, onRestored }: { onBack: () => void; onRestored: (companyName: string) => void }) {
  const [content, setContent] = useState<string | null>(null);
  const [preview, setPreview] = useState<BackupFilePreview | null>(null);
  const [newName, setNewName] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const pick = async (file: File | undefined) => {
    setContent(null);
    setPreview(null);
    setNewName('');
    setError(null);
    if (!file) return;
    const refusal = singleCompanyRefusal(file.webkitRelativePath || file.name, file.name);
    if (refusal) {
      setError(refusal);
      return;
    }
    setBusy(true);
    try {
      const base64 = bytesToBase64(await file.arrayBuffer());
      setPreview(await commandApi.previewBackupFile(base64));
      setContent(base64);
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  const nameNeeded = preview !== null && preview.company_name === null;

  const restore = async () => {
    if (!content) return;
    const name = newName.trim();
    if (nameNeeded && name === '') {
      setError('Company name is required.');
      return;
    }
    setError(null);
    setBusy(true);
    try {
      const result = await commandApi.restoreBackupFile(content, name === '' ? null : name);
      onRestored(result.company_name);
    } catch (e) {
      setError(String(e));
      setBusy(false);
    }
  };

  return (
    <div>
      <h1>Restore Single Company Backup</h1>
      <Field label="Company backup file (.korvabackup or .db)">
        <input type="file" accept=".korvabackup,.db" disabled={busy} onChange={(e) => void pick(e.target.files?.[0])} />
      </Field>
      {preview && (
        <div className="card">
          <p>
            <strong>{preview.company_name ?? 'Unnamed company'}</strong>
            {' · '}
            {preview.format === 'PORTABLE' ? 'Company transfer file' : 'Company database'}
            {' · '}
            {formatDateTime(preview.exported_at ?? preview.source_modified_at)}
            {preview.financial_year_count !== null && ` · ${preview.financial_year_count} financial year(s)`}
          </p>
          {preview.needs_migration && (
            <p className="muted">This backup is from an older schema version — it will be migrated forward automatically.</p>
          )}
          <label className="field">
            <span>{nameNeeded ? 'Company Name *' : 'Restore as (optional new name)'}</span>
            <input value={newName} placeholder={preview.company_name ?? ''} onChange={(e) => setNewName(e.target.value)} />
          </label>
        </div>
      )}
      <ErrorLine error={error} />
      <div className="actions">
        <button type="button" onClick={onBack} disabled={busy}>
          Back
        </button>
        <button type="button" className="primary" disabled={busy || !content} onClick={() => void restore()}>
          {busy && content ? 'Restoring...' : 'Restore Company'}
        </button>
      </div>
    </div>
  );
}
