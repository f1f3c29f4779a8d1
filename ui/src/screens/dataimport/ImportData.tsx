// The bulk import of masters and opening data from CSV, in three steps: choose
// the type and the file, map the fields to the file's columns, then see the
// result of a validation (nothing kept) or of the import. The history of the
// company's imports stays below the steps.
import { useEffect, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { downloadTextFile } from '../../api/fileTransfer';
import type { DataImportPreview, DataImportResult } from '../../api/records';
import { useCommand } from '../../api/useCommand';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { ErrorLine, Field } from '../../shell/forms';
import {
  duplicatePolicies,
  historyCells,
  importTypes,
  initialImportType,
  mappingFields,
  noCsv,
  nothingSuggested,
  setMapping,
  templateFileName,
  type ChosenCsv,
  type Mapping,
} from './importLogic';
import { CsvFileInput, RowErrorTable, Unavailable } from './parts';

type Step = 'select' | 'mapping' | 'result';

export function ImportData({ initialType }: { initialType?: string }) {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [error, setError] = useState<string | null>(null);
  const [importType, setImportType] = useState(() => initialImportType(initialType));
  const [policy, setPolicy] = useState('SKIP_EXISTING');
  const [step, setStep] = useState<Step>('select');
  const [csv, setCsv] = useState<ChosenCsv>(noCsv);
  const [preview, setPreview] = useState<DataImportPreview | null>(null);
  const [mapping, setWorkingMapping] = useState<Mapping>({});
  const [result, setResult] = useState<{ value: DataImportResult; validation: boolean } | null>(null);
  const [busy, setBusy] = useState(false);
  const history = useCommand(companyId ? () => commandApi.listImportHistory(companyId) : null, [companyId], { onError: setError });

  // Another company starts the steps over; its own history loads above.
  useEffect(() => {
    setStep('select');
    setPreview(null);
    setResult(null);
  }, [companyId]);

  if (!activeCompany || !companyId) return <Unavailable heading="Import Data" />;

  // Runs one action, its error shown on the error line and the step kept.
  const act = async (action: () => Promise<void>) => {
    setError(null);
    setBusy(true);
    try {
      await action();
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  const downloadTemplate = () =>
    act(async () => {
      const text = await commandApi.getImportTemplate(importType);
      downloadTextFile(templateFileName(importType), text, 'text/csv;charset=utf-8;');
    });

  const toMapping = (text: string) =>
    act(async () => {
      const shown = await commandApi.previewDataImport(companyId, importType, text);
      setPreview(shown);
      setWorkingMapping(shown.suggested_mapping);
      setResult(null);
      setStep('mapping');
    });

  const validate = (text: string) =>
    act(async () => {
      const value = await commandApi.validateDataImport(companyId, importType, text, { ...mapping }, policy);
      setResult({ value, validation: true });
      setStep('result');
    });

  const commit = (text: string) =>
    act(async () => {
      const value = await commandApi.commitDataImport(companyId, importType, text, { ...mapping }, policy, csv.name || null);
      setResult({ value, validation: false });
      setStep('result');
      await history.reload();
    });

  const startOver = () => {
    setError(null);
    setStep('select');
    setPreview(null);
    setResult(null);
    setCsv(noCsv);
  };

  const text = csv.text;
  const suggested = preview?.suggested_mapping ?? {};
  const batches = history.data ?? [];

  return (
    <div className="screen">
      <h1>Data Management › Import Data</h1>
      <p className="muted">
        Bulk import for masters and opening data only (voucher/transaction import is a separate workflow). Import is
        atomic: if any row fails validation, nothing from that file is written.
      </p>
      <ErrorLine error={error} />

      {step === 'select' && (
        <div className="card form-grid">
          <Field label="Import Type">
            <select value={importType} onChange={(e) => setImportType(e.target.value)}>
              {importTypes.map((t) => (
                <option key={t.value} value={t.value}>
                  {t.label}
                </option>
              ))}
            </select>
          </Field>
          <CsvFileInput label="File (CSV)" chosen={csv} onChosen={setCsv} onError={setError} />
          <div className="form-actions wide">
            <button type="button" disabled={busy} onClick={() => void downloadTemplate()}>
              Download Template
            </button>
            <button type="button" className="primary" disabled={!text || busy} onClick={() => text && void toMapping(text)}>
              Next: Column Mapping
            </button>
          </div>
        </div>
      )}

      {step === 'mapping' && preview && text !== null && (
        <div className="card">
          <h2>Column Mapping</h2>
          <p>{preview.row_count} data rows detected. Map each field to a column from your file.</p>
          {nothingSuggested(suggested, mapping) && (
            <p className="muted">No fields auto-detected — set each mapping manually below.</p>
          )}
          {preview.headers.length > 0 && (
            <div className="form-grid">
              {mappingFields(importType, suggested).map((field) => (
                <Field key={field} label={field}>
                  <select
                    value={mapping[field] ?? ''}
                    onChange={(e) => setWorkingMapping((m) => setMapping(m, field, e.target.value))}
                  >
                    <option value="">(not mapped)</option>
                    {preview.headers.map((h, i) => (
                      <option key={i} value={h}>
                        {h}
                      </option>
                    ))}
                  </select>
                </Field>
              ))}
            </div>
          )}
          <table className="data-table" aria-label="Sample rows">
            <thead>
              <tr>
                {preview.headers.map((h, i) => (
                  <th key={i}>{h}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {preview.sample_rows.map((row, i) => (
                <tr key={i}>
                  {row.map((cell, j) => (
                    <td key={j}>{cell}</td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
          <Field label="Duplicate Policy">
            <select value={policy} onChange={(e) => setPolicy(e.target.value)}>
              {duplicatePolicies.map((p) => (
                <option key={p.value} value={p.value}>
                  {p.label}
                </option>
              ))}
            </select>
          </Field>
          <div className="form-actions">
            <button type="button" onClick={() => setStep('select')}>
              Back
            </button>
            <button type="button" disabled={busy} onClick={() => void validate(text)}>
              Validate
            </button>
            <button type="button" className="primary" disabled={busy} onClick={() => void commit(text)}>
              Import
            </button>
          </div>
        </div>
      )}

      {step === 'result' && result && (
        <div className="card">
          <h2>{result.validation ? 'Validation Result (not imported)' : 'Import Result'}</h2>
          <p>
            <span className="badge">{result.value.success_count} succeeded</span>{' '}
            <span className="badge">{result.value.skipped_count} skipped</span>{' '}
            {result.value.failed_count > 0 && <span className="badge error">{result.value.failed_count} failed</span>}
          </p>
          <RowErrorTable errors={result.value.errors} />
          <div className="form-actions">
            {result.validation && result.value.failed_count === 0 && text !== null && (
              <button type="button" className="primary" disabled={busy} onClick={() => void commit(text)}>
                Looks Good — Import Now
              </button>
            )}
            <button type="button" onClick={() => setStep('mapping')}>
              Back to Mapping
            </button>
            <button type="button" onClick={startOver}>
              Start Over
            </button>
          </div>
        </div>
      )}

      <div className="card">
        <h2>Import History</h2>
        {batches.length === 0 ? (
          <p className="muted">No imports yet.</p>
        ) : (
          <table className="data-table" aria-label="Import History">
            <thead>
              <tr>
                {['Date', 'Type', 'File', 'By', 'Rows', 'Success', 'Failed', 'Skipped', 'Status'].map((h) => (
                  <th key={h}>{h}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {batches.map((b) => {
                const cells = historyCells(b);
                return (
                  <tr key={b.id}>
                    <td>{cells.date}</td>
                    <td>{b.import_type}</td>
                    <td>{cells.file}</td>
                    <td>{cells.by}</td>
                    <td>{b.row_count}</td>
                    <td>{b.success_count}</td>
                    <td>{b.failed_count}</td>
                    <td>{b.skipped_count}</td>
                    <td>
                      <span className={b.status === 'COMPLETED' ? 'badge' : 'badge muted'}>{b.status}</span>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
      </div>
    </div>
  );
}
