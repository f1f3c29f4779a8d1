// The Tally page: a whole company in from a Tally file (picked, previewed,
// optionally paired with a transactions file, imported with live progress),
// the whole company out as one Tally file, a stand-alone check of any Tally
// file, the manual TallyPrime checklist and the older diagnostic tools.
// Everything it holds is local and goes when the page is left.
//
// The screen puts together the import's state (useTallyScreenState) and the
// page's work with files and the core (useTallyScreenData); this file is the
// view.
import type { OpenTextFileResult } from '../../api/fileTransfer';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { revealInFolder } from '../../shell/externalLinks';
import { ErrorLine, Field } from '../../shell/forms';
import { screenEntryById, type ScreenEntry } from '../../shell/navigation/screenRegistry';
import { PreviewCard, ProgressCard, ResultCard } from './TallyCards';
import { companyMismatch, failureText, importDisabled } from './tallyExchange';
import { useTallyScreenData } from './useTallyScreenData';
import { useTallyScreenState } from './useTallyScreenState';

const TEST_STEPS = [
  'Create a synthetic company in this app (or use an existing one).',
  'Add masters, opening balances, and a few vouchers.',
  'Export one full-company XML (above).',
  'Open a disposable company in TallyPrime.',
  'Import the ONE file.',
  'Review imported masters in TallyPrime.',
  'Review Day Book.',
  'Review Trial Balance.',
  'Review Stock Summary.',
  'Review GST reports.',
];

function FileLine({ label, file }: { label: string; file: OpenTextFileResult }) {
  return <p>{`${label}: ${file.path} · Encoding: ${file.encoding}`}</p>;
}

