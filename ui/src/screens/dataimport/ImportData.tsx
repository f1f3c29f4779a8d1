// The bulk import of masters and opening data from CSV, in three steps: choose
// the type and the file, map the fields to the file's columns, then see the
// result of a validation (nothing kept) or of the import. The history of the
// company's imports stays below the steps.
//
// The screen puts together what the user chooses (useImportDataState) and
// what is asked of the core (useImportDataData); this file is the view.
import { useAppData } from '../../shell/contexts/AppDataContext';
import { ErrorLine, Field } from '../../shell/forms';
import { duplicatePolicies, historyCells, importTypes, mappingFields, nothingSuggested } from './importLogic';
import { CsvFileInput, RowErrorTable, Unavailable } from './parts';
import { useImportDataData } from './useImportDataData';
import { useImportDataState } from './useImportDataState';

export function ImportData({ initialType }: { initialType?: string }) {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const state = useImportDataState(initialType);
  const { importType, setImportType, policy, setPolicy, step, setStep, csv, setCsv, mapping } = state;
  const { error, setError, preview, result, busy, batches, downloadTemplate, toMapping, validate, commit, startOver } = useImportDataData(companyId, state);

  if (!activeCompany || !companyId) return <Unavailable heading="Import Data" />;

  const text = csv.text;
  const suggested = preview?.suggested_mapping ?? {};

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
                    onChange={(e) => state.mapField(field, e.target.value)}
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
