// The pages the start-up gates show in front of the application: the
// first-run wizard, the login, the unlock and the recovery page. They belong
// to their areas (users, backup), which the shell does not import; the page's
// root registers them (screens/register.ts) before the first render.
import type { ComponentType } from 'react';
import type { StartupRecovery } from '../../api/records';

type Refresh = () => Promise<void> | void;

export interface GatePages {
  FirstRun: ComponentType<{ setupState: string; onSetupComplete: Refresh }>;
  Login: ComponentType<{ onLoggedIn: Refresh }>;
  Unlock: ComponentType<{ onUnlocked: Refresh }>;
  Recovery: ComponentType<{ issue: StartupRecovery }>;
}

let registered: GatePages | null = null;

export function registerGatePages(pages: GatePages): void {
  registered = pages;
}

// A gate drawn before its pages were registered is a mistake in the program.
export function gatePages(): GatePages {
  if (!registered) throw new Error('The start-up pages were not registered');
  return registered;
}
