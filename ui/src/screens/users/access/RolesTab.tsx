// The roles of the installation and the grants of the one selected. Built-in
// roles are shown read-only; a custom role's grants can be ticked and saved
// as a whole by those who may edit roles, and those who may create roles can
// add one (it starts with no grants). Picking another role while ticks are
// unsaved asks first, in the shell's unsaved-changes dialog.
import { useState, type FormEvent } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import { usePermissions } from '../../../shell/contexts/PermissionsContext';
import {
  emptyNewRoleForm,
  grantKey,
  grantSetOf,
  grantsToSave,
  MODULE_GROUPS,
  newRoleArgs,
  newRoleProblem,
  PERMISSION_ACTIONS,
  sameGrants,
  setGroup,
  toggleGrant,
  type GrantSet,
  type NewRoleForm,
} from './roles';
import { useCommand } from '../../../api/useCommand';
import { ErrorLine, Field, FormActions } from '../../../shell/forms';
import { UnsavedChangesDialog } from '../../../shell/keys/UnsavedChangesDialog';
import './roles.css';
import { LongText } from '../../../shell/LongText';
import { roleRecordLabel } from '../../../shell/format';

// A built-in role's name is its code ("SALES_USER"), shown in words; a custom
// role's is the user's own, shown as typed.
const roleName = roleRecordLabel;

