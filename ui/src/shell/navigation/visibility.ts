import type { PermissionsContextValue } from '../contexts/PermissionsContext';
import { permissionModuleOf, type ScreenEntry } from './screenRegistry';

// Whether the shell must refuse a tab: only once the permissions have loaded,
// and only for a tab with a module whose VIEW the role lacks.
export function isTabRestricted(tab: string, permissions: PermissionsContextValue): boolean {
  if (permissions.loading) return false;
  const module = permissionModuleOf(tab);
  return module !== undefined && !permissions.can(module, 'VIEW');
}

// Whether the sidebar lists an entry; while permissions load, everything shows.
export function isInSidebar(entry: ScreenEntry, permissions: PermissionsContextValue): boolean {
  return !entry.sidebarHidden && !isTabRestricted(entry.tab, permissions);
}
