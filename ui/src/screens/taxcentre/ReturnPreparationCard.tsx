// Prepares a return working from the books: the GST forms, the income-tax
// return or the TDS/TCS statement, over the dates and year labels typed.
import { useEffect, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { TaxFilingWork } from '../../api/records';
import { DateInput, ErrorLine, Field } from '../../shell/forms';
import { statusText, versionFor, type TaxCentreProps } from './taxCentre';

export type CardTaxType = 'GST' | 'INCOME_TAX' | 'TDS';

const permissionModule: Record<CardTaxType, string> = { GST: 'GST_RETURN', INCOME_TAX: 'INCOME_TAX', TDS: 'TDS_TCS' };

const preparedNotice = (type: CardTaxType, form: string) =>
  type === 'GST'
    ? `${form} working prepared. No filing occurred.`
    : type === 'INCOME_TAX'
      ? 'Income-tax working prepared; computation remains estimate/review required.'
      : 'Statement working prepared; FVU schema integration remains pending.';

interface Props extends TaxCentreProps {
  title: string;
  taxType: CardTaxType;
  forms: readonly string[];
}

export function ReturnPreparationCard({ title, taxType, forms, companyId, year, fyLabel, ayLabel, registry, can, onPrepared, onNotice }: Props) {
  const [form, setForm] = useState(forms[0]);
  const [fy, setFy] = useState(fyLabel);
  const [ay, setAy] = useState(ayLabel);
  const [period, setPeriod] = useState('');
  const [from, setFrom] = useState(year?.start_date ?? '');
  const [to, setTo] = useState(year?.end_date ?? '');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [prepared, setPrepared] = useState<TaxFilingWork | null>(null);

  // A new current year brings its own labels and dates.
  useEffect(() => {
    setFy(fyLabel);
    setAy(ayLabel);
    setFrom(year?.start_date ?? '');
    setTo(year?.end_date ?? '');
  }, [fyLabel, ayLabel, year?.start_date, year?.end_date]);

  const version = versionFor(registry, form);
  const incomeTax = taxType === 'INCOME_TAX';

  const prepare = async () => {
    setBusy(true);
    setError(null);
    try {
      const work = await commandApi.prepareTaxWork(companyId, {
        tax_type: form === 'TCS' ? 'TCS' : taxType,
        return_form: form,
        financial_year: fy,
        assessment_year: incomeTax ? ay : null,
        period: period === '' ? null : period,
        form_version: version,
        source_from: from,
        source_to: to,
        statement_kind: 'ORIGINAL',
      });
      setPrepared(work);
      onPrepared(work);
      onNotice(preparedNotice(taxType, form));
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="card">
      <h2>{title}</h2>
      <div className="form-grid">
        <Field label="Return / Working">
          <select value={form} onChange={(e) => setForm(e.target.value)}>
            {forms.map((f) => (
              <option key={f} value={f}>
                {f}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Version">
          <input readOnly value={version} />
        </Field>
        <Field label="Financial Year">
          <input value={fy} onChange={(e) => setFy(e.target.value)} />
        </Field>
        {incomeTax && (
          <Field label="Assessment Year">
            <input value={ay} onChange={(e) => setAy(e.target.value)} />
          </Field>
        )}
        <Field label="Period / Quarter">
          <input placeholder="e.g. 2026-04 or Q1" value={period} onChange={(e) => setPeriod(e.target.value)} />
        </Field>
        <Field label="Source From">
          <DateInput value={from} onChange={(d) => setFrom(d)} />
        </Field>
        <Field label="Source To">
          <DateInput value={to} onChange={(d) => setTo(d)} />
        </Field>
      </div>
      {can(permissionModule[taxType], 'CREATE') && (
        <div className="actions">
          <button type="button" className="primary" disabled={busy || fy === '' || from === '' || to === ''} onClick={() => void prepare()}>
            {busy ? 'Preparing...' : 'Prepare Working Return'}
          </button>
        </div>
      )}
      <ErrorLine error={error} />
      {prepared && (
        <p className="notice">
          Prepared: {prepared.return_form} ({prepared.form_version}), status {statusText(prepared.status)}
          {prepared.validation_issues.length > 0 && ` — ${prepared.validation_issues.length} validation issue(s)`}. See it under the Filing History tab.
        </p>
      )}
    </section>
  );
}

export function ReadinessBoundaries() {
  return (
    <section className="card">
      <h2>Readiness boundaries</h2>
      <p className="muted">
        No GST Portal, ERI or Protean filing provider is set up, so nothing is submitted from here: no live submission, OTP, DSC, EVC, ARN or
        acknowledgement is produced. Annual and manual fields, tax depreciation, statutory computation, challan verification and filing schemas
        not yet verified still need your review.
      </p>
    </section>
  );
}
