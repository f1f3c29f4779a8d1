// The cost-centres screen: the company's cost centres with a form to add one,
// and the income and expense report per cost centre for a period.
//
// Every command's error text is shown unchanged under the heading and stays
// until the screen is left: a later success does not clear it.
import { useEffect, useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import type { CostCentre, CostCentreReportRow, FinancialYear } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatRupees } from '../../shell/format';
import { DateInput, ErrorLine, Field, FormActions } from '../../shell/forms';
import { LongText } from '../../shell/LongText';

const noCentres: CostCentre[] = [];
const noRows: CostCentreReportRow[] = [];

// The list of the company's cost centres. An answer that arrives after the
// company changed, or after a newer request, is dropped.
export function useCostCentres(companyId: string | null, onError: (message: string) => void) {
  const list = useCommand(companyId ? () => commandApi.listCostCentres(companyId) : null, [companyId], { onError });
  return { centres: list.data ?? noCentres, reload: list.reload };
}

// The period the report starts with: the current year, else the first listed.
export function defaultReportPeriod(years: readonly FinancialYear[]): { from: string; to: string } | null {
  const year = years.find((y) => y.is_current) ?? years[0];
  return year ? { from: year.start_date, to: year.end_date } : null;
}

export function CostCentres() {
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [error, setError] = useState<string | null>(null);
  const { centres, reload } = useCostCentres(companyId, setError);

  const [name, setName] = useState('');
  const [parentId, setParentId] = useState('');
  const [period, setPeriod] = useState({ from: '', to: '' });
  // The period the report was asked for, and for which company; a report
  // of another company, or a late answer to an older request, is not shown.
  const [asked, setAsked] = useState<{ companyId: string; from: string; to: string } | null>(null);
  const reportFor = asked !== null && asked.companyId === companyId ? asked : null;
  const report = useCommand(
    reportFor ? () => commandApi.getCostCentreReport(reportFor.companyId, reportFor.from, reportFor.to) : null,
    [reportFor],
    { onError: setError },
  );
  const rows = report.data ?? noRows;
  // Coming back to a company does not bring its old report back.
  useEffect(() => setAsked(null), [companyId]);

  // The dates are filled once the years are known, and only while both are empty.
  useEffect(() => {
    const initial = defaultReportPeriod(financialYears);
    if (initial) setPeriod((p) => (p.from === '' && p.to === '' ? initial : p));
  }, [financialYears]);

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>Cost Centres</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  const add = async (event: FormEvent) => {
    event.preventDefault();
    try {
      // The name goes as typed: the core trims it.
      await commandApi.createCostCentre(companyId, { name, parent_id: parentId === '' ? null : parentId });
      setName('');
      setParentId('');
      await reload();
    } catch (e) {
      setError(String(e));
    }
  };

  // Each press asks again, also for the same period.
  const loadReport = () => {
    if (period.from === '' || period.to === '') return;
    setAsked({ companyId, ...period });
  };

  const nameOf = new Map(centres.map((c) => [c.id, c.name]));

  return (
    <div className="screen">
      <h1>Masters › Cost Centres</h1>
      <ErrorLine error={error} />

      <form className="card form-grid" onSubmit={add}>
        <Field label="Name *">
          <input value={name} required onChange={(e) => setName(e.target.value)} />
        </Field>
        <Field label="Parent (optional)">
          <select value={parentId} onChange={(e) => setParentId(e.target.value)}>
            <option value="">None</option>
            {centres.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
              </option>
            ))}
          </select>
        </Field>
        <FormActions submit="+ Add Cost Centre" primary={false} className="wide" />
      </form>

      <div className="card">
        {centres.length === 0 ? (
          <p className="muted">No cost centres yet.</p>
        ) : (
          <ul className="cost-centre-list">
            {centres.map((c) => (
              <li key={c.id}>
                <strong className="long-text" title={c.name}>
                  {c.name}
                </strong>
                {c.parent_id !== null && (
                  <>
                    {' '}
                    <span className="badge muted long-text" title={nameOf.get(c.parent_id)}>
                      under {nameOf.get(c.parent_id) ?? '—'}
                    </span>
                  </>
                )}
              </li>
            ))}
          </ul>
        )}
      </div>

      <section className="card">
        <h2>Cost Centre Report</h2>
        <div className="form-grid">
          <Field label="From">
            <DateInput value={period.from} onChange={(from) => setPeriod({ ...period, from })} />
          </Field>
          <Field label="To">
            <DateInput value={period.to} onChange={(to) => setPeriod({ ...period, to })} />
          </Field>
        </div>
        <div className="actions">
          <button type="button" onClick={loadReport}>
            Load Report
          </button>
        </div>
        <table>
          <thead>
            <tr>
              <th>Cost Centre</th>
              <th>Income</th>
              <th>Expense</th>
              <th>Net</th>
            </tr>
          </thead>
          <tbody>
            {rows.length === 0 ? (
              <tr>
                <td colSpan={4} className="muted">
                  No cost-centre-tagged entries in this period.
                </td>
              </tr>
            ) : (
              rows.map((r) => (
                <tr key={r.cost_centre_id}>
                  <td>
                    <LongText text={r.cost_centre_name} />
                  </td>
                  <td>{formatRupees(r.income_paise)}</td>
                  <td>{formatRupees(r.expense_paise)}</td>
                  <td>{formatRupees(r.net_paise)}</td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      </section>
    </div>
  );
}