export function RolesTab() {
  const { can } = usePermissions();
  const mayCreate = can('ROLE_MANAGEMENT', 'CREATE');
  const mayEdit = can('ROLE_MANAGEMENT', 'EDIT');
  const [error, setError] = useState<string | null>(null);
  const listed = useCommand(() => commandApi.listRoles(), [], { onError: setError });
  const roles = listed.data ?? [];
  const reloadRoles = listed.reload;

  // The first role is shown until another is picked.
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const selected = selectedId === null ? (roles[0] ?? null) : (roles.find((role) => role.id === selectedId) ?? null);
  const roleId = selected?.id ?? null;

  // The grants as read, with the role they belong to, so another role's ticks
  // are never shown or saved. They are read again when the role changes and
  // after each save; a late answer for an older request is dropped.
  const read = useCommand(
    roleId === null ? null : () => commandApi.getRolePermissions(roleId).then((rows) => ({ roleId, checked: grantSetOf(rows) })),
    [roleId],
    { onError: setError },
  );
  // The ticks changed on screen since that read; a new read replaces them.
  const [ticked, setTicked] = useState<{ over: typeof read.data; checked: GrantSet } | null>(null);
  const grants = read.data && read.data.roleId === roleId ? read.data : null;
  const checked = grants === null ? null : ticked !== null && ticked.over === read.data ? ticked.checked : grants.checked;

  // Ticks that differ from the grants as read; a save's reload settles them.
  const unsaved = grants !== null && checked !== null && !sameGrants(checked, grants.checked);

  const editable = selected !== null && !selected.is_builtin && mayEdit && checked !== null;
  const [saving, setSaving] = useState(false);

  const change = (update: (current: GrantSet) => GrantSet) => {
    if (grants === null) return;
    const over = read.data;
    setTicked((t) => ({ over, checked: update(t !== null && t.over === over ? t.checked : grants.checked) }));
  };

  const save = async () => {
    if (selected === null || checked === null) return;
    setError(null);
    setSaving(true);
    try {
      await commandApi.updateRolePermissions(selected.id, grantsToSave(checked));
      // The core adds VIEW beside every other action; the reload shows it.
      void read.reload();
    } catch (e) {
      setError(String(e));
    } finally {
      setSaving(false);
    }
  };

  const [formOpen, setFormOpen] = useState(false);
  const [form, setForm] = useState<NewRoleForm>(emptyNewRoleForm);
  const [formError, setFormError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const set = (key: keyof NewRoleForm) => (event: { target: { value: string } }) => setForm((f) => ({ ...f, [key]: event.target.value }));

  const closeForm = () => {
    setFormOpen(false);
    setForm(emptyNewRoleForm);
    setFormError(null);
  };

  const create = async (event: FormEvent) => {
    event.preventDefault();
    const problem = newRoleProblem(form);
    setFormError(problem);
    if (problem) return;
    setCreating(true);
    try {
      const role = await commandApi.createCustomRole(...newRoleArgs(form));
      closeForm();
      await reloadRoles();
      pick(role.id);
    } catch (e) {
      setFormError(String(e));
    } finally {
      setCreating(false);
    }
  };

  // The role waiting for the user's answer about the unsaved ticks.
  const [pendingRole, setPendingRole] = useState<string | null>(null);

  const show = (id: string) => {
    setError(null);
    setTicked(null);
    setSelectedId(id);
  };

  function pick(id: string) {
    if (id !== roleId && unsaved) setPendingRole(id);
    else show(id);
  }

  return (
    <section aria-label="Roles & Permissions">
      <ErrorLine error={error} />
      {formOpen && (
        <form className="card" aria-label="Create Custom Role" onSubmit={(e) => void create(e)} noValidate>
          <div className="form-grid">
            <Field label="Role Name">
              <input autoFocus autoComplete="off" value={form.name} onChange={set('name')} />
            </Field>
            <Field label="Description">
              <input autoComplete="off" value={form.description} onChange={set('description')} />
            </Field>
          </div>
          <ErrorLine error={formError} />
          <FormActions submit="Create" busy={creating} onCancel={closeForm} />
        </form>
      )}
      <div className="roles-layout">
        <nav className="roles-list" aria-label="Roles">
          {mayCreate && (
            <button type="button" className="primary" onClick={() => setFormOpen(true)}>
              + Create Custom Role
            </button>
          )}
          <ul>
            {roles.map((role) => (
              <li key={role.id}>
                <button
                  type="button"
                  className={role.id === roleId ? 'list-item active' : 'list-item'}
                  aria-current={role.id === roleId ? 'true' : undefined}
                  onClick={() => pick(role.id)}
                >
                  <LongText text={roleName(role)} />
                  {role.is_builtin && <span className="badge">Built-in</span>}
                </button>
              </li>
            ))}
          </ul>
        </nav>
        {selected && (
          <div className="role-detail">
            <h2>
              {roleName(selected)}
              {selected.is_builtin && <span className="badge role-badge">Built-in — fixed template</span>}
            </h2>
            {selected.is_builtin && (
              <p className="muted">
                Built-in roles are protected templates and cannot be edited. Create a Custom Role to grant a different combination of permissions.
              </p>
            )}
            {selected.description && <p>{selected.description}</p>}
            {MODULE_GROUPS.map((group) => (
              <section key={group.name} className="permission-group" aria-label={group.name}>
                <div className="permission-group-head">
                  <h3>{group.name}</h3>
                  <div className="actions">
                    <button type="button" disabled={!editable} onClick={() => change((c) => setGroup(c, group, true))}>
                      Select All
                    </button>
                    <button type="button" disabled={!editable} onClick={() => change((c) => setGroup(c, group, false))}>
                      Clear All
                    </button>
                  </div>
                </div>
                <div className="permission-table-wrap">
                  <table className="data-table permission-table">
                    <thead>
                      <tr>
                        <th>Module</th>
                        {PERMISSION_ACTIONS.map((action) => (
                          <th key={action}>{action}</th>
                        ))}
                      </tr>
                    </thead>
                    <tbody>
                      {group.modules.map((module) => (
                        <tr key={module}>
                          <td>{module}</td>
                          {PERMISSION_ACTIONS.map((action) => (
                            <td key={action}>
                              <input
                                type="checkbox"
                                aria-label={`${module} ${action}`}
                                checked={checked?.has(grantKey(module, action)) ?? false}
                                disabled={!editable}
                                onChange={() => change((c) => toggleGrant(c, module, action))}
                              />
                            </td>
                          ))}
                        </tr>
                      ))}
                    </tbody>
                  </table>
                </div>
              </section>
            ))}
            <div className="actions">
              <button type="button" className="primary" disabled={!editable || saving} onClick={() => void save()}>
                Save Permissions
              </button>
            </div>
          </div>
        )}
      </div>
      <UnsavedChangesDialog
        open={pendingRole !== null}
        canSaveDraft={false}
        title="Unsaved permissions"
        message={`The ticks on ${selected ? roleName(selected) : 'this role'} are not saved. Switching to another role discards them.`}
        onStay={() => setPendingRole(null)}
        onSaveDraftAndSwitch={() => undefined}
        onDiscardAndSwitch={() => {
          if (pendingRole !== null) show(pendingRole);
          setPendingRole(null);
        }}
      />
    </section>
  );
}
