// Application › Software Updates: the running version, the update channel and
// the automatic check, the outcome of the last check, and a check on demand.
// The group shows only once the stored preferences have been read.
import { useEffect, useState } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import type { UpdateSettings } from '../../../api/records';
import { formatDateTime } from '../../../shell/format';
import { Field } from '../../../shell/forms';
import { UpdateBanner } from '../../../shell/updates/UpdateBanner';
import { checkForUpdate, type AvailableUpdate } from '../../../shell/updates/updateClient';

const CHANNELS = [
  { value: 'stable', label: 'Stable' },
  { value: 'beta', label: 'Beta — Testing builds — may be less stable.' },
];

export function SoftwareUpdates() {
  const [settings, setSettings] = useState<UpdateSettings | null>(null);
  const [version, setVersion] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const [result, setResult] = useState('');
  const [update, setUpdate] = useState<AvailableUpdate | null>(null);

  useEffect(() => {
    let shown = true;
    commandApi.getUpdateSettings().then(
      (s) => shown && setSettings(s),
      () => {},
    );
    commandApi.getAppInfo().then(
      (info) => shown && setVersion(info.version),
      () => {},
    );
    return () => {
      shown = false;
    };
  }, []);

  if (!settings) return null;

  // A refused change leaves the screen as it was.
  const change = (channel: string, autoCheckEnabled: boolean) =>
    commandApi.setUpdatePreferences(channel, autoCheckEnabled).then(setSettings, () => {});

  const checkNow = async () => {
    setChecking(true);
    setResult('');
    const found = await checkForUpdate(settings.channel);
    await commandApi.recordUpdateCheck(found.update?.version ?? null).catch(() => {});
    await commandApi.getUpdateSettings().then(setSettings, () => {});
    if (found.update) setUpdate(found.update);
    setResult(found.error ?? (found.update ? '' : 'You are on the latest version for this channel.'));
    setChecking(false);
  };

  return (
    <section aria-labelledby="software-updates-heading">
      <h3 id="software-updates-heading" className="settings-label">
        Software Updates
      </h3>
      <div className="form-grid">
        <Field label="Current Version">
          <input readOnly value={version ?? '...'} />
        </Field>
        <Field label="Update Channel">
          <select value={settings.channel} onChange={(event) => void change(event.target.value, settings.auto_check_enabled)}>
            {CHANNELS.map((c) => (
              <option key={c.value} value={c.value}>
                {c.label}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Last Checked">
          <input readOnly value={settings.last_checked_at ? formatDateTime(settings.last_checked_at) : 'Never'} />
        </Field>
        <Field label="Latest Known Version">
          <input readOnly value={settings.last_known_version ?? '—'} />
        </Field>
      </div>
      {settings.channel === 'beta' && (
        <p className="muted small">Beta builds are for internal/testing installations and may be less stable than Stable.</p>
      )}
      <label>
        <input
          type="checkbox"
          checked={settings.auto_check_enabled}
          onChange={(event) => void change(settings.channel, event.target.checked)}
        />{' '}
        Automatic update check enabled
      </label>
      <div className="settings-save">
        <button type="button" disabled={checking} onClick={() => void checkNow()}>
          {checking ? 'Checking...' : 'Check for Updates Now'}
        </button>
        {result && <span role="status">{result}</span>}
      </div>
      {update && <UpdateBanner key={update.version} update={update} onDismiss={() => setUpdate(null)} />}
    </section>
  );
}
