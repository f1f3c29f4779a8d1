// What the Roles & Permissions tab knows without asking the core: the ten
// actions, the modules grouped as the tab shows them, the checked grants as a
// set, and the checks of the new-role form. The core checks everything again
// and adds VIEW to every module that gets another action.
import type { RolePermission } from '../../../api/records';

// The grant table's columns, in this order.
export const PERMISSION_ACTIONS = ['VIEW', 'CREATE', 'EDIT', 'POST', 'CANCEL', 'ARCHIVE', 'PRINT', 'EXPORT', 'APPROVE', 'FILE'] as const;

export interface ModuleGroup {
  name: string;
  modules: readonly string[];
}

// One table per group, in this order; together they hold every module a role
// can be granted.
export const MODULE_GROUPS: readonly ModuleGroup[] = [
  { name: 'Daily Work', modules: ['SALES', 'PURCHASE', 'CREDIT_NOTE', 'DEBIT_NOTE', 'RECEIPT', 'PAYMENT', 'CONTRA', 'JOURNAL'] },
  { name: 'Masters', modules: ['PARTIES', 'ITEMS'] },
  {
    name: 'Reports',
    modules: [
      'PARTY_LEDGER',
      'DAY_BOOK',
      'SALES_REGISTER',
      'PURCHASE_REGISTER',
      'TRIAL_BALANCE',
      'PROFIT_LOSS',
      'BALANCE_SHEET',
      'RECEIVABLES',
      'PAYABLES',
      'INVENTORY',
      'PRINT_PDF',
    ],
  },
  { name: 'GST & Compliance', modules: ['GST_REPORTS', 'GSTR1', 'GSTR3B', 'HSN', 'TALLY_EXPORT', 'CA_EXPORT', 'EINVOICE', 'EWAYBILL'] },
  { name: 'Data & Integrations', modules: ['BACKUP_RESTORE'] },
  {
    name: 'Administration',
    modules: ['DASHBOARD', 'COMPANY_SETTINGS', 'USER_MANAGEMENT', 'ROLE_MANAGEMENT', 'DEVICE_MANAGEMENT', 'COMPLIANCE_SETTINGS', 'NOTIFICATION_SETTINGS'],
  },
  { name: 'Notifications', modules: ['NOTIFICATIONS'] },
  { name: 'Tax Filing', modules: ['GST_RETURN', 'GST_FILE', 'INCOME_TAX', 'INCOME_TAX_FILE', 'TDS_TCS', 'TDS_TCS_FILE', 'TAX_SETTINGS'] },
];

// The checked grants of the role on screen, one "MODULE:ACTION" key each.
export type GrantSet = ReadonlySet<string>;

export const grantKey = (module: string, action: string) => `${module}:${action}`;

export function grantSetOf(grants: readonly RolePermission[]): GrantSet {
  return new Set(grants.map((grant) => grantKey(grant.module, grant.action)));
}

export function sameGrants(a: GrantSet, b: GrantSet): boolean {
  return a.size === b.size && [...a].every((key) => b.has(key));
}

export function toggleGrant(grants: GrantSet, module: string, action: string): GrantSet {
  const next = new Set(grants);
  const key = grantKey(module, action);
  if (next.has(key)) next.delete(key);
  else next.add(key);
  return next;
}

// Every action of every module of the group checked ("Select All") or
// unchecked ("Clear All"); the other groups keep theirs.
export function setGroup(grants: GrantSet, group: ModuleGroup, checked: boolean): GrantSet {
  const next = new Set(grants);
  for (const module of group.modules)
    for (const action of PERMISSION_ACTIONS) {
      if (checked) next.add(grantKey(module, action));
      else next.delete(grantKey(module, action));
    }
  return next;
}

// The grants that "Save Permissions" sends: every checked pair of the tables,
// in table order.
export function grantsToSave(grants: GrantSet): RolePermission[] {
  const out: RolePermission[] = [];
  for (const group of MODULE_GROUPS)
    for (const module of group.modules)
      for (const action of PERMISSION_ACTIONS) if (grants.has(grantKey(module, action))) out.push({ module, action });
  return out;
}

export interface NewRoleForm {
  name: string;
  description: string;
}

export const emptyNewRoleForm: NewRoleForm = { name: '', description: '' };

export function newRoleProblem(form: NewRoleForm): string | null {
  return form.name.trim() === '' ? 'Role name is required' : null;
}

// The arguments of create_custom_role: the trimmed name, the trimmed
// description or none when it is blank, and no grants yet.
export function newRoleArgs(form: NewRoleForm): [string, string | null, RolePermission[]] {
  const description = form.description.trim();
  return [form.name.trim(), description === '' ? null : description, []];
}
