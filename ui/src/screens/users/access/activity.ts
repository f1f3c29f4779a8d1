// The Activity tab's list: the master log and the active company's log in one
// list, newest first, with three filters applied in the core. Both logs are
// read a page at a time; the filters offer the users and actions met so far.
import type { AuditEntry, AuditLogFilter } from '../../../api/records';
import type { AuditPageRead } from '../../integrity/integrity';

export const ALL = 'All';
export const ACTIVITY_PAGE_SIZE = 200;

export interface ActivityFilters {
  user: string;
  action: string;
  date: string; // "YYYY-MM-DD" or empty
}

export const noActivityFilters: ActivityFilters = { user: ALL, action: ALL, date: '' };

// The core's filter for the tab's: "All" and an empty date do not filter. The
// date matches the stored UTC time's date.
export function activityFilter(filters: ActivityFilters): AuditLogFilter {
  const date = filters.date === '' ? null : filters.date;
  return {
    performed_by: filters.user === ALL ? null : filters.user,
    action: filters.action === ALL ? null : filters.action,
    from_date: date,
    to_date: date,
  };
}

// The company log's rows that belong to no company or to the active one, a
// page at a time: a page of none of them reads on, so that a page holds a row
// unless the log has no more.
export function ownRows(read: AuditPageRead, activeCompanyId: string): AuditPageRead {
  return async ({ cursor, limit }) => {
    let next = cursor;
    do {
      const page = await read({ cursor: next, limit });
      next = page.next_cursor ?? null;
      const rows = page.rows.filter((row) => !row.company_id || row.company_id === activeCompanyId);
      if (rows.length > 0) return { rows, next_cursor: next };
    } while (next !== null);
    return { rows: [], next_cursor: null };
  };
}

export interface ActivityChoices {
  users: string[]; // in the order first met
  actions: string[]; // sorted
}

export const noActivityChoices: ActivityChoices = { users: [], actions: [] };

// The choices widened by the rows read; the same object when nothing is new.
export function metChoices(known: ActivityChoices, rows: readonly AuditEntry[]): ActivityChoices {
  const users = new Set(known.users);
  const actions = new Set(known.actions);
  for (const row of rows) {
    if (row.performed_by) users.add(row.performed_by);
    actions.add(row.action);
  }
  if (users.size === known.users.length && actions.size === known.actions.length) return known;
  return { users: [...users], actions: [...actions].sort() };
}
