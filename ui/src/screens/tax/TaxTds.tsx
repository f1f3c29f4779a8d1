// The TDS / TCS screen: the company's tax sections with a form to add one, a
// form that records a deduction against a posted voucher (the core posts its
// journal), and the deductions of the working year for one tax type.
//
// Every rule is the core's; the screen checks only what it can before a
// call: the rate and the base amount are read from their text by the shared
// decimal reader (never as floating point), and a posting in flight ignores
// a second press. The summary is loaded on request only.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import type { Ledger, TaxSection, TaxSummaryRow } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { defaultDateInYear, formatDate, formatRupees, isValidAmount, parseAmountPaise } from '../../shell/format';
import { DateInput, ErrorLine, Field } from '../../shell/forms';
import { localSource } from '../vouchers/dataSource';
import { ledgerOption, MasterPicker } from '../vouchers/kit/MasterPicker';
import { ledgerReader, useMasterRecords } from '../vouchers/kit/masterRecords';

export const deductionFlows = [
  { value: 'TDS_DEDUCTED_ON_PAYMENT', label: 'TDS deducted paying a supplier' },
  { value: 'TDS_DEDUCTED_ON_RECEIPT', label: 'TDS deducted by a customer on receipt' },
  { value: 'TCS_COLLECTED_ON_SALE', label: 'TCS collected on a sale' },
  { value: 'TCS_COLLECTED_ON_PURCHASE', label: 'TCS collected by a supplier on purchase' },
] as const;

// Basis points as a percentage with two decimals: 150 -> "1.50%".
export function percentText(basisPoints: number): string {
  const sign = basisPoints < 0 ? '-' : '';
  const mag = Math.abs(basisPoints);
  return `${sign}${Math.trunc(mag / 100)}.${String(mag % 100).padStart(2, '0')}%`;
}

// The rate text as basis points: at most two decimals, read exactly (the
// same digits as hundredths of a rupee), so "1.5" is 150. Null when invalid.
export function rateBasisPoints(text: string): number | null {
  return isValidAmount(text) ? parseAmountPaise(text) : null;
}

const noSections: TaxSection[] = [];

