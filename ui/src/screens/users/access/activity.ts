// The Activity tab's list: the master log and the active company's log in one
// list, newest first, with three filters. Both logs arrive whole; the tab
// shows them a page at a time so that a long log stays quick to draw.
import type { AuditEntry } from '../../../api/records';

export const ALL = 'All';
export const ACTIVITY_PAGE_SIZE = 200;

export interface ActivityFilters {
  user: string;
  action: string;
  date: string; // "YYYY-MM-DD" or empty
}

export const noActivityFilters: ActivityFilters = { user: ALL, action: ALL, date: '' };

// Every master row, then the company rows that belong to no company or to the
// active one, sorted by time text, greatest first. The sort is stable, so rows
// of one instant keep the order of their logs, which the core fixes by id.
export function mergeActivity(master: readonly AuditEntry[], company: readonly AuditEntry[], activeCompanyId: string | null): AuditEntry[] {
  const own = company.filter((row) => !row.company_id || row.company_id === activeCompanyId);
  return [...master, ...own].sort((a, b) => (a.created_at < b.created_at ? 1 : a.created_at > b.created_at ? -1 : 0));
}

// "All", then each non-empty performer in the order first met.
export function userChoices(rows: readonly AuditEntry[]): string[] {
  const seen = new Set<string>();
  for (const row of rows) if (row.performed_by) seen.add(row.performed_by);
  return [ALL, ...seen];
}

// "All", then each action once, sorted.
export function actionChoices(rows: readonly AuditEntry[]): string[] {
  return [ALL, ...[...new Set(rows.map((row) => row.action))].sort()];
}

// The date filter matches the start of the stored UTC time, that is its UTC date.
export function filterActivity(rows: readonly AuditEntry[], filters: ActivityFilters): AuditEntry[] {
  return rows.filter(
    (row) =>
      (filters.user === ALL || row.performed_by === filters.user) &&
      (filters.action === ALL || row.action === filters.action) &&
      (filters.date === '' || row.created_at.startsWith(filters.date)),
  );
}

export function pageCount(total: number): number {
  return Math.max(1, Math.ceil(total / ACTIVITY_PAGE_SIZE));
}

export function pageOf<T>(rows: readonly T[], page: number): T[] {
  return rows.slice(page * ACTIVITY_PAGE_SIZE, (page + 1) * ACTIVITY_PAGE_SIZE);
}
