// The "Print & PDF" section of the settings centre: the defaults the print
// centre opens with on this workstation. They are written only on "Save".
import { useEffect, useState } from 'react';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { ErrorLine } from '../../shell/forms';
import { readPrintPreferences, savePrintPreferences, type PrintPreferences } from '../../print/preferences';
import { DefaultTemplateField, PaperAndOrientationFields } from './PrintDefaultFields';
import { SettingsCard, SettingsLinkRow, type Navigate } from '../settings/SettingsParts';
import { PREFERENCES_NOT_SAVED } from './PrintTemplateScreen';

type HideKey = 'hideBank' | 'hideTerms' | 'hideNarration';

const shownByDefault: [HideKey, string][] = [
  ['hideBank', 'Show Bank Details by default'],
  ['hideTerms', 'Show Terms & Conditions by default'],
  ['hideNarration', 'Show Narration by default'],
];

export function PrintPdfSettings({ onNavigate }: { onNavigate: Navigate }) {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [prefs, setPrefs] = useState<PrintPreferences | null>(null);
  const [status, setStatus] = useState<'idle' | 'saved' | 'failed'>('idle');

  useEffect(() => {
    setPrefs(companyId ? readPrintPreferences(companyId) : null);
    setStatus('idle');
  }, [companyId]);

  if (!companyId || !prefs) {
    return (
      <SettingsCard title="Print & PDF">
        <p className="muted">Select a company first.</p>
      </SettingsCard>
    );
  }
  const change = (next: PrintPreferences) => {
    setPrefs(next);
    setStatus('idle');
  };

  return (
    <>
      <SettingsCard title="Print & PDF">
        <p className="muted">These are the defaults Print Center opens with — you can still change them per document.</p>
        <div className="form-grid">
          <DefaultTemplateField prefs={prefs} onChange={change} type="SALES_INVOICE" label="Default Sales Invoice Template" />
          <PaperAndOrientationFields prefs={prefs} onChange={change} paperLabel="Default Paper" />
        </div>
        {shownByDefault.map(([key, label]) => (
          <label key={key} className="print-check">
            <input type="checkbox" checked={!prefs[key]} onChange={(e) => change({ ...prefs, [key]: !e.target.checked })} />
            {label}
          </label>
        ))}
        <ErrorLine error={status === 'failed' ? PREFERENCES_NOT_SAVED : null} />
        <div className="print-settings-actions">
          <button type="button" onClick={() => setStatus(savePrintPreferences(companyId, prefs) ? 'saved' : 'failed')}>Save</button>
          {status === 'saved' && <span className="print-settings-saved" role="status">Saved successfully.</span>}
        </div>
      </SettingsCard>
      <SettingsCard title="Related">
        <SettingsLinkRow
          title="Bank Details, Terms & Footer"
          description="Bank name/account/IFSC, terms, footer note used on printed documents."
          targetId="print-settings"
          onNavigate={onNavigate}
        />
        <SettingsLinkRow title="Logo & Signature, Default Bank" description="Set in Business Profile." targetId="business-profile" onNavigate={onNavigate} />
      </SettingsCard>
    </>
  );
}
