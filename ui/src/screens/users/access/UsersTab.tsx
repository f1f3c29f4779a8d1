// The installation's local users: a form to add one (for those who may
// create users), the list, and per user the role selector, deactivation and
// the password reset (for those who may edit users).
import { useCallback, useState, type FormEvent } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import type { UserRecord } from '../../../api/records';
import { usePermissions } from '../../../shell/contexts/PermissionsContext';
import { useSession } from '../../../shell/contexts/SessionContext';
import { emptyNewUserForm, formatDateTime, formatLocalDate, GLOBAL_ROLES, newUserArgs, newUserProblem, orNone, type NewUserForm } from './accounts';
import { roleLabel } from '../../../shell/format';
import { ErrorLine, Field, FormActions, firstFieldRef } from '../../../shell/forms';
import { ResetPasswordDialog } from './ResetPasswordDialog';
import { useCommand } from '../../../api/useCommand';
import { LongText } from '../../../shell/LongText';

export function UsersTab() {
  const { can } = usePermissions();
  const { session, refresh: refreshSession } = useSession();
  const mayCreate = can('USER_MANAGEMENT', 'CREATE');
  const mayEdit = can('USER_MANAGEMENT', 'EDIT');
  const [error, setError] = useState<string | null>(null);
  const listed = useCommand(() => commandApi.listUsers(), [], { onError: setError });
  const users = listed.data ?? [];
  const reload = listed.reload;
  const [form, setForm] = useState<NewUserForm>(emptyNewUserForm);
  const [busy, setBusy] = useState(false);
  const [resetting, setResetting] = useState<UserRecord | null>(null);
  const set = (key: keyof NewUserForm) => (event: { target: { value: string } }) => setForm((f) => ({ ...f, [key]: event.target.value }));

  const add = async (event: FormEvent) => {
    event.preventDefault();
    const problem = newUserProblem(form);
    setError(problem);
    if (problem) return;
    setBusy(true);
    try {
      await commandApi.createUser(...newUserArgs(form));
      setForm(emptyNewUserForm);
      await reload();
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  // A change of one's own role or status changes the session too (a disabled
  // account is logged out), so the session is read again.
  const change = useCallback(
    async (user: UserRecord, run: () => Promise<unknown>) => {
      setError(null);
      try {
        await run();
      } catch (e) {
        setError(String(e));
        return;
      }
      await reload();
      if (user.id === session?.user?.id) await refreshSession();
    },
    [reload, refreshSession, session],
  );

  const errorLine = <ErrorLine error={error} />;

  return (
    <section aria-label="Users">
      <p className="muted">
        Local users for this installation. Passwords are Argon2id-hashed, never stored in plaintext or shown here. The last remaining active Owner
        cannot be demoted or disabled. The first Owner account is created during first-run setup, not here.
      </p>
      {mayCreate && (
        <form ref={firstFieldRef} className="card" aria-label="Add User" onSubmit={(e) => void add(e)} noValidate>
          <div className="form-grid">
            <Field label="Full Name">
              <input autoComplete="off" value={form.fullName} onChange={set('fullName')} />
            </Field>
            <Field label="Email">
              <input type="email" autoComplete="off" value={form.email} onChange={set('email')} />
            </Field>
            <Field label="Mobile">
              <input type="tel" autoComplete="off" value={form.mobile} onChange={set('mobile')} />
            </Field>
            <Field label="Designation (optional)">
              <input autoComplete="off" value={form.designation} onChange={set('designation')} />
            </Field>
            <Field label="Role">
              <select value={form.role} onChange={set('role')}>
                {GLOBAL_ROLES.map((role) => (
                  <option key={role} value={role}>
                    {roleLabel(role)}
                  </option>
                ))}
              </select>
            </Field>
            <span />
            <Field label="Password">
              <input type="password" autoComplete="new-password" value={form.password} onChange={set('password')} />
            </Field>
            <Field label="Confirm Password">
              <input type="password" autoComplete="new-password" value={form.confirmPassword} onChange={set('confirmPassword')} />
            </Field>
          </div>
          {errorLine}
          <FormActions submit="+ Add User" busy={busy} />
        </form>
      )}
      {!mayCreate && errorLine}
      <div className="table-wrap">
      <table className="data-table">
        <thead>
          <tr>
            <th>Name</th>
            <th>Email</th>
            <th>Mobile</th>
            <th>Role</th>
            <th>Status</th>
            <th>Last Login</th>
            <th>Last Device</th>
            <th>Created</th>
            {mayEdit && <th>Actions</th>}
          </tr>
        </thead>
        <tbody>
          {users.map((user) => (
            <tr key={user.id}>
              <td>
                <LongText text={user.display_name} />
              </td>
              <td>
                <LongText text={orNone(user.email)} />
              </td>
              <td>{orNone(user.phone)}</td>
              <td>
                {mayEdit ? (
                  <select
                    aria-label={`Role of ${user.display_name}`}
                    value={user.role}
                    onChange={(e) => {
                      const role = e.target.value;
                      void change(user, () => commandApi.setUserRole(user.id, role));
                    }}
                  >
                    {GLOBAL_ROLES.map((role) => (
                      <option key={role} value={role}>
                        {roleLabel(role)}
                      </option>
                    ))}
                  </select>
                ) : (
                  roleLabel(user.role)
                )}
              </td>
              <td>{user.status}</td>
              <td>{formatDateTime(user.last_login_at)}</td>
              <td>{orNone(user.last_device)}</td>
              <td>{formatLocalDate(user.created_at)}</td>
              {mayEdit && (
                <td className="actions-cell">
                  {user.status === 'ACTIVE' ? (
                    <button type="button" onClick={() => void change(user, () => commandApi.setUserStatus(user.id, 'DISABLED'))}>
                      Deactivate
                    </button>
                  ) : (
                    <button type="button" onClick={() => void change(user, () => commandApi.setUserStatus(user.id, 'ACTIVE'))}>
                      Reactivate
                    </button>
                  )}{' '}
                  <button type="button" onClick={() => setResetting(user)}>
                    Reset Password
                  </button>
                </td>
              )}
            </tr>
          ))}
        </tbody>
      </table>
      </div>
      {resetting && <ResetPasswordDialog userId={resetting.id} displayName={resetting.display_name} onClose={() => setResetting(null)} />}
    </section>
  );
}
