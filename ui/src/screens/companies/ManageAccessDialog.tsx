// Who may open one company, and with which role: change a member's role,
// remove a member, or grant a user a role. The three lists are asked for
// together and again after every action, so the table always shows what is
// stored (a refused change snaps back to the stored role).
//
// The core's refusal (such as the last Owner's guard) shows above the table
// until the next action.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { CompanyAccessRecord, RoleRecord, UserRecord } from '../../api/records';
import { useCommand } from '../../api/useCommand';
import { roleRecordLabel } from '../../shell/format';
import { ErrorLine, Field } from '../../shell/forms';
import { Modal } from '../../shell/Modal';

export interface ManageAccessDialogProps {
  companyId: string;
  companyName: string;
  onClose: () => void;
}

const nothing: [CompanyAccessRecord[], UserRecord[], RoleRecord[]] = [[], [], []];

// The users who may be granted access: those without an active membership.
export function grantableUsers(users: readonly UserRecord[], members: readonly CompanyAccessRecord[]): UserRecord[] {
  const active = new Set(members.filter((m) => m.status === 'ACTIVE').map((m) => m.user_id));
  return users.filter((u) => !active.has(u.id));
}

export function ManageAccessDialog({ companyId, companyName, onClose }: ManageAccessDialogProps) {
  const [error, setError] = useState<string | null>(null);
  const lists = useCommand(
    () => Promise.all([commandApi.listCompanyAccess(companyId), commandApi.listUsers(), commandApi.listRoles()]),
    [companyId],
    { onError: setError },
  );
  const [access, users, roles] = lists.data ?? nothing;
  const members = access.filter((m) => m.status === 'ACTIVE');
  const candidates = grantableUsers(users, access);
  const [userId, setUserId] = useState('');
  const [roleId, setRoleId] = useState('');
  const [busy, setBusy] = useState(false);
  const title = `Companies & Roles — ${companyName}`;

  // Every action ends with the lists read again, whether it worked or not.
  const perform = async (call: () => Promise<unknown>, after?: () => void) => {
    setBusy(true);
    setError(null);
    try {
      await call();
      after?.();
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
      await lists.reload();
    }
  };

  const grant = () =>
    perform(
      () => commandApi.grantCompanyAccess(companyId, userId, roleId),
      () => {
        setUserId('');
        setRoleId('');
      },
    );

  return (
    <Modal label={title} onClose={onClose} wide>
      <h2>{title}</h2>
      <ErrorLine error={error} />
      {members.length === 0 ? (
        // Before the first answer: loading, or nothing more than the error above.
        <p className="muted">{lists.data ? 'No one has access to this company yet.' : lists.loading ? 'Loading...' : null}</p>
      ) : (
        <table className="data-table">
          <thead>
            <tr>
              <th>User</th>
              <th>Role</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {members.map((member) => (
              <tr key={member.user_id}>
                <td>{member.display_name}</td>
                <td>
                  <select
                    aria-label={`Role of ${member.display_name}`}
                    value={member.role_id}
                    disabled={busy}
                    onChange={(e) => {
                      const role = e.target.value;
                      void perform(() => commandApi.changeCompanyAccessRole(companyId, member.user_id, role));
                    }}
                  >
                    {roles.map((role) => (
                      <option key={role.id} value={role.id}>
                        {roleRecordLabel(role)}
                      </option>
                    ))}
                  </select>
                </td>
                <td className="actions-cell">
                  <button
                    type="button"
                    disabled={busy}
                    onClick={() => void perform(() => commandApi.revokeCompanyAccess(companyId, member.user_id))}
                  >
                    Remove Company Access
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <div className="form-grid">
        <Field label="Grant Access — User">
          <select value={userId} onChange={(e) => setUserId(e.target.value)}>
            <option value="">Select a user…</option>
            {candidates.map((user) => (
              <option key={user.id} value={user.id}>
                {user.display_name}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Role">
          <select value={roleId} onChange={(e) => setRoleId(e.target.value)}>
            <option value="">Select a role…</option>
            {roles.map((role) => (
              <option key={role.id} value={role.id}>
                {roleRecordLabel(role)}
              </option>
            ))}
          </select>
        </Field>
      </div>
      <div className="actions">
        <button type="button" className="primary" disabled={busy || userId === '' || roleId === ''} onClick={() => void grant()}>
          Grant Access
        </button>
        <button type="button" onClick={onClose}>
          Close
        </button>
      </div>
    </Modal>
  );
}
