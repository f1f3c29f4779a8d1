// Application: the workstation's look and start page. The form edits a copy
// of the stored preferences taken when the section is shown; nothing changes
// until "Save", which stores the whole copy and applies it.
import { useState } from 'react';
import { formatRupees } from '../../../shell/format';
import { screenEntryById } from '../../../shell/navigation/screenRegistry';
import { readUiPreferences, saveUiPreferences, type UiPreferences } from '../../../shell/preferences';
import { SettingsCard, SettingsLinkRow, type Navigate } from '../SettingsParts';
import { SoftwareUpdates } from './SoftwareUpdates';
import { Field } from '../../../shell/forms';
import { TeamSettingsBlock } from './TeamSettingsBlock';

const START_PAGES = ['dashboard', 'sales-invoice', 'purchase-invoice', 'parties', 'items'];
// ₹12,34,567.00: the grouping every amount in the application uses.
const SAMPLE_PAISE = 123_456_700;

export function ApplicationSettings({ onNavigate }: { onNavigate: Navigate }) {
  const [copy, setCopy] = useState<UiPreferences>(() => readUiPreferences());
  const [saved, setSaved] = useState(false);

  const change = (member: 'theme' | 'density' | 'startPage', value: string) => {
    setCopy((now) => ({ ...now, [member]: value }));
    setSaved(false);
  };
  const store = (preferences: UiPreferences) => {
    saveUiPreferences(preferences);
    setSaved(true);
  };

  return (
    <SettingsCard title="Application">
      <div className="form-grid">
        <Field label="Theme">
          <select value={String(copy.theme)} onChange={(event) => change('theme', event.target.value)}>
            <option value="system">System</option>
            <option value="light">Light</option>
            <option value="dark">Dark</option>
          </select>
        </Field>
        <Field label="UI Density">
          <select value={String(copy.density)} onChange={(event) => change('density', event.target.value)}>
            <option value="comfortable">Comfortable</option>
            <option value="compact">Compact</option>
          </select>
        </Field>
        <Field label="Start Page">
          <select value={copy.startPage} onChange={(event) => change('startPage', event.target.value)}>
            {START_PAGES.map((id) => (
              <option key={id} value={id}>
                {screenEntryById(id)?.title ?? id}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Number Format">
          <input readOnly value={formatRupees(SAMPLE_PAISE)} title="Indian grouping is used throughout the app and is not user-configurable" />
        </Field>
      </div>
      <div className="settings-save">
        <button type="button" className="primary" onClick={() => store(copy)}>
          Save
        </button>
        <button
          type="button"
          onClick={() => {
            const reset = { ...copy, theme: 'system', density: 'comfortable', startPage: 'dashboard' };
            setCopy(reset);
            store(reset);
          }}
        >
          Reset to Defaults
        </button>
        {saved && <span className="settings-saved">Saved successfully.</span>}
      </div>
      <TeamSettingsBlock />
      <SettingsLinkRow title="About" description="App version and information." targetId="about" onNavigate={onNavigate} />
      <SoftwareUpdates />
    </SettingsCard>
  );
}
