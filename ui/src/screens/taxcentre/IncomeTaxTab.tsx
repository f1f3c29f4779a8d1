// The "Income Tax" tab: the income-tax return working, and the adjustments
// that take the book profit to the taxable income working.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { AdjustmentInput } from '../../api/records';
import { useCommand } from '../../api/useCommand';
import { formatPaisePlain, formatRupees } from '../../shell/format';
import { ErrorLine, Field } from '../../shell/forms';
import { ReadinessBoundaries, ReturnPreparationCard } from './ReturnPreparationCard';
import { typedPaise, type TaxCentreProps } from './taxCentre';

const directions = ['ADD', 'DEDUCT'] as const;
const categories = ['DEPRECIATION_DIFFERENCE', 'DISALLOWABLE_EXPENSE', 'ALLOWABLE_DEDUCTION', 'PRIOR_PERIOD', 'OTHER_ADJUSTMENT'] as const;

export function IncomeTaxTab(props: TaxCentreProps) {
  return (
    <>
      <ReturnPreparationCard {...props} title="Income Tax Return Preparation" taxType="INCOME_TAX" forms={['ITR']} />
      <ReadinessBoundaries />
      <IncomeTaxWorkingCard {...props} />
    </>
  );
}

const blankForm = { direction: 'ADD', category: 'OTHER_ADJUSTMENT', amount: '', reason: '', reference: '' };

function IncomeTaxWorkingCard({ companyId, year, fyLabel, ayLabel, can }: TaxCentreProps) {
  const [error, setError] = useState<string | null>(null);
  const [form, setForm] = useState(blankForm);
  const [editing, setEditing] = useState<string | null>(null);
  const editor = can('INCOME_TAX', 'EDIT');

  const data = useCommand(
    year
      ? () =>
          Promise.all([
            commandApi.listIncomeTaxAdjustments(companyId, fyLabel, ayLabel),
            commandApi.getTaxableIncomeWorking(companyId, fyLabel, ayLabel, year.start_date, year.end_date),
          ])
      : null,
    [companyId, fyLabel, ayLabel, year?.start_date, year?.end_date],
    { onError: setError },
  );
  const adjustments = data.data?.[0] ?? [];
  const working = data.data?.[1] ?? null;

  // Clears what was typed but keeps the direction and category chosen.
  const clear = () => {
    setForm((f) => ({ ...blankForm, direction: f.direction, category: f.category }));
    setEditing(null);
  };

  const save = async () => {
    setError(null);
    const input: AdjustmentInput = {
      financial_year: fyLabel,
      assessment_year: ayLabel,
      category: form.category,
      amount_paise: typedPaise(form.amount),
      direction: form.direction,
      reason: form.reason,
      source_reference: form.reference === '' ? null : form.reference,
    };
    try {
      if (editing) await commandApi.updateIncomeTaxAdjustment(companyId, editing, input);
      else await commandApi.createIncomeTaxAdjustment(companyId, input);
      clear();
      await data.reload();
    } catch (e) {
      setError(String(e));
    }
  };

  const act = async (call: () => Promise<unknown>) => {
    setError(null);
    try {
      await call();
      await data.reload();
    } catch (e) {
      setError(String(e));
    }
  };

  return (
    <section className="card">
      <h2>Book Profit → Taxable Income Working</h2>
      <ErrorLine error={error} />
      {working && (
        <p>
          Book Profit: {formatRupees(working.book_profit_paise)} + Additions: {formatRupees(working.additions_paise)} − Deductions:{' '}
          {formatRupees(working.deductions_paise)} = Taxable Income Working: {formatRupees(working.taxable_income_working_paise)} · {working.review_status}
        </p>
      )}
      {editor && (
        <div className="form-grid" role="form" aria-label="Income-tax adjustment">
          <Field label="Direction">
            <select value={form.direction} onChange={(e) => setForm({ ...form, direction: e.target.value })}>
              {directions.map((d) => (
                <option key={d}>{d}</option>
              ))}
            </select>
          </Field>
          <Field label="Category">
            <select value={form.category} onChange={(e) => setForm({ ...form, category: e.target.value })}>
              {categories.map((c) => (
                <option key={c}>{c}</option>
              ))}
            </select>
          </Field>
          <Field label="Amount (₹)">
            <input inputMode="decimal" value={form.amount} onChange={(e) => setForm({ ...form, amount: e.target.value })} />
          </Field>
          <Field label="Reason">
            <input value={form.reason} onChange={(e) => setForm({ ...form, reason: e.target.value })} />
          </Field>
          <Field label="Source Reference (optional)">
            <input value={form.reference} onChange={(e) => setForm({ ...form, reference: e.target.value })} />
          </Field>
          <div className="actions wide">
            <button type="button" className="primary" onClick={() => void save()}>
              {editing ? 'Update Adjustment' : 'Add Adjustment'}
            </button>
            {editing && (
              <button type="button" onClick={clear}>
                Cancel
              </button>
            )}
          </div>
        </div>
      )}
      <table aria-label="Income-tax adjustments">
        <thead>
          <tr>
            <th>Direction</th>
            <th>Category</th>
            <th>Amount</th>
            <th>Reason / Source</th>
            <th>Review</th>
            {editor && <th>Actions</th>}
          </tr>
        </thead>
        <tbody>
          {adjustments.map((a) => (
            <tr key={a.id}>
              <td>{a.direction}</td>
              <td>{a.category}</td>
              <td>{formatRupees(a.amount_paise)}</td>
              <td>
                {a.reason}
                <div className="muted">{a.source_reference ?? 'Manual'}</div>
              </td>
              <td>{a.review_status}</td>
              {editor && (
                <td className="actions">
                  <button
                    type="button"
                    onClick={() => {
                      setEditing(a.id);
                      setForm({
                        direction: a.direction,
                        category: a.category,
                        amount: formatPaisePlain(a.amount_paise),
                        reason: a.reason,
                        reference: a.source_reference ?? '',
                      });
                    }}
                  >
                    Edit
                  </button>
                  {a.review_status !== 'REVIEWED' && (
                    <>
                      <button type="button" onClick={() => void act(() => commandApi.reviewIncomeTaxAdjustment(companyId, a.id))}>
                        Mark Reviewed
                      </button>
                      <button type="button" onClick={() => void act(() => commandApi.deleteIncomeTaxAdjustment(companyId, a.id))}>
                        Remove
                      </button>
                    </>
                  )}
                </td>
              )}
            </tr>
          ))}
        </tbody>
      </table>
      <p className="muted">This is reviewed working data, not final statutory taxable income.</p>
    </section>
  );
}
