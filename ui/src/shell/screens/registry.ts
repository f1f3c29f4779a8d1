// Every tab's screen, as the areas register them. The shell looks a tab up
// here and imports no screen: each area lists its screens in its own table
// (screens/<area>/screens.tsx) and the page's root registers the tables
// (screens/register.ts) before the first render. The shell's own tabs are
// here from the start.
//
// A table may be registered at any time, and a screen's render may return a
// lazily loaded component, so an area can later be loaded only when its tab
// is first opened.
import { shellScreens } from '../navigation/screens';
import { composeScreens, type ScreenDefinition, type ScreenTable } from './screenTable';

let screens: ScreenTable = composeScreens(shellScreens);
const fresh = new Set<string>();

// Tabs whose screen starts afresh on every navigation, so new params apply;
// it grows as tables are registered.
export const freshTabs: ReadonlySet<string> = fresh;

function noteFresh(table: ScreenTable) {
  for (const [tab, screen] of Object.entries(table)) if (screen.fresh) fresh.add(tab);
}
noteFresh(screens);

// Adds the areas' tables. A tab claimed twice is refused, as composeScreens says.
export function registerScreens(...tables: readonly ScreenTable[]): void {
  screens = composeScreens(screens, ...tables);
  for (const table of tables) noteFresh(table);
}

// The screen registered for a tab, or none.
export function screenFor(tab: string): ScreenDefinition | undefined {
  return Object.hasOwn(screens, tab) ? screens[tab] : undefined;
}
