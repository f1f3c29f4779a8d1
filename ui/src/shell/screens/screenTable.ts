// What the shell needs to draw a tab's screen, and the tables in which each
// area of the program lists its own screens. The areas register their tables
// (see registry.ts) and the shell looks a tab up there; it knows no screen by
// name.
import type { ReactNode } from 'react';
import type { ScreenEntry } from '../navigation/screenRegistry';

export interface ScreenProps {
  entry: ScreenEntry;
  // The entry's params, or none.
  params: Readonly<Record<string, string | undefined>>;
  previous: ScreenEntry;
  companyId: string | null;
  onNavigate: (entry: ScreenEntry) => void;
}

export interface ScreenDefinition {
  render: (props: ScreenProps) => ReactNode;
  // The screen starts afresh on every navigation to it, so new params apply.
  fresh?: boolean;
}

export type ScreenTable = Readonly<Record<string, ScreenDefinition>>;

// One table from the areas' tables. A tab claimed twice is a mistake in the
// program, refused when the tables are put together rather than shown as
// whichever screen happened to come last.
export function composeScreens(...tables: readonly ScreenTable[]): ScreenTable {
  const all: Record<string, ScreenDefinition> = {};
  for (const table of tables) {
    for (const [tab, screen] of Object.entries(table)) {
      if (Object.hasOwn(all, tab)) throw new Error(`Two screens claim the tab ${tab}`);
      all[tab] = screen;
    }
  }
  return all;
}
