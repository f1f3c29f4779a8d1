// The bulk voucher import from CSV: validate a file (nothing posted) or import
// it into the current financial year, all or nothing.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { downloadTextFile } from '../../api/fileTransfer';
import type { DataImportResult } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { currentFinancialYear } from '../../shell/format';
import { ErrorLine } from '../../shell/forms';
import { noCsv, type ChosenCsv } from './importLogic';
import { CsvFileInput, RowErrorTable, Unavailable } from './parts';

export function VoucherImport() {
  const { activeCompany, financialYears } = useAppData();
  const year = currentFinancialYear(financialYears);
  const [error, setError] = useState<string | null>(null);
  const [csv, setCsv] = useState<ChosenCsv>(noCsv);
  const [result, setResult] = useState<{ value: DataImportResult; validation: boolean } | null>(null);
  const [busy, setBusy] = useState(false);

  if (!activeCompany || !year) return <Unavailable heading="Import Vouchers" message="Select a company and financial year first." />;
  const companyId = activeCompany.id;

  const downloadTemplate = async () => {
    try {
      downloadTextFile('voucher_import_template.csv', await commandApi.getVoucherImportTemplate(), 'text/csv;charset=utf-8;');
    } catch {
      // Nothing to show: the template is a convenience.
    }
  };

  const run = async (text: string, validation: boolean) => {
    setError(null);
    setBusy(true);
    try {
      const value = validation
        ? await commandApi.validateVoucherImport(companyId, year.id, text)
        : await commandApi.commitVoucherImport(companyId, year.id, text, csv.name || null);
      setResult({ value, validation });
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  const text = csv.text;
  return (
    <div className="screen">
      <h1>Data Management › Import Vouchers</h1>
      <p className="muted">
        Sales, Purchase, Credit Note, Debit Note, Receipt, Payment, Contra, Journal. Group multiple CSV rows into one
        voucher by giving them the same voucher_number. Party/item/ledger must already exist — unknown masters are
        rejected, never auto-created. GST is always recomputed by the same engine a manual invoice uses (CSV amount
        columns for tax are not read). Import is all-or-nothing across the whole file.
      </p>
      <ErrorLine error={error} />
      <div className="card form-grid">
        <CsvFileInput label="File (CSV)" chosen={csv} onChosen={setCsv} onError={setError} />
        <div className="form-actions wide">
          <button type="button" onClick={() => void downloadTemplate()}>
            Download Template
          </button>
          <button type="button" disabled={!text || busy} onClick={() => text && void run(text, true)}>
            Validate
          </button>
          <button type="button" className="primary" disabled={!text || busy} onClick={() => text && void run(text, false)}>
            Import
          </button>
        </div>
      </div>
      {result && (
        <div className="card">
          <h2>{result.validation ? 'Validation Result (not imported)' : 'Import Result'}</h2>
          <p>
            <span className="badge">{result.value.success_count} vouchers created</span>{' '}
            {result.value.failed_count > 0 && <span className="badge error">{result.value.failed_count} errors</span>}
          </p>
          <RowErrorTable errors={result.value.errors} />
        </div>
      )}
    </div>
  );
}
