import type { PermissionsContextValue } from '../contexts/PermissionsContext';
import { permissionModuleOf, permissionModuleOfEntry, type ScreenEntry } from './screenRegistry';

// Whether the shell must refuse a tab: only once the permissions have loaded,
// and only for a tab with a module whose VIEW the role lacks.
export function isTabRestricted(tab: string, permissions: PermissionsContextValue): boolean {
  if (permissions.loading) return false;
  const module = permissionModuleOf(tab);
  return module !== undefined && !permissions.can(module, 'VIEW');
}

// Whether an entry is offered at all (sidebar, Quick Find, All Tools): not
// when the role lacks the VIEW of the entry's module. While permissions
// load, everything is offered.
export function isOffered(entry: ScreenEntry, permissions: PermissionsContextValue): boolean {
  if (permissions.loading) return true;
  const module = permissionModuleOfEntry(entry);
  return module === undefined || permissions.can(module, 'VIEW');
}

// Whether the sidebar lists an entry.
export function isInSidebar(entry: ScreenEntry, permissions: PermissionsContextValue): boolean {
  return !entry.sidebarHidden && isOffered(entry, permissions);
}

// Whether a "new" shortcut to an entry is offered ("+ New", the voucher
// switcher, the sidebar's quick row): the role must be able to create there.
export function canCreateAt(entry: ScreenEntry, permissions: PermissionsContextValue): boolean {
  const module = permissionModuleOfEntry(entry);
  return module === undefined || mayDo(permissions, module, 'CREATE');
}

// Whether a screen offers an action's button: while permissions load, yes;
// the core checks the action again in any case.
export function mayDo(permissions: PermissionsContextValue, module: string, action: string): boolean {
  return permissions.loading || permissions.can(module, action);
}
