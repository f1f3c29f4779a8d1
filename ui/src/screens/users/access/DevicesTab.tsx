// The logins of this installation, newest first; an open one can be ended by
// those who may edit devices. Ending one's own logs this app out, so the
// session is read again after every revoke.
import { useState } from 'react';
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
                {mayEdit && (
                  <td className="actions-cell">
                    {!row.ended_at && (
                      <button type="button" onClick={() => void revoke(row.id)}>
                        Revoke
                      </button>
                    )}
                  </td>
                )}
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}
