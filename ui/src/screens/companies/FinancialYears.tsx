// The financial-years screen of the active company: its years (latest start
// first, as the company data provider holds them), a form to add one, the
// current-year switch, the year-end summary, closing and reopening, and the
// accounting lock date.
//
// Closing and reopening each ask for confirmation in the page first: closing
// carries the year's profit or loss into the books of the next year, and
// reopening takes it back out. Their outcome, and the warning a reopening
// brings back, are told in a notice in the page.
//
// The screen puts together what the user types (useFinancialYearsState) and
// what is asked of the core (useFinancialYearsData); this file is the view.
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatDate, formatRupees } from '../../shell/format';
import { DateInput, ErrorLine, Field, firstFieldRef } from '../../shell/forms';
import { openingDifferenceNote } from '../reports/trialBalanceTexts';
import { useFinancialYearsData } from './useFinancialYearsData';
import { useFinancialYearsState } from './useFinancialYearsState';

export { closedMessage } from './useFinancialYearsData';

export function FinancialYears() {
  const { activeCompany, financialYears, refreshFinancialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const state = useFinancialYearsState();
  const { formOpen, start, setStart, end, setEnd, setCurrent, setSetCurrent, lockDate, editLockDate, saved } = state;
  const data = useFinancialYearsData(companyId, refreshFinancialYears, state);
  const { error, notice, creating, formError, shownSummary, shownPending, create, makeCurrent, showSummary, ask, confirm, saveLockDate } = data;

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>Financial Years</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  return (
    <div className="screen">
      <div className="screen-header">
        <h1>Financial Years — {activeCompany.name}</h1>
        <button type="button" onClick={state.toggleForm}>
          {formOpen ? 'Cancel' : '+ New Financial Year'}
        </button>
      </div>
      <ErrorLine error={error} />
      {notice && (
        <p role="status" className={notice.warning ? 'notice' : 'success'} style={{ whiteSpace: 'pre-line' }}>
          {notice.text}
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
            <button type="button" onClick={data.cancelPending}>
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
          {openingDifferenceNote(shownSummary) && <p className="error">{openingDifferenceNote(shownSummary)}</p>}
          <p>
            Receivables: {formatRupees(shownSummary.receivables_paise)} · Payables: {formatRupees(shownSummary.payables_paise)} · Stock
            Value: {formatRupees(shownSummary.stock_value_paise)}
          </p>
          <p>
            Draft vouchers: {shownSummary.draft_voucher_count} · High-severity integrity issues: {shownSummary.high_severity_issue_count}
          </p>
          <button type="button" onClick={data.hideSummary}>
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
