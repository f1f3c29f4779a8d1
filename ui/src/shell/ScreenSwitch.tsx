// Exactly one screen per tab, given exactly what it needs: the tab is looked
// up in the screens the areas register (screens/registry.ts). A tab that no
// area claims shows nothing.
import type { ReactNode } from 'react';
import type { ScreenEntry } from './navigation/screenRegistry';
import { screenFor } from './screens/registry';

export { freshTabs } from './screens/registry';

export interface ScreenSwitchProps {
  entry: ScreenEntry;
  previous: ScreenEntry;
  companyId: string | null;
  onNavigate: (entry: ScreenEntry) => void;
}

export function ScreenSwitch({ entry, previous, companyId, onNavigate }: ScreenSwitchProps): ReactNode {
  const screen = screenFor(entry.tab);
  return screen ? screen.render({ entry, params: entry.params ?? {}, previous, companyId, onNavigate }) : null;
}
