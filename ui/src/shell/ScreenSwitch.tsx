// Exactly one screen per tab, given exactly what it needs: the tab is looked
// up in the screens the areas register (screens/registry.ts). A tab that no
// area claims shows nothing.
import type { ReactNode } from 'react';
import type { ScreenEntry } from './navigation/screenRegistry';
import { screens } from './screens/registry';

// Tabs whose screen starts afresh on every navigation, so new params apply.
export const freshTabs: ReadonlySet<string> = new Set(
  Object.entries(screens)
    .filter(([, screen]) => screen.fresh)
    .map(([tab]) => tab),
);

export interface ScreenSwitchProps {
  entry: ScreenEntry;
  previous: ScreenEntry;
  companyId: string | null;
  onNavigate: (entry: ScreenEntry) => void;
}

export function ScreenSwitch({ entry, previous, companyId, onNavigate }: ScreenSwitchProps): ReactNode {
  const screen = Object.hasOwn(screens, entry.tab) ? screens[entry.tab] : undefined;
  return screen ? screen.render({ entry, params: entry.params ?? {}, previous, companyId, onNavigate }) : null;
}
