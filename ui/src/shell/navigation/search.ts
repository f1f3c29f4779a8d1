// Finding screens: the registry search shared by Quick Find and All Tools,
// and the workstation's list of recently opened screens.
import { readStored, writeStored } from '../storage';
import { screenEntryById, screenRegistry, type ScreenCategory, type ScreenEntry } from './screenRegistry';

export const RECENT_SCREENS_KEY = 'korva.recent-screens.v1';
const RECENT_LIMIT = 8;
export const QUICK_FIND_LIMIT = 30;

export function screensInCategory(category: ScreenCategory, entries: readonly ScreenEntry[] = screenRegistry): ScreenEntry[] {
  return entries.filter((entry) => entry.category === category);
}

// One text per entry, matched as a single substring: a query may run across
// the join of title, category and keywords ("notes sales" finds "Credit Notes").
function searchText(entry: ScreenEntry): string {
  return [entry.title, entry.category, ...(entry.keywords ?? [])].join(' ').toLowerCase();
}

export function matchesQuery(entry: ScreenEntry, query: string): boolean {
  const q = query.trim().toLowerCase();
  return q === '' || searchText(entry).includes(q);
}

export function searchScreens(query: string, entries: readonly ScreenEntry[] = screenRegistry): ScreenEntry[] {
  return entries.filter((entry) => matchesQuery(entry, query));
}

export function readRecentScreens(): string[] {
  const text = readStored(RECENT_SCREENS_KEY);
  if (text === null) return [];
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? value.filter((id): id is string => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

// Any id is kept, also those of entries built on the spot; readers drop the
// ids that name no registry entry.
export function recordRecentScreen(id: string): void {
  const list = [id, ...readRecentScreens().filter((other) => other !== id)].slice(0, RECENT_LIMIT);
  writeStored(RECENT_SCREENS_KEY, JSON.stringify(list));
}

export interface QuickFindList {
  rows: ScreenEntry[];
  // How many of the first rows are recent screens (0 when no recents show).
  recentCount: number;
}

// Over the given entries (every screen, or those the user is offered).
export function quickFindList(query: string, recentIds: readonly string[], entries: readonly ScreenEntry[] = screenRegistry): QuickFindList {
  const matches = searchScreens(query, entries).slice(0, QUICK_FIND_LIMIT);
  if (query.trim() !== '') return { rows: matches, recentCount: 0 };
  const recents = [...new Set(recentIds)]
    .map((id) => screenEntryById(id))
    .filter((entry): entry is ScreenEntry => entry !== undefined && entries.includes(entry));
  if (recents.length === 0) return { rows: matches, recentCount: 0 };
  const rest = matches.filter((entry) => !recents.includes(entry));
  return { rows: [...recents, ...rest].slice(0, QUICK_FIND_LIMIT), recentCount: recents.length };
}
