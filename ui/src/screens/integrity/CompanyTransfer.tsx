// Company Transfer: one company as a portable .korvabackup file. This is the
// page frame and its export card; importing a package is a card of its own,
// which reports its failures in the page's error line.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { downloadBase64File } from '../../api/fileTransfer';
import { useAppData } from '../../shell/contexts/AppDataContext';
import type { ScreenEntry } from '../../shell/navigation/screenRegistry';
import { ErrorLine } from '../../shell/forms';
import { CompanyImportCard } from './CompanyImportCard';
import { exportedLine, packageFileName } from './integrity';

// The page holds the package as one base64 text, and a text has a length
// limit: about 384 MiB of file is the most it can carry.
const DOWNLOAD_LIMIT_BYTES = 384 * 1024 * 1024;

export function CompanyTransfer({ onNavigate }: { onNavigate: (entry: ScreenEntry) => void }) {
  const { activeCompany } = useAppData();
  const [error, setError] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [exporting, setExporting] = useState(false);

  const exportAndDownload = async (companyId: string) => {
    setMessage(null);
    setError(null);
    setExporting(true);
    try {
      const result = await commandApi.exportCompany(companyId);
      if (result.file_size_bytes > DOWNLOAD_LIMIT_BYTES) {
        setError(`The package is too large to download here (${Math.round(result.file_size_bytes / 1048576)} MB); it was written to ${result.file_path}.`);
        return;
      }
      const content = await commandApi.readCompanyExportFile(companyId);
      downloadBase64File(packageFileName(result.company_name), content, 'application/octet-stream');
      setMessage(exportedLine(result.company_name, result.file_size_bytes, result.schema_version));
    } catch (e) {
      setError(String(e));
    } finally {
      setExporting(false);
    }
  };

  return (
    <div className="screen">
      <h1>Data Management › Company Transfer</h1>
      <p className="muted">
        Not cloud sync — this creates a portable single-company file (.korvabackup) you move yourself. Import always creates a brand-new company here;
        it never overwrites an existing one. Encrypted packages are not yet supported (no suitable dependency is in this app today) — treat the
        exported file like any other sensitive business data file.
      </p>
      <ErrorLine error={error} />
      <section className="card" aria-label="Export Company">
        <h2>Export Company</h2>
        {!activeCompany ? (
          <p className="muted">Select a company first.</p>
        ) : (
          <>
            <p className="muted">Exports &quot;{activeCompany.name}&quot; to a downloadable .korvabackup file.</p>
            <button type="button" disabled={exporting} onClick={() => void exportAndDownload(activeCompany.id)}>
              {exporting ? 'Exporting...' : 'Export & Download'}
            </button>
            {message && <p className="muted">{message}</p>}
          </>
        )}
      </section>
      <CompanyImportCard setError={setError} onNavigate={onNavigate} />
    </div>
  );
}
