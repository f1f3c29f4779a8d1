// The masters-only Tally import: choose a Tally XML file, preview what is new
// and what the company already has, then commit with a duplicate strategy.
// Nothing is written before the commit, and the commit never overwrites.
import { useEffect, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import type { TallyImportCheck, TallyImportSummary } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { ErrorLine, Field } from '../../shell/forms';
import { decodeTextBytes } from '../../shared/decodeText';

const heading = 'Data Exchange › Import from Tally';

const strategies = [
  { value: 'SKIP', label: 'Skip existing' },
  { value: 'MAP_EXISTING', label: 'Map to existing (no new row)' },
  { value: 'CREATE', label: 'Create (fail on conflict)' },
];

function CheckTable({ title, rows }: { title: string; rows: readonly TallyImportCheck[] }) {
  if (rows.length === 0) return null;
  return (
    <div className="card">
      <h3>{title}</h3>
      <table className="data-table" aria-label={title}>
        <thead>
          <tr>
            <th>Name</th>
            <th>Detail</th>
            <th>Status</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row, i) => (
            <tr key={i}>
              <td>{row.name}</td>
              <td>{row.detail}</td>
              <td>
                <span className={row.status === 'NEW' ? 'badge' : 'badge muted'}>{row.status}</span>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export function TallyImport() {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [error, setError] = useState<string | null>(null);
  const [file, setFile] = useState<{ name: string; text: string | null }>({ name: '', text: null });
  const [strategy, setStrategy] = useState('SKIP');
  const [summary, setSummary] = useState<TallyImportSummary | null>(null);
  const [busy, setBusy] = useState(false);
  // The preview asked for, and for which company; each press asks again.
  const [asked, setAsked] = useState<{ companyId: string; xml: string; press: number } | null>(null);
  const previewFor = asked !== null && asked.companyId === companyId ? asked : null;
  const preview = useCommand(
    previewFor ? () => commandApi.previewTallyImport(previewFor.companyId, previewFor.xml) : null,
    [previewFor],
    { onError: setError },
  );

  useEffect(() => {
    setAsked(null);
    setSummary(null);
  }, [companyId]);

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>{heading}</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  const choose = async (chosen: File | undefined) => {
    setAsked(null);
    setSummary(null);
    if (!chosen) {
      setFile({ name: '', text: null });
      return;
    }
    try {
      const { text } = decodeTextBytes(new Uint8Array(await chosen.arrayBuffer()));
      setFile({ name: chosen.name, text });
      setError(null);
    } catch (e) {
      setFile({ name: chosen.name, text: null });
      setError(e instanceof Error ? e.message : String(e));
    }
  };

  const askPreview = (xml: string) => {
    setError(null);
    setAsked((a) => ({ companyId, xml, press: (a?.press ?? 0) + 1 }));
  };

  const commit = async (xml: string) => {
    setError(null);
    setBusy(true);
    try {
      setSummary(await commandApi.commitTallyImport(companyId, xml, strategy));
      askPreview(xml);
    } catch (e) {
      setError(String(e instanceof Error ? e.message : e));
    } finally {
      setBusy(false);
    }
  };

  const xml = file.text;
  const rows = preview.data;
  return (
    <div className="screen">
      <h1>{heading}</h1>
      <p className="muted">
        Masters only (Account Groups, Ledgers, Units, Stock Items) from a Tally-compatible XML export. Voucher/
        transaction import is not supported. Nothing is written until you commit, and existing masters are never
        overwritten. Live TallyPrime import/communication has not been tested in this environment — this is a manual
        file-based flow only.
      </p>
      <ErrorLine error={error} />

      <div className="card form-grid">
        <h3 className="form-section-label wide">1. Choose File</h3>
        <Field label="Tally XML File">
          <input type="file" accept=".xml,text/xml" onChange={(e) => void choose(e.target.files?.[0])} />
        </Field>
        {file.name && <span className="muted">{file.name}</span>}
        <Field label="Duplicate Strategy">
          <select value={strategy} onChange={(e) => setStrategy(e.target.value)}>
            {strategies.map((s) => (
              <option key={s.value} value={s.value}>
                {s.label}
              </option>
            ))}
          </select>
        </Field>
        <h3 className="form-section-label wide">2. Validate &amp; Preview</h3>
        <div className="form-actions wide">
          <button type="button" disabled={xml === null || busy} onClick={() => xml !== null && askPreview(xml)}>
            Preview
          </button>
          <button
            type="button"
            className="primary"
            disabled={xml === null || busy}
            onClick={() => xml !== null && void commit(xml)}
          >
            3. Import (Commit)
          </button>
        </div>
      </div>

      {summary && (
        <div className="card">
          <h3 className="form-section-label">4. Summary</h3>
          <p>
            Created: {summary.groups_created} groups, {summary.units_created} units, {summary.ledgers_created} ledgers,{' '}
            {summary.items_created} items. Skipped: {summary.skipped}.
          </p>
          {summary.warnings.length > 0 && (
            <ul className="muted small">
              {summary.warnings.map((w, i) => (
                <li key={i}>{w}</li>
              ))}
            </ul>
          )}
        </div>
      )}

      {rows && (
        <>
          <CheckTable title="Groups" rows={rows.groups} />
          <CheckTable title="Units" rows={rows.units} />
          <CheckTable title="Ledgers" rows={rows.ledgers} />
          <CheckTable title="Stock Items" rows={rows.items} />
        </>
      )}
    </div>
  );
}
