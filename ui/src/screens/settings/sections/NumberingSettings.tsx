// Transactions & Numbering: the numbering mode that new sales and purchase
// invoices start in. Saving reads the stored preferences afresh and replaces
// only this member, so a collapsed voucher switcher stays collapsed.
import { useState } from 'react';
import { readUiPreferences, saveUiPreferences } from '../../../shell/preferences';
import { DeferredRow, SettingsCard, SettingsRow } from '../SettingsParts';
import { Field } from '../../../shell/forms';

const OTHER_DOCUMENTS = ['Credit Note', 'Debit Note', 'Quotation', 'Sales Order', 'Purchase Order', 'Delivery Note', 'Receipt Note'];

export function NumberingSettings() {
  const [mode, setMode] = useState(() => String(readUiPreferences().defaultNumberingMode));
  const [saved, setSaved] = useState(false);

  return (
    <SettingsCard title="Transactions & Numbering">
      <p className="muted small">
        Sets the default Invoice/Voucher Number mode shown when you open a new Sales or Purchase form. You can still switch it per document.
      </p>
      <Field label="Default numbering mode (Sales & Purchase)">
        <select
          value={mode}
          onChange={(event) => {
            setMode(event.target.value);
            setSaved(false);
          }}
        >
          <option value="AUTO">Automatic</option>
          <option value="MANUAL">Manual</option>
        </select>
      </Field>
      <div className="settings-save">
        <button
          type="button"
          className="primary"
          onClick={() => {
            saveUiPreferences({ ...readUiPreferences(), defaultNumberingMode: mode });
            setSaved(true);
          }}
        >
          Save
        </button>
        {saved && <span className="settings-saved">Saved successfully.</span>}
      </div>
      <h3 className="settings-label">Other Documents</h3>
      {OTHER_DOCUMENTS.map((title) => (
        <SettingsRow key={title} title={title} description="Automatic only — manual entry not available for this document type yet" />
      ))}
      <DeferredRow title="Invoice Round-Off" description="Rounding the invoice total to the nearest rupee." />
    </SettingsCard>
  );
}
