// The import card of Company Transfer: a .korvabackup package read whole,
// previewed, then imported as a brand-new company. Complete backups (the
// application database, or a company file inside a backup folder) are
// refused here and belong to Backup & Restore.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { bytesToBase64 } from '../../api/fileTransfer';
import type { CompanyImportPreview } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { screenEntryById, type ScreenEntry } from '../../shell/navigation/screenRegistry';
import { duplicateNameNote, importedLine, importPreviewDetails, importRefusal } from './integrity';

export function CompanyImportCard({ setError, onNavigate }: { setError: (error: string | null) => void; onNavigate: (entry: ScreenEntry) => void }) {
  const { companies, refreshCompanies } = useAppData();
  const [fileName, setFileName] = useState('');
  const [content, setContent] = useState<string | null>(null);
  const [preview, setPreview] = useState<CompanyImportPreview | null>(null);
  const [newName, setNewName] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const pick = async (file: File | undefined) => {
    if (!file) return;
    const refusal = importRefusal(file.webkitRelativePath || file.name, file.name);
    if (refusal) {
      setContent(null);
      setFileName('');
      setPreview(null);
      setError(refusal);
      return;
    }
    setFileName(file.name);
    setPreview(null);
    setMessage(null);
    setContent(null);
    try {
      setContent(bytesToBase64(await file.arrayBuffer()));
    } catch (e) {
      setError(String(e));
    }
  };

  const validate = async () => {
    if (!content) return;
    setError(null);
    setBusy(true);
    try {
      setPreview(await commandApi.previewCompanyImport(content));
      setNewName('');
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  const importNow = async () => {
    if (!content) return;
    setError(null);
    setBusy(true);
    try {
      const name = newName.trim();
      const result = await commandApi.commitCompanyImport(content, name === '' ? null : name);
      setMessage(importedLine(result));
      setPreview(null);
      setContent(null);
      setFileName('');
      await refreshCompanies();
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  const goToBackup = () => {
    const entry = screenEntryById('backup');
    if (entry) onNavigate(entry);
  };

  const duplicate = preview ? duplicateNameNote(preview.company_name, companies) : null;

  return (
    <section className="card" aria-label="Import Company">
      <h2>Import Company</h2>
      <p className="muted">
        Company Transfer imports a portable single-company backup. To restore a complete KORVA backup containing all companies and settings, use Backup &amp;
        Restore.
      </p>
      <button type="button" className="secondary" onClick={goToBackup}>
        Go to Backup &amp; Restore
      </button>
      <div className="actions">
        <input type="file" accept=".korvabackup" aria-label="Company package file" disabled={busy} onChange={(e) => void pick(e.target.files?.[0])} />
        {fileName && <span className="muted">{fileName}</span>}
        <button type="button" disabled={busy || !content} onClick={() => void validate()}>
          Validate / Preview
        </button>
      </div>
      {preview && (
        <div className="card" aria-label="Package preview">
          <p>
            <strong>{preview.company_name}</strong>
            {importPreviewDetails(preview)}
          </p>
          {preview.needs_migration && (
            <p className="muted">This package is from an older schema version — it will be migrated forward automatically on import.</p>
          )}
          {duplicate && <p className="muted">{duplicate}</p>}
          <label className="field">
            <span>Import as (optional custom name)</span>
            <input value={newName} placeholder={preview.company_name} onChange={(e) => setNewName(e.target.value)} />
          </label>
          <button type="button" className="primary" disabled={busy} onClick={() => void importNow()}>
            Import as New Company
          </button>
        </div>
      )}
      {message && <p className="muted">{message}</p>}
    </section>
  );
}