export function TallyScreen({ onNavigate }: { onNavigate: (entry: ScreenEntry) => void }) {
  const { activeCompany, refreshCompanies, selectCompany } = useAppData();
  const company = activeCompany;
  const state = useTallyScreenState(company);
  const { busy, error, setError, showError, exported, checked, chooseMaster, chooseTransactions, check, startImport, exportFull } = useTallyScreenData(
    company,
    state,
    refreshCompanies,
  );
  const { stage, master, transactions, setTransactions, name, setName, mode, setMode, progress, result, detailsShown, advancedShown, reset } = state;

  const mismatch = companyMismatch(master?.preview ?? null, transactions?.preview ?? null);
  const disabled = importDisabled({
    busy,
    mode,
    companyOpen: company !== null,
    newCompanyName: name,
    masterPreview: master?.preview ?? null,
    transactionsPreview: transactions?.preview ?? null,
  });
  const mastersOnly = screenEntryById('tally-import');
  const customExport = screenEntryById('tally-export');

  return (
    <div className="screen">
      <h1>Tally</h1>
      <p className="muted">
        One file in, one file out — masters, opening balances, and vouchers all travel together. Structurally verified against
        this app&apos;s own export/import round-trip; live TallyPrime verification is a manual step (see Test with TallyPrime below).
      </p>
      <ErrorLine error={error} />

      <div className="card" style={{ display: 'flex', gap: '2rem', flexWrap: 'wrap' }}>
        <div style={{ flex: '1 1 20rem' }}>
          <h3>Import Full Tally Company</h3>
          <p>
            {'Import a Tally-compatible export — one combined file, or a separate Master + Transactions pair — into '}
            {company ? (
              <>
                the currently open company (<b>{company.name}</b>)
              </>
            ) : (
              'a new company'
            )}
            . Creating a separate new company instead is always available as an explicit choice below.
          </p>
          {stage === 'idle' && (
            <button type="button" className="primary" disabled={busy} onClick={chooseMaster}>
              Choose File &amp; Preview
            </button>
          )}
        </div>
        <div style={{ flex: '1 1 20rem' }}>
          <h3>Export Full Company to Tally</h3>
          <p>{`Export ${company?.name ?? 'the selected company'} as one Tally-compatible file.`}</p>
          <button type="button" disabled={busy || !company} onClick={exportFull}>
            Export &amp; Save
          </button>
        </div>
      </div>

      {stage === 'picked' && master && (
        <>
          <FileLine label="Master/company file" file={master.file} />
          <PreviewCard preview={master.preview} label="Master file preview" />
          <div className="card">
            <h3>Transactions File (optional)</h3>
            <p className="muted">
              Only needed if your Tally export is split into a separate Master and Transactions file. Skip this if the file above
              already contains everything.
            </p>
            {transactions ? (
              <>
                <FileLine label="Transactions file" file={transactions.file} />
                <PreviewCard preview={transactions.preview} label="Transactions file preview" />
                <button type="button" disabled={busy} onClick={() => setTransactions(null)}>
                  Remove Transactions File
                </button>
              </>
            ) : (
              <button type="button" disabled={busy} onClick={chooseTransactions}>
                Choose Transactions File &amp; Preview
              </button>
            )}
            {mismatch && (
              <p className="error">
                {`These two files appear to belong to different companies (${mismatch.master} vs ${mismatch.transactions}) — they will be rejected if you try to import them together.`}
              </p>
            )}
          </div>
          <div className="card" role="radiogroup" aria-label="Import target">
            <label>
              <input
                type="radio"
                name="tally-import-mode"
                value="current"
                checked={mode === 'current'}
                disabled={!company}
                onChange={() => setMode('current')}
              />
              Import into current company
              {company && (
                <>
                  : <b>{company.name}</b>
                </>
              )}
            </label>
            <p className="muted small">
              {company
                ? "Recommended. Existing masters are matched by name, never duplicated — an existing ledger or item's opening balance/stock is never touched or re-added to. Only genuinely new masters and new vouchers are imported."
                : 'No company is currently open — choose Create New Company from Tally below, or open a company first.'}
            </p>
            <label>
              <input type="radio" name="tally-import-mode" value="new" checked={mode === 'new'} onChange={() => setMode('new')} />
              Create New Company from Tally
            </label>
            <p className="muted small">Creates a brand-new, separate company instead of importing into the one currently open.</p>
            {mode === 'new' && (
              <Field label="New Company Name">
                <input value={name} placeholder="Company name" onChange={(e) => setName(e.target.value)} />
              </Field>
            )}
            <p className="muted">
              {mode === 'current'
                ? "A financial year covering the imported vouchers' own dates is created or reused as needed — the current company's name, identity, and existing financial years are never changed."
                : `A new financial year (April–March) is created automatically, spanning the transactions' own voucher dates${transactions ? '' : ' in this file'}.`}
            </p>
            <div className="actions">
              <button type="button" className="primary" disabled={disabled} onClick={startImport}>
                {mode === 'current' && company ? `Import into ${company.name}` : 'Create New Company & Import'}
              </button>
              <button type="button" disabled={busy} onClick={reset}>
                Cancel
              </button>
            </div>
          </div>
        </>
      )}

      {stage === 'importing' && <ProgressCard progress={progress} />}

      {stage === 'done' && result && (
        <ResultCard
          result={result}
          busy={busy}
          detailsShown={detailsShown}
          onToggleDetails={state.toggleDetails}
          onSwitch={() => void selectCompany(result.company_id).catch((e) => showError(failureText(e)))}
          onAgain={reset}
        />
      )}

      {exported && (
        <div className="card" aria-label="Full export saved">
          <p>
            <b>Full Tally company export saved successfully.</b>
          </p>
          <p>{`${exported.path} · ${exported.vouchers} vouchers`}</p>
          <button type="button" onClick={() => void revealInFolder(exported.path).catch(() => setError('Unable to open that folder.'))}>
            Open Folder
          </button>
        </div>
      )}

      <div className="card">
        <button type="button" disabled={busy} onClick={check}>
          Validate Tally File
        </button>
        {checked && (
          <>
            <p>{checked.file.path}</p>
            <PreviewCard preview={checked.preview} label="Checked file preview" />
          </>
        )}
      </div>

      <div className="card">
        <h3>Test with TallyPrime</h3>
        <p className="muted">Manual verification — not run automatically by this app.</p>
        <ol>
          {TEST_STEPS.map((step) => (
            <li key={step}>{step}</li>
          ))}
        </ol>
        <p>
          Then reverse: export a full-company interchange XML from a disposable TallyPrime company, import the ONE file here, and
          verify the same accounting outputs.
        </p>
      </div>

      <div className="card">
        <button type="button" className="link-button" aria-expanded={advancedShown} onClick={state.toggleAdvanced}>
          {`${advancedShown ? 'Hide' : 'Show'} Advanced Tally Tools`}
        </button>
        {advancedShown && (
          <>
            <p className="muted">
              Diagnostic tools for partial/legacy exchange — most users should use Import Full Tally Company / Export Full Company to
              Tally above instead.
            </p>
            <div className="actions">
              <button type="button" className="link-button" disabled={!mastersOnly} onClick={() => mastersOnly && onNavigate(mastersOnly)}>
                Import Masters Only (structural XML validator)
              </button>
              <button type="button" className="link-button" disabled={!customExport} onClick={() => customExport && onNavigate(customExport)}>
                Export with Custom Date Range / Sections
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
