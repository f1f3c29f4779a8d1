// The "Applicability & Automation" tab: the company's compliance settings as
// one form. The whole record is sent on Save, company_id included, and the
// stored record that comes back replaces the form.
//
// The threshold is typed in rupees and read into paise by the one amount
// parser (its refusal of other text is the error shown); an empty field
// means no threshold. Without COMPLIANCE_SETTINGS
// EDIT every control is disabled and there is no Save.
//
// The e-Invoice and e-Way Bill provider cards end the tab. They keep and test
// the provider record only; generation reads the gateway configuration.
import { useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import type { CompanyComplianceSettings } from '../../api/records';
import { amountFieldError, formatPaisePlain, parseAmountPaise } from '../../shell/format';
import { DateInput, ErrorLine, Field, MoneyInput } from '../../shell/forms';
import { ProviderCardList } from './ProviderCardList';

export const AUTOMATIC_EWAYBILL_NOTE =
  "Automatic E-Way Bill still needs transport details (vehicle/transporter/distance/PIN codes) at the time of generation — these aren't captured automatically at posting, so an automatic job will wait for you to supply them via Generate E-Way Bill rather than guessing.";

// Paise as the rupee text of the field: whole rupees without decimals.
export function thresholdText(paise: number | null): string {
  if (paise === null) return '';
  const text = formatPaisePlain(paise);
  return text.endsWith('.00') ? text.slice(0, -3) : text;
}

interface Props {
  companyId: string;
  canEdit: boolean;
}

export function ApplicabilityPanel({ companyId, canEdit }: Props) {
  const loaded = useCommand(() => commandApi.getComplianceSettings(companyId), [companyId]);
  // The record is shown once loaded; a failed load leaves "Loading...".
  return (
    <>
      {loaded.data ? <SettingsForm initial={loaded.data} canEdit={canEdit} /> : <p className="muted">Loading...</p>}
      <ProviderCardList companyId={companyId} providerTypes={PROVIDER_TYPES} canEdit={canEdit} />
    </>
  );
}

const PROVIDER_TYPES = ['EINVOICE', 'EWAYBILL'] as const;

function SettingsForm({ initial, canEdit }: { initial: CompanyComplianceSettings; canEdit: boolean }) {
  const [record, setRecord] = useState(initial);
  const [threshold, setThreshold] = useState(() => thresholdText(initial.ewaybill_threshold_paise));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const disabled = !canEdit || saving;
  const set = (changes: Partial<CompanyComplianceSettings>) => setRecord((r) => ({ ...r, ...changes }));

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!canEdit) return;
    const typed = threshold.trim();
    const thresholdError = typed === '' ? null : amountFieldError('Value threshold', typed);
    if (thresholdError) {
      setError(thresholdError);
      return;
    }
    setSaving(true);
    try {
      const stored = await commandApi.updateComplianceSettings({
        ...record,
        ewaybill_threshold_paise: typed === '' ? null : parseAmountPaise(typed),
      });
      setRecord(stored);
      setThreshold(thresholdText(stored.ewaybill_threshold_paise));
      setError(null);
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setSaving(false);
    }
  };

  return (
    <form className="compliance-form" onSubmit={save}>
      <ErrorLine error={error} />
      <section className="card" aria-label="e-Invoice">
        <h2>e-Invoice</h2>
        <div className="form-grid">
          <Field label="Applicability">
            <select value={record.einvoice_status} disabled={disabled} onChange={(e) => set({ einvoice_status: e.target.value })}>
              <option value="REVIEW_REQUIRED">Determine / Review Required</option>
              <option value="APPLICABLE">Applicable</option>
              <option value="NOT_APPLICABLE">Not Applicable</option>
            </select>
          </Field>
          <Field label="Effective From">
            <DateInput value={record.einvoice_effective_from ?? ''} disabled={disabled} onChange={(iso) => set({ einvoice_effective_from: iso === '' ? null : iso })} />
          </Field>
          <Field label="Generation Mode">
            <select value={record.einvoice_mode} disabled={disabled} onChange={(e) => set({ einvoice_mode: e.target.value })}>
              <option value="MANUAL">Manual</option>
              <option value="ASK">Ask Before Generate</option>
              <option value="AUTOMATIC">Automatic After Posting</option>
            </select>
          </Field>
          <label className="compliance-check">
            <input type="checkbox" checked={record.einvoice_exempt} disabled={disabled} onChange={(e) => set({ einvoice_exempt: e.target.checked })} /> Exempt
          </label>
          {record.einvoice_exempt && (
            <Field label="Exemption Reason (required)">
              <input value={record.einvoice_exemption_reason ?? ''} disabled={disabled} onChange={(e) => set({ einvoice_exemption_reason: e.target.value })} />
            </Field>
          )}
        </div>
      </section>
      <section className="card" aria-label="E-Way Bill">
        <h2>E-Way Bill</h2>
        <div className="form-grid">
          <Field label="Mode">
            <select value={record.ewaybill_mode} disabled={disabled} onChange={(e) => set({ ewaybill_mode: e.target.value })}>
              <option value="DISABLED">Disabled</option>
              <option value="MANUAL">Manual</option>
              <option value="ASK">Ask Before Generate</option>
              <option value="AUTOMATIC">Automatic When Eligible</option>
            </select>
          </Field>
          <Field label="Value Threshold (₹)">
            <MoneyInput value={threshold} disabled={disabled} onChange={(text) => setThreshold(text)} />
          </Field>
          <Field label="Effective From">
            <DateInput value={record.ewaybill_effective_from ?? ''} disabled={disabled} onChange={(iso) => set({ ewaybill_effective_from: iso === '' ? null : iso })} />
          </Field>
        </div>
        {record.ewaybill_mode === 'AUTOMATIC' && <p className="compliance-note">{AUTOMATIC_EWAYBILL_NOTE}</p>}
      </section>
      {canEdit && (
        <div className="actions">
          <button type="submit" className="primary" disabled={saving}>
            {saving ? 'Saving...' : 'Save'}
          </button>
        </div>
      )}
    </form>
  );
}
