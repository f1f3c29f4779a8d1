// The logins of this installation, newest first; an open one can be ended by
// those who may edit devices. Ending one's own logs this app out, so the
// session is read again after every revoke. Below them, the Team Mode
// devices signed in to this workstation's team server for the active company;
// a refused list (no permission, no team sessions table) shows as none.
import { useState } from 'react';
import { useAppData } from '../../../shell/contexts/AppDataContext';
import { commandApi } from '../../../api/commandApi.gen';
import { usePermissions } from '../../../shell/contexts/PermissionsContext';
import { useSession } from '../../../shell/contexts/SessionContext';
import { formatDateTime, orNone } from './accounts';
import { useCommand } from '../../../api/useCommand';
import { ErrorLine } from '../../../shell/forms';

export function DevicesTab() {
  const { can } = usePermissions();
  const { refresh: refreshSession } = useSession();
  const mayEdit = can('DEVICE_MANAGEMENT', 'EDIT');
  const [error, setError] = useState<string | null>(null);
  const listed = useCommand(() => commandApi.listLocalSessions(), [], { onError: setError });
  const sessions = listed.data ?? [];
  const loaded = listed.data !== undefined;
  const reload = listed.reload;

  const revoke = async (sessionId: string) => {
    setError(null);
    try {
      await commandApi.revokeLocalSession(sessionId);
    } catch (e) {
      setError(String(e));
      return;
    }
    await reload();
    await refreshSession();
  };

  return (
    <section aria-label="Devices / Sessions">
      <h2>This Device — Local Sessions</h2>
      <p className="muted">
        Local Mode runs one login per machine — there is no other device to remotely sign out here. Revoking a session ends its record and, if it
        is the currently running app, logs it out immediately.
      </p>
      <ErrorLine error={error} />
      {loaded && sessions.length === 0 ? (
        <p className="muted">No local sessions yet.</p>
      ) : (
        <table className="data-table">
          <thead>
            <tr>
              <th>User</th>
              <th>Device</th>
              <th>Session Started</th>
              <th>Status</th>
              {mayEdit && <th>Actions</th>}
            </tr>
          </thead>
          <tbody>
            {sessions.map((row) => (
              <tr key={row.id}>
                <td>{row.display_name}</td>
                <td>{orNone(row.device_name)}</td>
                <td>{formatDateTime(row.started_at)}</td>
                <td>{row.ended_at ? 'Ended' : 'Active'}</td>
                {mayEdit && <RevokeCell open={!row.ended_at} onRevoke={() => void revoke(row.id)} />}
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <TeamDevices mayEdit={mayEdit} onError={setError} />
    </section>
  );
}

// A session still open can be revoked; a closed one has no action.
function RevokeCell({ open, onRevoke }: { open: boolean; onRevoke: () => void }) {
  return (
    <td className="actions-cell">
      {open && (
        <button type="button" onClick={onRevoke}>
          Revoke
        </button>
      )}
    </td>
  );
}

interface TeamSessionRow {
  id: string;
  user_id: string | null;
  device_id: string;
  device_name: string;
  app_version: string;
  created_at: string;
  last_seen_at: string;
  revoked: boolean;
}

// Up to 8 characters whole; a longer identifier as its first and last four.
export function shortDeviceId(id: string): string {
  return id.length <= 8 ? id : `${id.slice(0, 4)}…${id.slice(-4)}`;
}

function TeamDevices({ mayEdit, onError }: { mayEdit: boolean; onError: (message: string | null) => void }) {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const listed = useCommand(
    companyId ? () => commandApi.listTeamSessions(companyId).then((rows) => rows as unknown as TeamSessionRow[], () => null) : null,
    [companyId],
  );
  const rows = listed.data ?? null;

  const revoke = async (sessionId: string) => {
    if (!companyId) return;
    onError(null);
    try {
      await commandApi.revokeTeamSession(companyId, sessionId);
    } catch (e) {
      onError(String(e));
      return;
    }
    await listed.reload();
  };

  let body;
  if (!companyId) body = <p className="muted">Select a company first.</p>;
  else if (listed.data === undefined) body = <p className="muted">Loading...</p>;
  else if (rows === null) body = <p className="muted">No Team Mode sessions for this company (Team Mode not enabled, or nobody has connected yet).</p>;
  else
    body = (
      <>
        <p className="muted">Revoking a Team session takes effect immediately — the device's next request is rejected, it does not wait for the app to restart.</p>
        <table className="data-table">
          <thead>
            <tr>
              <th>Device Name</th>
              <th>Device ID</th>
              <th>User</th>
              <th>App Version</th>
              <th>Session Started</th>
              <th>Last Seen</th>
              <th>Status</th>
              {mayEdit && <th>Actions</th>}
            </tr>
          </thead>
          <tbody>
            {rows.length === 0 && (
              <tr>
                <td colSpan={mayEdit ? 8 : 7} className="muted">
                  No devices have connected yet.
                </td>
              </tr>
            )}
            {rows.map((row) => (
              <tr key={row.id}>
                <td>{row.device_name}</td>
                <td title={row.device_id}>{shortDeviceId(row.device_id)}</td>
                <td>{orNone(row.user_id)}</td>
                <td>{row.app_version}</td>
                <td>{formatDateTime(row.created_at)}</td>
                <td>{formatDateTime(row.last_seen_at)}</td>
                <td>{row.revoked ? <span className="badge muted">Revoked</span> : <span className="badge">Active</span>}</td>
                {mayEdit && <RevokeCell open={!row.revoked} onRevoke={() => void revoke(row.id)} />}
              </tr>
            ))}
          </tbody>
        </table>
      </>
    );

  return (
    <>
      <h2>Team Mode — Connected Devices</h2>
      {body}
    </>
  );
}
