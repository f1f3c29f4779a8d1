// GST & Tax: the company's GST registration, the state of its e-Invoice and
// e-Way Bill integrations, the TDS and TCS switches, and links to the tax
// screens.
//
// Each switch sends the opposite of the value in the company record and then
// reloads the companies, so the record shown is always the stored one. The
// two switches are independent and may run at once.
import { useState } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import { useCommand } from '../../../api/useCommand';
import { useAppData } from '../../../shell/contexts/AppDataContext';
import { ErrorLine } from '../../../shell/forms';
import { DeferredRow, SettingsCard, SettingsLinkRow, SettingsRow, SettingsStatusBadge, type Navigate } from '../SettingsParts';

type Purpose = 'EINVOICE' | 'EWAYBILL';

// The badge of an integration: off is off whatever is configured; on, only a
// sandbox configuration is ready.
export function integrationStatus(enabled: boolean, environment: string | null | undefined): string {
  if (!enabled) return 'Not Configured';
  return environment === 'SANDBOX' ? 'Sandbox Ready' : 'Authorization Required';
}

// The configuration's environment; a configuration that cannot be read
// counts as none.
function useEnvironment(companyId: string | null, purpose: Purpose): string | null {
  const config = useCommand(
    companyId
      ? () =>
          commandApi.getIntegrationConfig(companyId, purpose).then(
            (c) => (typeof c?.environment === 'string' ? c.environment : null),
            () => null,
          )
      : null,
    [companyId, purpose],
  );
  return config.data ?? null;
}

export function TaxSwitch({ label, enabled, disabled = false, onToggle }: { label: string; enabled: boolean; disabled?: boolean; onToggle: () => Promise<void> }) {
  const [busy, setBusy] = useState(false);
  const toggle = async () => {
    setBusy(true);
    try {
      await onToggle();
    } finally {
      setBusy(false);
    }
  };
  return (
    <SettingsRow title={label}>
      <SettingsStatusBadge status={enabled ? 'Enabled' : 'Disabled'} />{' '}
      <button type="button" disabled={busy || disabled} aria-label={`${enabled ? 'Disable' : 'Enable'} ${label}`} onClick={() => void toggle()}>
        {busy ? 'Saving...' : enabled ? 'Disable' : 'Enable'}
      </button>
    </SettingsRow>
  );
}

export function GstTaxSettings({ onNavigate }: { onNavigate: Navigate }) {
  const { activeCompany, refreshCompanies } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const einvoice = useEnvironment(companyId, 'EINVOICE');
  const ewaybill = useEnvironment(companyId, 'EWAYBILL');
  const [error, setError] = useState<string | null>(null);

  if (!activeCompany || !companyId) {
    return (
      <SettingsCard title="GST & Tax">
        <p className="muted">Select a company first.</p>
      </SettingsCard>
    );
  }

  const flip = (call: () => Promise<unknown>) => async () => {
    setError(null);
    try {
      await call();
      await refreshCompanies();
    } catch (e) {
      setError(String(e));
    }
  };

  return (
    <SettingsCard title="GST & Tax">
      <SettingsRow title="GST Registration">{activeCompany.gstin ? `Registered (${activeCompany.gstin})` : 'Not registered'}</SettingsRow>
      <SettingsRow title="e-Invoice">
        <SettingsStatusBadge status={integrationStatus(activeCompany.e_invoice_enabled, einvoice)} />
      </SettingsRow>
      <SettingsRow title="e-Way Bill">
        <SettingsStatusBadge status={integrationStatus(activeCompany.e_way_bill_enabled, ewaybill)} />
      </SettingsRow>
      <TaxSwitch
        label="TDS"
        enabled={activeCompany.tds_enabled}
        onToggle={flip(() => commandApi.setTdsEnabled(companyId, !activeCompany.tds_enabled))}
      />
      <TaxSwitch
        label="TCS"
        enabled={activeCompany.tcs_enabled}
        onToggle={flip(() => commandApi.setTcsEnabled(companyId, !activeCompany.tcs_enabled))}
      />
      <ErrorLine error={error} />
      <SettingsLinkRow
        title="GST Reports"
        description="Sales/Purchase registers, HSN summary, GSTR-1/3B workings."
        targetId="gst-sales-register"
        onNavigate={onNavigate}
      />
      <SettingsLinkRow title="2B / ITC Reconciliation" description="Match books against GSTR-2B." targetId="itc-reconciliation" onNavigate={onNavigate} />
      <SettingsLinkRow title="e-Invoice" description="Configure and generate e-Invoices." targetId="einvoice" onNavigate={onNavigate} />
      <SettingsLinkRow title="e-Way Bill" description="Configure and generate e-Way Bills." targetId="ewaybill" onNavigate={onNavigate} />
      <SettingsLinkRow title="TDS / TCS" description="Sections and deduction records." targetId="tds-tcs" onNavigate={onNavigate} />
      <DeferredRow title="Tax-Inclusive Pricing" description="Entering item rates as tax-inclusive on Sales/Purchase." />
    </SettingsCard>
  );
}
