// Team Mode of this workstation: local books, or one office's books kept by a
// team server on the LAN. The form edits a copy of the stored configuration;
// only "Save Team Settings" and a server start store anything. "Test
// Connection" tries the address in the form, saved or not.
//
// A team client's page may connect only to the team server of the stored
// configuration (its policy is written when the page loads), so a save that
// makes this workstation a client of a new address reloads the page once: the
// same company and the Application section open again, with the message of
// that save still shown. Anything else (local books, or hosting the server,
// whose desk posts to its own books) stays on the page as it is.
import { useEffect, useState } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import type { TeamConfig } from '../../../api/records';
import { useAppData } from '../../../shell/contexts/AppDataContext';
import { Field } from '../../../shell/forms';
import { reopenSettingsAfterReload } from '../../../shell/navigation/reopen';

const note = 'The server owns its local database. Clients never open a shared SQLite file. Team writes stay blocked when the server is unavailable.';

// The message of a save or start that reloads the page, kept for the block
// that the reloaded page shows.
const carriedMessageKey = 'korva.team-settings-message';

function reloadPage(companyId: string | null) {
  reopenSettingsAfterReload('application', companyId);
  window.location.reload();
}

// A client of a team server: the only configuration whose page talks to another address.
const isClient = (config: TeamConfig) => config.mode === 'TEAM' && !config.server_enabled;

// Whether the page's connection policy must change after `before` became `now`.
export function teamPolicyChanged(before: TeamConfig, now: TeamConfig): boolean {
  return isClient(now) && (!isClient(before) || (now.server_address ?? '') !== (before.server_address ?? ''));
}

export function TeamSettingsBlock({ onPolicyChange = reloadPage }: { onPolicyChange?: (companyId: string | null) => void }) {
  const { activeCompany, teamModeChanged } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [stored, setStored] = useState<TeamConfig | null>(null);
  const [form, setForm] = useState<TeamConfig | null>(null);
  const [failed, setFailed] = useState(false);
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    const carried = sessionStorage.getItem(carriedMessageKey);
    if (carried !== null) {
      sessionStorage.removeItem(carriedMessageKey);
      setMessage(carried);
    }
    commandApi.getTeamConfig().then(
      (config) => {
        if (!live) return;
        setStored(config);
        setForm(config);
      },
      () => live && setFailed(true),
    );
    return () => {
      live = false;
    };
  }, []);

  if (failed) return <p className="error">Could not load Team settings.</p>;
  if (!form || !stored) return null;

  const change = (patch: Partial<TeamConfig>) => setForm((now) => (now ? { ...now, ...patch } : now));

  // Stores `config` and shows `done`; the page reloads when its policy has to
  // change, and the message outlives the reload.
  const store = async (config: TeamConfig, done: string): Promise<void> => {
    await commandApi.saveTeamConfig(config);
    const now = await commandApi.getTeamConfig().catch(() => config);
    setStored(now);
    setForm(now);
    setMessage(done);
    if (teamPolicyChanged(stored, now)) {
      sessionStorage.setItem(carriedMessageKey, done);
      onPolicyChange(companyId);
    }
  };

  // Whatever an action did (a server started before a failed save runs all
  // the same), the top bar reads the connection again.
  const run = async (action: () => Promise<void>) => {
    setBusy(true);
    try {
      await action();
    } catch (e) {
      setMessage(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
      teamModeChanged();
    }
  };

  const save = () => run(() => store({ ...form, company_id: companyId ?? form.company_id }, 'Team settings saved.'));

  const startOrTest = () =>
    run(async () => {
      if (!companyId) return;
      if (form.server_enabled) {
        const endpoint = await commandApi.startTeamServer(companyId, form.port);
        const running = `Team Server running at ${endpoint}. LAN transport is HTTP in this foundation phase.`;
        await store({ ...form, company_id: companyId, server_address: endpoint }, running);
        return;
      }
      const address = form.server_address ?? '';
      if (address === '') return;
      const health = await commandApi.testTeamConnection(address, companyId);
      setMessage(`Connected to ${String(health.company_name)}.`);
    });

  return (
    <section className="team-settings" aria-label="Team / LAN Data">
      <h3>Team / LAN Data</h3>
      <div className="form-grid">
        <Field label="Mode">
          <select value={form.mode} onChange={(e) => change({ mode: e.target.value })}>
            <option value="LOCAL">Local</option>
            <option value="TEAM">Team</option>
          </select>
        </Field>
        <Field label="Server role">
          <select value={form.server_enabled ? 'server' : 'client'} onChange={(e) => change({ server_enabled: e.target.value === 'server' })}>
            <option value="client">Team Client</option>
            <option value="server">Team Server</option>
          </select>
        </Field>
        <Field label="Team Server Address">
          <input
            value={form.server_address ?? ''}
            placeholder="http://192.168.1.10:8787"
            onChange={(e) => change({ server_address: e.target.value === '' ? null : e.target.value })}
          />
        </Field>
        <Field label="Port">
          <input type="number" min={1} max={65535} value={form.port} onChange={(e) => change({ port: Number(e.target.value) || 0 })} />
        </Field>
        <Field label="Server Name">
          <input value={form.server_name} onChange={(e) => change({ server_name: e.target.value })} />
        </Field>
        <Field label="Device ID">
          <input readOnly value={form.device_id} />
        </Field>
      </div>
      <div className="settings-save">
        <button type="button" className="primary" disabled={busy} onClick={() => void save()}>
          Save Team Settings
        </button>
        <button type="button" disabled={busy || !companyId || form.mode !== 'TEAM'} onClick={() => void startOrTest()}>
          {form.server_enabled ? 'Start Team Server' : 'Test Connection'}
        </button>
      </div>
      {message !== '' && <p role="status">{message}</p>}
      <p className="muted small">{note}</p>
    </section>
  );
}
