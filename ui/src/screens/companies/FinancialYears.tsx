// The financial-years screen of the active company: its years (latest start
// first, as the company data provider holds them), a form to add one, the
// current-year switch, the year-end summary, closing and reopening, and the
// accounting lock date.
//
// Closing and reopening each ask for confirmation in the page first: closing
// carries the year's profit or loss into the books of the next year, and
// reopening takes it back out. Their outcome, and the warning a reopening
// brings back, are told in a notice in the page.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import type { FinancialYear, YearEndSummary } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatDate, formatRupees } from '../../shell/format';
import { DateInput, ErrorLine, Field, firstFieldRef } from '../../shell/forms';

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

  // The close or reopen waiting for its confirmation, and the last outcome.
  const [pending, setPending] = useState<{ companyId: string; year: FinancialYear; action: 'close' | 'reopen' } | null>(null);
  const shownPending = pending !== null && pending.companyId === companyId ? pending : null;
  const [notice, setNotice] = useState<string | null>(null);

  const [lockDate, setLockDate] = useState('');
  const [saved, setSaved] = useState(false);
  const lock = useCommand(companyId ? () => commandApi.getAccountingLockDate(companyId) : null, [companyId], {
    onError: setError,
  });
  // A stored date that arrives after the user has begun typing must not wipe
  // what they typed; a new company starts afresh.
  const lockEdited = useRef(false);
  useEffect(() => {
    lockEdited.current = false;
  }, [companyId]);
  useEffect(() => {
    if (lockEdited.current) return;
    setLockDate(lock.data ?? '');
    setSaved(false);
  }, [lock.data]);
  const editLockDate = (iso: string) => {
    lockEdited.current = true;
    setLockDate(iso);
    setSaved(false);
  };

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
    setNotice(null);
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

  const ask = (year: FinancialYear, action: 'close' | 'reopen') => {
    setNotice(null);
    setPending({ companyId, year, action });
  };

  const close = (year: FinancialYear) =>
    act(async () => {
      const result = await commandApi.closeFinancialYear(companyId, year.id);
      setSummary(null);
      await refreshFinancialYears();
      setNotice(closedMessage(result.warnings));
    });

  const reopen = (year: FinancialYear) =>
    act(async () => {
      const result = await commandApi.reopenFinancialYear(companyId, year.id);
      await refreshFinancialYears();
      if (result.warning) setNotice(result.warning);
    });

  const confirm = () => {
    if (!shownPending) return;
    setPending(null);
    void (shownPending.action === 'close' ? close(shownPending.year) : reopen(shownPending.year));
  };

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
      {notice && (
        <p role="status" className="notice" style={{ whiteSpace: 'pre-line' }}>
          {notice}
        </p>
      )}

      {shownPending && (
        <section className="card" aria-label={shownPending.action === 'close' ? 'Confirm Close' : 'Confirm Reopen'}>
          <p>
            {shownPending.action === 'close'
              ? `Close the financial year ${formatDate(shownPending.year.start_date)} → ${formatDate(shownPending.year.end_date)}? Its profit or loss will be carried to Reserves / Retained Earnings and no voucher can be posted into it until it is reopened.`
              : `Reopen the financial year ${formatDate(shownPending.year.start_date)} → ${formatDate(shownPending.year.end_date)}? The profit or loss carried at its closing will be taken back out.`}
          </p>
          <div className="actions">
            <button type="button" className="primary" onClick={confirm}>
              {shownPending.action === 'close' ? 'Yes, Close Year' : 'Yes, Reopen Year'}
            </button>
            <button type="button" onClick={() => setPending(null)}>
              Cancel
            </button>
          </div>
        </section>
      )}

      {formOpen && (
        <form ref={firstFieldRef} className="card form-grid" aria-label="New Financial Year" onSubmit={create}>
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
                  <button type="button" onClick={() => ask(year, 'reopen')}>
                    Reopen
                  </button>
                ) : (
                  <>
                    <button type="button" onClick={() => void showSummary(year)}>
                      Year-End Summary
                    </button>{' '}
                    <button type="button" onClick={() => ask(year, 'close')}>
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
            onChange={editLockDate}
          />
        </Field>
        <div className="actions">
          <button type="button" onClick={() => void saveLockDate()}>
            Save
          </button>
          {lockDate !== '' && (
            <button
              type="button"
              onClick={() => editLockDate('')}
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
