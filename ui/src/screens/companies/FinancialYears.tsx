// The financial-years screen of the active company: its years (latest start
// first, as the company data provider holds them), a form to add one, the
// current-year switch, the year-end summary, closing and reopening, and the
// accounting lock date.
//
// Closing asks no confirmation: reopening undoes it. Its outcome, and the
// warning a reopening brings back, are told in a message box through
// `messageBox`, the screen's one way to show one.
import { useEffect, useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import type { FinancialYear, YearEndSummary } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatDate, formatRupees } from '../../shell/format';
import { DateInput, ErrorLine, Field } from '../../shell/forms';

export const messageBox = {
  show(text: string) {
    window.alert(text);
  },
};

// What the closing's message box says.
export function closedMessage(warnings: readonly string[]): string {
  return warnings.length === 0 ? 'Financial year closed.' : ['Financial year closed with warnings:', ...warnings].join('\n');
}

export function FinancialYears() {
  const { activeCompany, financialYears, refreshFinancialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [error, setError] = useState<string | null>(null);

  const [formOpen, setFormOpen] = useState(false);
  const [start, setStart] = useState('');
  const [end, setEnd] = useState('');
  const [setCurrent, setSetCurrent] = useState(true);
  const [creating, setCreating] = useState(false);
  const [formError, setFormError] = useState<string | null>(null);

  const [summary, setSummary] = useState<{ companyId: string; data: YearEndSummary } | null>(null);
  const shownSummary = summary !== null && summary.companyId === companyId ? summary.data : null;

  const [lockDate, setLockDate] = useState('');
  const [saved, setSaved] = useState(false);
  const lock = useCommand(companyId ? () => commandApi.getAccountingLockDate(companyId) : null, [companyId], {
    onError: setError,
  });
  useEffect(() => {
    setLockDate(lock.data ?? '');
    setSaved(false);
  }, [lock.data]);

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>Financial Years</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  // Runs one of the page's actions: its error replaces the page's error text.
  const act = async (action: () => Promise<void>) => {
    setError(null);
    try {
      await action();
    } catch (e) {
      setError(String(e));
    }
  };

  const create = async (event: FormEvent) => {
    event.preventDefault();
    setCreating(true);
    setFormError(null);
    try {
      await commandApi.createFinancialYear({ company_id: companyId, start_date: start, end_date: end, set_current: setCurrent });
      setStart('');
      setEnd('');
      setFormOpen(false);
      await refreshFinancialYears();
    } catch (e) {
      setFormError(String(e));
    } finally {
      setCreating(false);
    }
  };

  // No confirmation and no error text: the list shows what happened.
  const makeCurrent = async (year: FinancialYear) => {
    try {
      await commandApi.setCurrentFinancialYear(companyId, year.id);
    } catch {
      // the list, reloaded, still shows the current year
    }
    await refreshFinancialYears();
  };

  const showSummary = (year: FinancialYear) =>
    act(async () => {
      const data = await commandApi.getYearEndSummary(companyId, year.id);
      setSummary({ companyId, data });
    });

  const close = (year: FinancialYear) =>
    act(async () => {
      const result = await commandApi.closeFinancialYear(companyId, year.id);
      setSummary(null);
      await refreshFinancialYears();
      messageBox.show(closedMessage(result.warnings));
    });

  const reopen = (year: FinancialYear) =>
    act(async () => {
      const result = await commandApi.reopenFinancialYear(companyId, year.id);
      await refreshFinancialYears();
      if (result.warning) messageBox.show(result.warning);
    });

  const saveLockDate = () =>
    act(async () => {
      await commandApi.setAccountingLockDate(companyId, lockDate === '' ? null : lockDate);
      setSaved(true);
    });

  return (
    <div className="screen">
      <div className="screen-header">
        <h1>Financial Years — {activeCompany.name}</h1>
        <button type="button" onClick={() => setFormOpen(!formOpen)}>
          {formOpen ? 'Cancel' : '+ New Financial Year'}
        </button>
      </div>
      <ErrorLine error={error} />

      {formOpen && (
        <form className="card form-grid" aria-label="New Financial Year" onSubmit={create}>
          <Field label="Start Date">
            <DateInput value={start} required onChange={(iso) => setStart(iso)} />
          </Field>
          <Field label="End Date">
            <DateInput value={end} required onChange={(iso) => setEnd(iso)} />
          </Field>
          <label className="check wide">
            <input type="checkbox" checked={setCurrent} onChange={(e) => setSetCurrent(e.target.checked)} />
            Set as current financial year
          </label>
          <ErrorLine error={formError} />
          <div className="actions wide">
            <button type="submit" className="primary" disabled={creating}>
              {creating ? 'Creating...' : 'Create Financial Year'}
            </button>
          </div>
        </form>
      )}

      <div className="card">
        {financialYears.length === 0 ? (
          <p className="muted">No financial years yet.</p>
        ) : (
          <ul className="year-list">
            {financialYears.map((year) => (
              <li key={year.id} className={year.is_current ? 'active' : undefined} aria-label={`${year.start_date} to ${year.end_date}`}>
                <span>
                  {formatDate(year.start_date)} → {formatDate(year.end_date)}
                  {year.is_closed && ' · Closed'}
                </span>{' '}
                {year.is_current ? (
                  <span className="badge">Current</span>
                ) : (
                  <button type="button" onClick={() => void makeCurrent(year)}>
                    Set Current
                  </button>
                )}{' '}
                {year.is_closed ? (
                  <button type="button" onClick={() => void reopen(year)}>
                    Reopen
                  </button>
                ) : (
                  <>
                    <button type="button" onClick={() => void showSummary(year)}>
                      Year-End Summary
                    </button>{' '}
                    <button type="button" onClick={() => void close(year)}>
                      Close Financial Year
                    </button>
                  </>
                )}
              </li>
            ))}
          </ul>
        )}
      </div>

      {shownSummary && (
        <section className="card" aria-label="Year-End Summary">
          <h2>Year-End Summary</h2>
          <p>
            Trial Balance: {formatRupees(shownSummary.total_debit_paise)} Dr / {formatRupees(shownSummary.total_credit_paise)} Cr
            {shownSummary.is_balanced ? ' — balanced' : <span className="error"> — NOT BALANCED (closing will be blocked)</span>}
          </p>
          <p>
            Receivables: {formatRupees(shownSummary.receivables_paise)} · Payables: {formatRupees(shownSummary.payables_paise)} · Stock
            Value: {formatRupees(shownSummary.stock_value_paise)}
          </p>
          <p>
            Draft vouchers: {shownSummary.draft_voucher_count} · High-severity integrity issues: {shownSummary.high_severity_issue_count}
          </p>
          <button type="button" onClick={() => setSummary(null)}>
            Close
          </button>
        </section>
      )}

      <section className="card" aria-label="Accounting Lock Date">
        <h2>Accounting Lock Date</h2>
        <p className="muted">
          Vouchers dated on or before this date cannot be posted or edited until an Owner/Admin moves or clears the lock.
        </p>
        <Field label="Lock Date">
          <DateInput
            value={lockDate}
            onChange={(iso) => {
              setLockDate(iso);
              setSaved(false);
            }}
          />
        </Field>
        <div className="actions">
          <button type="button" onClick={() => void saveLockDate()}>
            Save
          </button>
          {lockDate !== '' && (
            <button
              type="button"
              onClick={() => {
                setLockDate('');
                setSaved(false);
              }}
            >
              Clear
            </button>
          )}
          {saved && <span className="muted">Saved.</span>}
        </div>
      </section>
    </div>
  );
}
