// The "TDS / TCS" tab: the quarterly statement working, the challans of a
// type and quarter with their allocation to deductions, and the quarterly
// statement check.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { TdsStatement } from '../../api/records';
import { useCommand } from '../../api/useCommand';
import { formatDate, formatRupees, paise } from '../../shell/format';
import { DateInput, ErrorLine, Field } from '../../shell/forms';
import { ReadinessBoundaries, ReturnPreparationCard } from './ReturnPreparationCard';
import { quarterDates, quarters, typedPaise, type TaxCentreProps } from './taxCentre';

export function TdsTab(props: TaxCentreProps) {
  return (
    <>
      <ReturnPreparationCard {...props} title="TDS / TCS Quarterly Preparation" taxType="TDS" forms={['TDS', 'TCS']} />
      <ReadinessBoundaries />
      <TdsChallanCard {...props} />
    </>
  );
}

const zero = paise(0);

function TdsChallanCard({ companyId, year, fyLabel, can }: TaxCentreProps) {
  const [taxType, setTaxType] = useState('TDS');
  const [quarter, setQuarter] = useState('Q1');
  const [error, setError] = useState<string | null>(null);
  const [challan, setChallan] = useState({ reference: '', bsr: '', date: '', amount: '' });
  const [allocation, setAllocation] = useState({ challanId: '', deductionId: '', amount: '' });
  const [statement, setStatement] = useState<TdsStatement | null>(null);
  const editor = can('TDS_TCS', 'EDIT');

  const list = useCommand(fyLabel !== '' ? () => commandApi.listTaxChallans(companyId, fyLabel, quarter, taxType) : null, [companyId, fyLabel, quarter, taxType], {
    onError: setError,
  });
  const challans = list.data ?? [];

  const attempt = async (call: () => Promise<void>) => {
    setError(null);
    try {
      await call();
    } catch (e) {
      setError(String(e));
    }
  };

  const addChallan = () =>
    attempt(async () => {
      const amount = typedPaise(challan.amount);
      await commandApi.createTaxChallan(companyId, {
        tax_type: taxType,
        challan_reference: challan.reference,
        bsr_code: challan.bsr === '' ? null : challan.bsr,
        payment_date: challan.date,
        amount_paise: amount,
        tax_paise: amount,
        interest_paise: zero,
        fee_paise: zero,
        other_paise: zero,
        financial_year: fyLabel,
        quarter,
      });
      setChallan((c) => ({ ...c, reference: '', amount: '' }));
      await list.reload();
    });

  const allocate = () =>
    attempt(async () => {
      await commandApi.allocateTaxChallan(companyId, allocation.challanId, allocation.deductionId, typedPaise(allocation.amount));
      await list.reload();
    });

  const prepareStatement = () =>
    attempt(async () => {
      if (!year) return;
      const { from, to } = quarterDates(year, quarter);
      setStatement(await commandApi.prepareTdsStatement(companyId, taxType, fyLabel, quarter, from, to));
    });

  return (
    <section className="card">
      <h2>TDS/TCS Challans &amp; Quarterly Statement</h2>
      <div className="form-grid">
        <Field label="Type">
          <select value={taxType} onChange={(e) => setTaxType(e.target.value)}>
            <option>TDS</option>
            <option>TCS</option>
          </select>
        </Field>
        <Field label="Quarter">
          <select value={quarter} onChange={(e) => setQuarter(e.target.value)}>
            {quarters.map((q) => (
              <option key={q}>{q}</option>
            ))}
          </select>
        </Field>
      </div>
      {editor && (
        <div className="form-grid" role="form" aria-label="Challan working">
          <Field label="Challan Reference">
            <input value={challan.reference} onChange={(e) => setChallan({ ...challan, reference: e.target.value })} />
          </Field>
          <Field label="BSR / Code">
            <input value={challan.bsr} onChange={(e) => setChallan({ ...challan, bsr: e.target.value })} />
          </Field>
          <Field label="Payment Date">
            <DateInput value={challan.date} onChange={(date) => setChallan((c) => ({ ...c, date }))} />
          </Field>
          <Field label="Amount / Tax (₹)">
            <input inputMode="decimal" value={challan.amount} onChange={(e) => setChallan({ ...challan, amount: e.target.value })} />
          </Field>
          <div className="actions wide">
            <button type="button" className="primary" onClick={() => void addChallan()}>
              Add Challan Working
            </button>
          </div>
        </div>
      )}
      <ErrorLine error={error} />
      <table aria-label="Challans">
        <thead>
          <tr>
            <th>Reference</th>
            <th>Date</th>
            <th>Amount</th>
            <th>Allocated</th>
            <th>Status</th>
          </tr>
        </thead>
        <tbody>
          {challans.map((c) => (
            <tr key={c.id}>
              <td>
                {c.challan_reference}
                {c.bsr_code && <div className="muted">{c.bsr_code}</div>}
              </td>
              <td>{formatDate(c.payment_date)}</td>
              <td>{formatRupees(c.amount_paise)}</td>
              <td>{formatRupees(c.allocated_paise)}</td>
              <td>{c.status}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {editor && (
        <div className="form-grid" role="form" aria-label="Challan allocation">
          <Field label="Challan">
            <select value={allocation.challanId} onChange={(e) => setAllocation({ ...allocation, challanId: e.target.value })}>
              <option value="">Select</option>
              {challans.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.challan_reference}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Deduction ID">
            <input value={allocation.deductionId} onChange={(e) => setAllocation({ ...allocation, deductionId: e.target.value })} />
          </Field>
          <Field label="Allocate (₹)">
            <input inputMode="decimal" value={allocation.amount} onChange={(e) => setAllocation({ ...allocation, amount: e.target.value })} />
          </Field>
          <div className="actions wide">
            <button type="button" onClick={() => void allocate()}>
              Allocate Deduction
            </button>
          </div>
        </div>
      )}
      <div className="actions">
        <button type="button" onClick={() => void prepareStatement()}>
          Prepare Quarterly Statement
        </button>
      </div>
      {statement && (
        <div>
          <p>
            <strong>{statement.status}</strong> · {statement.form_status} · {statement.deduction_count} deductions · {statement.unallocated_deductions}{' '}
            unallocated
          </p>
          {statement.validation_issues.map((issue, i) => (
            <p key={i} className="error">
              {issue}
            </p>
          ))}
        </div>
      )}
      <p className="muted">No government challan verification or filing occurs.</p>
    </section>
  );
}
