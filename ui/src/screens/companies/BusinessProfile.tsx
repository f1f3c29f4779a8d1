// The active company's profile: identity, tax details, contact, the books'
// first day, its logo and signature, and the bank printed on invoices.
//
// The form is filled from the company as loaded and saved as an overlay on
// that record (see profileForm.ts). The pictures are saved on their own, at
// once; Save writes the texts and then the default invoice bank.
import { useEffect, useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { Company, Ledger } from '../../api/records';
import { useCommand } from '../../api/useCommand';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { indianStates, panAfterGstinChange, pincodeError } from '../../shell/format';
import { DateInput, ErrorLine, Field, GstinStateWarning } from '../../shell/forms';
import { CompanyImageControl } from './CompanyImageControl';
import { choicesWith, profileBankLedger, profileBusinessTypes, profileFormOf, profileUpdate, rebaseProfileForm, type ProfileForm } from './profileForm';
import './companyScreens.css';

const noLedgers: Ledger[] = [];

// The company's ACTIVE ledgers directly under "Bank Accounts": the only ones
// the core accepts as the default invoice bank.
export function useBankLedgers(companyId: string | null, onError: (message: string) => void) {
  const list = useCommand(
    companyId
      ? async () => {
          const groups = await commandApi.listAccountGroups(companyId);
          const bank = groups.find((g) => g.name === 'Bank Accounts');
          return bank ? commandApi.listLedgers(companyId, { group_id: bank.id, status: 'ACTIVE' }) : noLedgers;
        }
      : null,
    [companyId],
    { onError },
  );
  return list.data ?? noLedgers;
}

export function BusinessProfile() {
  const { activeCompany } = useAppData();
  if (!activeCompany) {
    return (
      <div className="screen">
        <h1>Business Profile</h1>
        <p className="muted">Select or create a company first under Settings › Companies.</p>
      </div>
    );
  }
  // A new form for each company; within one company the form keeps its edits.
  return <ProfileEditor key={activeCompany.id} company={activeCompany} />;
}

function ProfileEditor({ company }: { company: Company }) {
  const { refreshCompanies } = useAppData();
  const [form, setForm] = useState<ProfileForm>(() => profileFormOf(company));
  // The record the form was filled from: the update is laid over it.
  const [stored, setStored] = useState(company);
  const [error, setError] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const [busy, setBusy] = useState(false);
  const banks = useBankLedgers(company.id, setError);

  // A newer record of the company (after a save or a picture change) fills
  // the fields the user has not touched; edits in progress stay.
  useEffect(() => {
    if (company === stored) return;
    setForm((f) => rebaseProfileForm(stored, company, f));
    setStored(company);
  }, [company]);

  const set = <K extends keyof ProfileForm>(key: K, value: ProfileForm[K]) => {
    setSaved(false);
    setForm((f) => ({ ...f, [key]: value }));
  };
  const setGstin = (gstin: string) => {
    setSaved(false);
    setForm((f) => ({ ...f, gstin, pan: panAfterGstinChange(f.pan, f.gstin, gstin) }));
  };

  const save = async (event: FormEvent) => {
    event.preventDefault();
    setSaved(false);
    if (form.name.trim() === '') {
      setError('Business Name is required.');
      return;
    }
    const pincodeProblem = pincodeError(form.pincode);
    if (pincodeProblem) {
      setError(pincodeProblem);
      return;
    }
    setError(null);
    setBusy(true);
    try {
      await commandApi.updateCompany(profileUpdate(stored, form));
      const updated = await commandApi.setDefaultBankLedger(stored.id, profileBankLedger(form));
      // The form now shows what was stored, as a fresh load would.
      setStored(updated);
      setForm(profileFormOf(updated));
      await refreshCompanies();
      setSaved(true);
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  const pictureChanged = () => void refreshCompanies();
  // A chosen ledger that is not offered (no longer active, or the list not
  // yet in) stays chosen rather than being cleared by a save.
  const bankListed = form.default_bank_ledger_id === '' || banks.some((b) => b.id === form.default_bank_ledger_id);

  return (
    <form className="screen" onSubmit={(e) => void save(e)} noValidate aria-label="Business Profile">
      <div className="screen-header">
        <div>
          <h1>Business Profile</h1>
          <p className="muted">Used across invoices, print, and reports for {company.name}.</p>
        </div>
        <button type="submit" className="primary" disabled={busy}>
          {busy ? 'Saving...' : 'Save'}
        </button>
      </div>
      <ErrorLine error={error} />
      {saved && (
        <p className="muted" role="status">
          Business profile saved.
        </p>
      )}

      <section className="card profile-section">
        <h2>Business Identity</h2>
        <CompanyImageControl company={company} kind="logo" label="Logo" onChanged={pictureChanged} />
        <div className="form-grid">
          <Field label="Business Name *">
            <input value={form.name} onChange={(e) => set('name', e.target.value)} />
          </Field>
          <Field label="Legal Name">
            <input value={form.legal_name} onChange={(e) => set('legal_name', e.target.value)} />
          </Field>
          <Field label="Business Type">
            <select value={form.business_type} onChange={(e) => set('business_type', e.target.value)}>
              <option value="">Not set</option>
              {choicesWith(profileBusinessTypes, stored.business_type ?? '').map((t) => (
                <option key={t}>{t}</option>
              ))}
            </select>
          </Field>
        </div>
      </section>

      <section className="card profile-section">
        <h2>Tax Details</h2>
        <div className="form-grid">
          <Field label="GSTIN">
            <input maxLength={15} value={form.gstin} onChange={(e) => setGstin(e.target.value.toUpperCase())} />
          </Field>
          <Field label="PAN">
            <input maxLength={10} value={form.pan} onChange={(e) => set('pan', e.target.value.toUpperCase())} />
          </Field>
          <Field label="State">
            <select value={form.state} onChange={(e) => set('state', e.target.value)}>
              <option value="">Not set</option>
              {choicesWith(indianStates, stored.state ?? '').map((s) => (
                <option key={s}>{s}</option>
              ))}
            </select>
          </Field>
        </div>
        <GstinStateWarning gstin={form.gstin} state={form.state} onUseState={(state) => set('state', state)} />
      </section>

      <section className="card profile-section">
        <h2>Contact &amp; Address</h2>
        <div className="form-grid">
          <Field label="Phone">
            <input type="tel" value={form.phone} onChange={(e) => set('phone', e.target.value)} />
          </Field>
          <Field label="Email">
            <input type="email" value={form.email} onChange={(e) => set('email', e.target.value)} />
          </Field>
          <Field label="Pincode">
            <input inputMode="numeric" maxLength={6} value={form.pincode} onChange={(e) => set('pincode', e.target.value)} />
          </Field>
          <Field label="Website">
            <input value={form.website} onChange={(e) => set('website', e.target.value)} />
          </Field>
          <Field label="Address" className="wide">
            <textarea rows={2} value={form.address} onChange={(e) => set('address', e.target.value)} />
          </Field>
        </div>
      </section>

      <section className="card profile-section">
        <h2>Books</h2>
        <div className="form-grid">
          <Field label="Books Beginning Date">
            <DateInput value={form.books_beginning_date} onChange={(date) => set('books_beginning_date', date)} />
          </Field>
        </div>
      </section>

      <section className="card profile-section">
        <h2>Document Details</h2>
        <CompanyImageControl company={company} kind="signature" label="Authorized Signature" onChanged={pictureChanged} />
        <div className="form-grid">
          <Field label="Default Invoice Bank">
            <select value={form.default_bank_ledger_id} onChange={(e) => set('default_bank_ledger_id', e.target.value)}>
              <option value="">None</option>
              {banks.map((b) => (
                <option key={b.id} value={b.id}>
                  {b.name}
                </option>
              ))}
              {!bankListed && <option value={form.default_bank_ledger_id}>Current bank (not listed)</option>}
            </select>
          </Field>
        </div>
      </section>
    </form>
  );
}