export function TaxTds() {
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const year = financialYears.find((y) => y.is_current) ?? financialYears[0] ?? null;
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);

  // A failed load keeps the previous list.
  const lists = useCommand(companyId ? () => commandApi.listTaxSections(companyId) : null, [companyId], { onError: setError });
  const sections = lists.data ?? noSections;
  // The party is any active ledger, read a page at a time as it is searched.
  const ledgers = useMasterRecords<Ledger>(companyId ? ledgerReader(companyId, localSource) : null, [companyId], setError);

  const [section, setSection] = useState({ taxType: 'TDS', code: '', name: '', rate: '1', from: '' });
  const [deduction, setDeduction] = useState({
    source: '',
    party: '',
    flow: deductionFlows[0].value as string,
    sectionId: '',
    base: '0',
    date: '',
  });
  const posting = useRef(false);
  const [busy, setBusy] = useState(false);
  const [summaryType, setSummaryType] = useState('TDS');
  const [rows, setRows] = useState<TaxSummaryRow[]>([]);

  // Both dates start in the working year once it is known.
  useEffect(() => {
    if (!year) return;
    const initial = defaultDateInYear(year);
    setSection((s) => (s.from === '' ? { ...s, from: initial } : s));
    setDeduction((d) => (d.date === '' ? { ...d, date: initial } : d));
  }, [year]);

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>TDS / TCS</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  const messages = (
    <>
      <ErrorLine error={error} />
      {notice && <p className="muted">{notice}</p>}
    </>
  );

  const addSection = async (event: FormEvent) => {
    event.preventDefault();
    const rate = rateBasisPoints(section.rate);
    if (rate === null) {
      setError('Enter a valid rate percentage');
      return;
    }
    try {
      await commandApi.createTaxSection(companyId, {
        tax_type: section.taxType,
        section_code: section.code,
        display_name: section.name,
        rate_basis_points: rate,
        effective_from: section.from,
      });
      setSection((s) => ({ ...s, code: '', name: '', rate: '1' }));
      await lists.reload();
    } catch (e) {
      setError(String(e));
    }
  };

  const postDeduction = async (event: FormEvent) => {
    event.preventDefault();
    if (posting.current) return;
    setError(null);
    setNotice(null);
    if (!year) {
      setError('No financial year is available for this company yet.');
      return;
    }
    if (!deduction.source || !deduction.party || !deduction.sectionId || !isValidAmount(deduction.base)) {
      setError('Source voucher, party, section, and a valid base amount are required');
      return;
    }
    posting.current = true;
    setBusy(true);
    try {
      const result = await commandApi.createTaxDeduction(companyId, {
        source_voucher_id: deduction.source,
        party_ledger_id: deduction.party,
        flow: deduction.flow,
        section_id: deduction.sectionId,
        base_amount_paise: parseAmountPaise(deduction.base),
        voucher_date: deduction.date,
        financial_year_id: year.id,
      });
      setNotice(`Posted. Tax amount: ${formatRupees(result.tax_amount_paise)}`);
      setDeduction((d) => ({ ...d, source: '', base: '0' }));
    } catch (e) {
      setError(String(e));
    } finally {
      posting.current = false;
      setBusy(false);
    }
  };

  const loadSummary = async () => {
    if (!year) return;
    try {
      setRows(await commandApi.taxSummary(companyId, summaryType, year.start_date, year.end_date));
    } catch (e) {
      setError(String(e));
    }
  };

  return (
    <div className="screen">
      <h1>Masters › TDS / TCS Sections</h1>
      {messages}
      <p className="muted">
        Enable TDS/TCS for this company from Company settings before recording deductions. Rates below are user-configured — not
        authoritative statutory values.
      </p>

      <form className="card form-grid" onSubmit={addSection} aria-label="Tax section">
        <Field label="Type">
          <select value={section.taxType} onChange={(e) => setSection({ ...section, taxType: e.target.value })}>
            <option value="TDS">TDS</option>
            <option value="TCS">TCS</option>
          </select>
        </Field>
        <Field label="Section Code">
          <input required value={section.code} onChange={(e) => setSection({ ...section, code: e.target.value })} />
        </Field>
        <Field label="Display Name">
          <input required value={section.name} onChange={(e) => setSection({ ...section, name: e.target.value })} />
        </Field>
        <Field label="Rate %">
          <input required inputMode="decimal" value={section.rate} onChange={(e) => setSection({ ...section, rate: e.target.value })} />
        </Field>
        <Field label="Effective From">
          <DateInput required value={section.from} onChange={(from) => setSection({ ...section, from })} />
        </Field>
        <div className="actions wide">
          <button type="submit">+ Add Section</button>
        </div>
      </form>

      <div className="card">
        {sections.length === 0 ? (
          <p className="muted">No tax sections yet.</p>
        ) : (
          <ul className="tax-section-list">
            {sections.map((s) => (
              <li key={s.id}>
                <strong>
                  {s.tax_type} {s.section_code}
                </strong>{' '}
                — {s.display_name} ({percentText(s.rate_basis_points)})
              </li>
            ))}
          </ul>
        )}
      </div>

      <h2>Record TDS / TCS Deduction</h2>
      <form className="card form-grid" onSubmit={postDeduction} aria-label="Tax deduction">
        <Field label="Source Voucher No.">
          <input
            required
            placeholder="e.g. PUR/24-25/00001"
            value={deduction.source}
            onChange={(e) => setDeduction({ ...deduction, source: e.target.value })}
          />
        </Field>
        <Field label="Party">
          <MasterPicker
            master={ledgers}
            toOption={ledgerOption}
            value={deduction.party}
            onChange={(party) => setDeduction((d) => ({ ...d, party }))}
            ariaLabel="Party"
            placeholder="Select ledger"
            required
          />
        </Field>
        <Field label="Flow">
          <select value={deduction.flow} onChange={(e) => setDeduction({ ...deduction, flow: e.target.value })}>
            {deductionFlows.map((f) => (
              <option key={f.value} value={f.value}>
                {f.label}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Section">
          <select required value={deduction.sectionId} onChange={(e) => setDeduction({ ...deduction, sectionId: e.target.value })}>
            <option value="">Select section</option>
            {sections.map((s) => (
              <option key={s.id} value={s.id}>
                {s.tax_type} {s.section_code} ({percentText(s.rate_basis_points)})
              </option>
            ))}
          </select>
        </Field>
        <Field label="Base Amount (₹)">
          <input required inputMode="decimal" value={deduction.base} onChange={(e) => setDeduction({ ...deduction, base: e.target.value })} />
        </Field>
        <Field label="Deduction Date">
          <DateInput required value={deduction.date} onChange={(date) => setDeduction({ ...deduction, date })} />
        </Field>
        <div className="actions wide">
          <button type="submit" className="primary" disabled={busy}>
            {busy ? 'Posting...' : 'Post Deduction'}
          </button>
        </div>
      </form>
      {messages}

      <section className="card">
        <h2>TDS / TCS Summary</h2>
        <div className="form-grid">
          <Field label="Type">
            <select value={summaryType} onChange={(e) => setSummaryType(e.target.value)} aria-label="Summary type">
              <option value="TDS">TDS</option>
              <option value="TCS">TCS</option>
            </select>
          </Field>
        </div>
        <div className="actions">
          <button type="button" onClick={() => void loadSummary()}>
            Load Summary
          </button>
        </div>
        <table>
          <thead>
            <tr>
              <th>Party</th>
              <th>Section</th>
              <th>Base</th>
              <th>Rate</th>
              <th>Tax</th>
              <th>Voucher</th>
              <th>Date</th>
            </tr>
          </thead>
          <tbody>
            {rows.length === 0 ? (
              <tr>
                <td colSpan={7} className="muted">
                  No records for this period.
                </td>
              </tr>
            ) : (
              rows.map((r, i) => (
                <tr key={`${r.voucher_number}-${i}`}>
                  <td>{r.party_name}</td>
                  <td>{r.section_display_name}</td>
                  <td>{formatRupees(r.base_amount_paise)}</td>
                  <td>{percentText(r.rate_basis_points)}</td>
                  <td>{formatRupees(r.tax_amount_paise)}</td>
                  <td>{r.voucher_number}</td>
                  <td>{formatDate(r.voucher_date)}</td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      </section>
    </div>
  );
}
