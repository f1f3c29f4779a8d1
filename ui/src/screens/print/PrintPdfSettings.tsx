// The "Print & PDF" section of the settings centre: the defaults the print
// centre opens with on this workstation. They are written only on "Save".
import { useEffect, useState } from 'react';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { ErrorLine, Field } from '../../shell/forms';
import { paperSizeKeys, paperSizes, type PaperSizeKey } from '../../print/paper';
import { readPrintPreferences, savePrintPreferences, type PrintPreferences } from '../../print/preferences';
import { templatesForDocumentType } from '../../print/templates';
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
          <Field label="Default Sales Invoice Template">
            <select
              value={prefs.templates.SALES_INVOICE}
              onChange={(e) => change({ ...prefs, templates: { ...prefs.templates, SALES_INVOICE: e.target.value } })}
            >
              {templatesForDocumentType('SALES_INVOICE').map((t) => <option key={t.id} value={t.id}>{t.label}</option>)}
            </select>
          </Field>
          <Field label="Default Paper">
            <select value={prefs.paperSize} onChange={(e) => change({ ...prefs, paperSize: e.target.value as PaperSizeKey })}>
              {paperSizeKeys.map((key) => <option key={key} value={key}>{paperSizes[key].label}</option>)}
            </select>
          </Field>
          <Field label="Default Orientation">
            <select
              value={prefs.orientation}
              onChange={(e) => change({ ...prefs, orientation: e.target.value === 'landscape' ? 'landscape' : 'portrait' })}
            >
              <option value="portrait">Portrait</option>
              <option value="landscape">Landscape</option>
            </select>
          </Field>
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
