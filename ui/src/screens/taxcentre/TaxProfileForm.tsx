// The "Tax Profile" tab: the company's tax identity as the core stores it.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { SaveTaxProfileInput, TaxProfile } from '../../api/records';
import { ErrorLine, Field } from '../../shell/forms';

const assesseeTypes = ['INDIVIDUAL', 'HUF', 'PROPRIETORSHIP', 'PARTNERSHIP', 'LLP', 'COMPANY', 'OTHER'];
const registrations = ['UNREGISTERED', 'REGISTERED'];
const taxpayerTypes = ['REGULAR', 'COMPOSITION', 'SEZ', 'OTHER'];
const frequencies = ['MONTHLY', 'QUARTERLY'];

const textFields = [
  ['Trade Name', 'trade_name'],
  ['PAN', 'pan'],
  ['GSTIN', 'gstin'],
  ['TAN', 'tan'],
  ['State', 'state'],
  ['Responsible Person', 'responsible_person'],
  ['Deductor Type', 'deductor_type'],
] as const;

type Draft = Record<string, string>;

const draftOf = (p: TaxProfile): Draft => ({
  legal_name: p.legal_name,
  trade_name: p.trade_name ?? '',
  pan: p.pan ?? '',
  gstin: p.gstin ?? '',
  tan: p.tan ?? '',
  assessee_type: p.assessee_type,
  state: p.state ?? '',
  gst_registration: p.gst_registration,
  gst_taxpayer_type: p.gst_taxpayer_type ?? '',
  gst_return_frequency: p.gst_return_frequency ?? '',
  responsible_person: p.responsible_person ?? '',
  deductor_type: p.deductor_type ?? '',
});

const orNull = (text: string) => (text === '' ? null : text);

export function TaxProfileForm({ profile, editable, onSaved }: { profile: TaxProfile; editable: boolean; onSaved: (saved: TaxProfile) => void }) {
  const [draft, setDraft] = useState(() => draftOf(profile));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const set = (key: string) => (e: { target: { value: string } }) => setDraft((d) => ({ ...d, [key]: e.target.value }));

  const save = async () => {
    setBusy(true);
    setError(null);
    const input: SaveTaxProfileInput = {
      legal_name: draft.legal_name,
      trade_name: orNull(draft.trade_name),
      pan: orNull(draft.pan),
      gstin: orNull(draft.gstin),
      tan: orNull(draft.tan),
      assessee_type: draft.assessee_type,
      state: orNull(draft.state),
      gst_registration: draft.gst_registration,
      gst_taxpayer_type: orNull(draft.gst_taxpayer_type),
      gst_return_frequency: orNull(draft.gst_return_frequency),
      responsible_person: orNull(draft.responsible_person),
      deductor_type: orNull(draft.deductor_type),
    };
    try {
      const saved = await commandApi.saveTaxProfile(profile.company_id, input);
      setDraft(draftOf(saved));
      onSaved(saved);
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  const choice = (label: string, key: string, options: readonly string[], notSet = false) => (
    <Field label={label}>
      <select disabled={!editable} value={draft[key]} onChange={set(key)}>
        {notSet && <option value="">Not set</option>}
        {options.map((o) => (
          <option key={o}>{o}</option>
        ))}
      </select>
    </Field>
  );

  return (
    <section className="card">
      <h2>Company Tax Profile</h2>
      <div className="form-grid" role="form" aria-label="Company tax profile">
        <Field label="Legal Name">
          <input disabled={!editable} value={draft.legal_name} onChange={set('legal_name')} />
        </Field>
        {textFields.map(([label, key]) => (
          <Field key={key} label={label}>
            <input disabled={!editable} value={draft[key]} onChange={set(key)} />
          </Field>
        ))}
        {choice('Assessee Type', 'assessee_type', assesseeTypes)}
        {choice('GST Registration', 'gst_registration', registrations)}
        {choice('Taxpayer Type', 'gst_taxpayer_type', taxpayerTypes, true)}
        {choice('Return Frequency', 'gst_return_frequency', frequencies, true)}
      </div>
      <ErrorLine error={error} />
      {editable && (
        <div className="actions">
          <button type="button" className="primary" disabled={busy} onClick={() => void save()}>
            {busy ? 'Saving...' : 'Save Tax Profile'}
          </button>
        </div>
      )}
      <p className="muted">No portal password, OTP, DSC PIN or provider secret is accepted or stored here.</p>
    </section>
  );
}
