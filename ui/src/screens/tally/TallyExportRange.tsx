// Export to Tally for a chosen period and chosen sections: counts and a
// validation on request, then the generated file saved where the user says.
// The core refuses a period that fails validation, so Generate does not
// validate first.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { saveTextFileAs } from '../../api/fileTransfer';
import type { TallyExportCounts, TallyExportSummary, TallyExportValidation } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { revealInFolder } from '../../shell/externalLinks';
import { currentFinancialYear, todayIso } from '../../shell/format/dates';
import { DateInput, ErrorLine, Field } from '../../shell/forms';
import { allFlagsOn, EXPORT_FLAGS, failureText, rangeExportFileName, TALLY_XML, type ExportFlags } from './tallyExchange';

const FALLBACK_FROM = '2026-04-01';

interface Saved {
  path: string;
  at: string;
  summary: TallyExportSummary;
}

export function TallyExportRange() {
  const { activeCompany, financialYears } = useAppData();
  // The From Date follows the company's years until the user sets one.
  const [fromDate, setFromDate] = useState<string | null>(null);
  const [toDate, setToDate] = useState(() => todayIso());
  const [flags, setFlags] = useState<ExportFlags>(allFlagsOn);
  const [checked, setChecked] = useState<{ counts: TallyExportCounts; validation: TallyExportValidation } | null>(null);
  const [saved, setSaved] = useState<Saved | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  if (!activeCompany) {
    return (
      <div className="screen">
        <h1>Data Exchange</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }
  const company = activeCompany;
  const from = fromDate ?? currentFinancialYear(financialYears)?.start_date ?? FALLBACK_FROM;

  const validate = async () => {
    setError(null);
    setBusy(true);
    try {
      const [counts, validation] = await Promise.all([
        commandApi.exportPreviewCounts(company.id, from, toDate),
        commandApi.validateTallyExport(company.id, from, toDate),
      ]);
      setChecked({ counts, validation });
    } catch (e) {
      setError(failureText(e));
    } finally {
      setBusy(false);
    }
  };

  const generate = async () => {
    setError(null);
    setSaved(null);
    setBusy(true);
    try {
      const result = await commandApi.generateTallyExport(company.id, from, toDate, flags);
      const outcome = await saveTextFileAs(rangeExportFileName(company.name, toDate), TALLY_XML.filterName, TALLY_XML.extensions, result.xml);
      if (outcome.status === 'saved') setSaved({ path: outcome.path, at: new Date().toLocaleString(), summary: result.summary });
      else if (outcome.status === 'error') setError(outcome.message);
    } catch (e) {
      setError(failureText(e));
    } finally {
      setBusy(false);
    }
  };

  const counts = checked?.counts;
  const validation = checked?.validation;
  const s = saved?.summary;
  return (
    <div className="screen">
      <h1>Data Exchange › Export to Tally</h1>
      <p className="muted">
        Generates TallyPrime-compatible import XML from local accounting data. This has been verified for structural validity but
        not against a live Tally instance in this environment.
      </p>
      <div className="card form-grid">
        <Field label="From Date">
          <DateInput value={from} onChange={(iso) => setFromDate(iso)} />
        </Field>
        <Field label="To Date">
          <DateInput value={toDate} onChange={(iso) => setToDate(iso)} />
        </Field>
        {EXPORT_FLAGS.map(({ key, label }) => (
          <label key={key} className="field checkbox">
            <span>{label}</span>
            <input type="checkbox" checked={flags[key]} onChange={(e) => setFlags((f) => ({ ...f, [key]: e.target.checked }))} />
          </label>
        ))}
        <div className="wide">
          <ErrorLine error={error} />
        </div>
        <div className="actions wide">
          <button type="button" disabled={busy} onClick={() => void validate()}>
            Validate
          </button>
          <button type="button" className="primary" disabled={busy} onClick={() => void generate()}>
            Generate &amp; Save XML
          </button>
        </div>
      </div>

      {counts && (
        <div className="card" aria-label="Preview">
          <h3>Preview</h3>
          <p>
            Groups {counts.groups} · Ledgers {counts.ledgers} · Units {counts.units} · Stock Items {counts.stock_items} · Godowns{' '}
            {counts.godowns} · Posted Vouchers (period) {counts.vouchers}
          </p>
        </div>
      )}
      {validation && (
        <div className="card" aria-label="Validation">
          {validation.ready ? (
            <p>
              <b>READY</b> — no blocking issues found for this period.
            </p>
          ) : (
            <>
              <p className="error">
                <b>NOT READY</b>
              </p>
              <ul>
                {validation.errors.map((text, i) => (
                  <li key={i}>{text}</li>
                ))}
              </ul>
            </>
          )}
          {validation.warnings.length > 0 && (
            <>
              <p>Warnings (non-blocking):</p>
              <ul>
                {validation.warnings.map((w, i) => (
                  <li key={i}>{`${w.voucher_number}: ${w.issue} — ${w.detail}`}</li>
                ))}
              </ul>
            </>
          )}
        </div>
      )}

      {saved && s && (
        <div className="card" aria-label="Saved export">
          <p>
            <b>XML saved successfully.</b>
          </p>
          <p>{`${saved.path} · Generated ${saved.at}`}</p>
          <p>Masters exported: {s.masters_count}</p>
          <p>
            {`Vouchers exported: ${s.vouchers_count} (Sales ${s.sales_count}, Purchase ${s.purchase_count}, Credit Notes ${s.credit_note_count}, Debit Notes ${s.debit_note_count}, Other ${s.other_voucher_count})`}
          </p>
          <div className="actions">
            <button type="button" onClick={() => void revealInFolder(saved.path).catch(() => setError('Unable to open that folder.'))}>
              Open Folder
            </button>
            <button type="button" disabled={busy} onClick={() => void generate()}>
              Export Again
            </button>
            <button type="button" disabled={busy} onClick={() => void validate()}>
              View Validation
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
