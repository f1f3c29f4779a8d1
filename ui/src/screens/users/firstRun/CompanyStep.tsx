// The first company: its details, financial year and optional logo. A company
// made earlier in this run (the user came back from the review) is corrected
// rather than made twice.
import { useId, useState, type FormEvent } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import type { Company } from '../../../api/records';
import { bytesToBase64 } from '../../../api/fileTransfer';
import { gstinStateConflict, panAfterGstinChange, pincodeError, todayIso } from '../../../shell/format';
import { DateInput, ErrorLine, Field, FormActions, GstinStateWarning, StateSelect } from '../../../shell/forms';
import { businessTypes, financialYearRange, logoExtension, monthNames, newCompanyInput, updateCompanyInput, type CompanyForm } from './companyForm';
import type { CreatedOwner } from './OwnerStep';
import { defaultFyStartYear } from './validation';

export interface CompanyStepProps {
  form: CompanyForm;
  onChange: (form: CompanyForm) => void;
  owner: CreatedOwner | null;
  created: Company | null;
  onBack: () => void;
  onSaved: (company: Company) => void;
  // The wizard's texts unless given: the companies screen offers the same
  // form for a further company.
  labels?: CompanyStepLabels;
}

export interface CompanyStepLabels {
  title: string;
  submit: string;
  busy: string;
  cancel: string;
}

const wizardLabels: CompanyStepLabels = { title: 'Company Details', submit: 'Continue', busy: 'Saving...', cancel: 'Back' };

async function uploadLogo(companyId: string, file: File | null): Promise<void> {
  const extension = file && logoExtension(file);
  if (!file || !extension) return;
  try {
    await commandApi.uploadCompanyImage(companyId, 'logo', bytesToBase64(await file.arrayBuffer()), extension);
  } catch {
    // The company stands without its logo; it can be added from the business profile.
  }
}

export function CompanyStep({ form, onChange, owner, created, onBack, onSaved, labels = wizardLabels }: CompanyStepProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const gstinId = useId();
  const set = <K extends keyof CompanyForm>(key: K, value: CompanyForm[K]) => onChange({ ...form, [key]: value });
  // What is wrong with the typed books-beginning date, while something is.
  const [booksProblem, setBooksProblem] = useState<string | null>(null);
  const range = financialYearRange(form.fyStartMonth, form.fyStartYear);
  // Next year back to ten years ago, counted from the year that is running now.
  const thisYear = defaultFyStartYear(todayIso());
  const years = Array.from({ length: 12 }, (_, i) => thisYear + 1 - i);

  const setYear = (year: number) =>
    onChange({
      ...form,
      fyStartYear: year,
      // The books follow the year while they still begin on its default day.
      booksBeginning: form.booksBeginning === `${form.fyStartYear}-04-01` ? `${year}-04-01` : form.booksBeginning,
    });

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (form.name.trim() === '') {
      setError('Company name is required.');
      return;
    }
    if (booksProblem !== null) {
      setError(`Books Beginning From: ${booksProblem}`);
      return;
    }
    const pincodeProblem = pincodeError(form.pincode);
    if (pincodeProblem) {
      setError(pincodeProblem);
      return;
    }
    // A GSTIN names its state: the two must agree before the company is made.
    const gstinState = form.gstRegistered ? gstinStateConflict(form.gstin, form.state) : undefined;
    if (gstinState !== undefined) {
      const chosen = form.state.trim();
      setError(`This GSTIN is registered in ${gstinState}${chosen === '' ? '' : `, not ${chosen}`}. Choose "Use this" or correct the GSTIN.`);
      return;
    }
    setError(null);
    setBusy(true);
    try {
      const company = created
        ? await commandApi.updateCompany(updateCompanyInput(created, form, owner))
        : await commandApi.createCompany(newCompanyInput(form, owner));
      await uploadLogo(company.id, form.logo);
      onSaved(company);
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form onSubmit={(e) => void submit(e)} aria-label="Company details" noValidate>
      <h1>{labels.title}</h1>
      <div className="form-grid">
        <Field label="Company Name *" className="wide">
          <input autoFocus value={form.name} onChange={(e) => set('name', e.target.value)} />
        </Field>
        <Field label="Business Type / Constitution">
          <select value={form.businessType} onChange={(e) => set('businessType', e.target.value)}>
            <option value="">Select</option>
            {businessTypes.map((t) => (
              <option key={t}>{t}</option>
            ))}
          </select>
        </Field>
        <Field label="State">
          <StateSelect value={form.state} onChange={(state) => set('state', state)} blankLabel="Select" />
        </Field>
        <label className="field checkbox wide">
          <input type="checkbox" checked={form.gstRegistered} onChange={(e) => set('gstRegistered', e.target.checked)} />
          <span>GST Registered</span>
        </label>
        {form.gstRegistered && (
          <div className="field">
            <label htmlFor={gstinId}>GSTIN</label>
            <input id={gstinId} maxLength={15} value={form.gstin} onChange={(e) => {
                const gstin = e.target.value.toUpperCase();
                onChange({ ...form, gstin, pan: panAfterGstinChange(form.pan, form.gstin, gstin) });
              }} />
            <GstinStateWarning gstin={form.gstin} state={form.state} onUseState={(state) => set('state', state)} />
          </div>
        )}
        <Field label="PAN (optional)">
          <input maxLength={10} value={form.pan} onChange={(e) => set('pan', e.target.value.toUpperCase())} />
        </Field>
        <Field label="Financial Year Starts (Month)">
          <select value={form.fyStartMonth} disabled={created !== null} onChange={(e) => set('fyStartMonth', Number(e.target.value))}>
            {monthNames.map((m, i) => (
              <option key={m} value={i + 1}>
                {m}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Financial Year Starts (Year)">
          <select value={form.fyStartYear} disabled={created !== null} onChange={(e) => setYear(Number(e.target.value))}>
            {years.map((y) => (
              <option key={y} value={y}>
                {y}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Books Beginning From">
          <DateInput
            value={form.booksBeginning}
            year={{ start_date: range.start, end_date: range.end }}
            onChange={(date, problem) => {
              setBooksProblem(problem);
              set('booksBeginning', date);
            }}
          />
        </Field>
        {owner && (
          <label className="field checkbox wide">
            <input type="checkbox" checked={form.useOwnerContact} onChange={(e) => set('useOwnerContact', e.target.checked)} />
            <span>Use Owner Email and Mobile for Company Contact</span>
          </label>
        )}
        {!(owner && form.useOwnerContact) && (
          <>
            <Field label="Phone">
              <input type="tel" value={form.phone} onChange={(e) => set('phone', e.target.value)} />
            </Field>
            <Field label="Email">
              <input type="email" value={form.email} onChange={(e) => set('email', e.target.value)} />
            </Field>
          </>
        )}
        <Field label="Pincode">
          <input inputMode="numeric" maxLength={6} value={form.pincode} onChange={(e) => set('pincode', e.target.value)} />
        </Field>
        <Field label="Address" className="wide">
          <textarea rows={2} value={form.address} onChange={(e) => set('address', e.target.value)} />
        </Field>
        <Field label="Logo (optional)" className="wide">
          <input type="file" accept=".png,.jpg,.jpeg,.webp,image/png,image/jpeg,image/webp" onChange={(e) => set('logo', e.target.files?.[0] ?? null)} />
        </Field>
      </div>
      <ErrorLine error={error} />
      <FormActions submit={labels.submit} busy={busy} busyLabel={labels.busy} onCancel={onBack} cancel={labels.cancel} cancelFirst holdCancelWhileBusy />
    </form>
  );
}
