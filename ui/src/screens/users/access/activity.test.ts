import { describe, expect, it } from 'vitest';
import type { AuditEntry } from '../../../api/records';
import { activityFilter, metChoices, noActivityChoices, noActivityFilters, ownRows } from './activity';

function row(id: string, created_at: string, extra: Partial<AuditEntry> = {}): AuditEntry {
  return { id, company_id: null, entity_type: 'USER', entity_id: null, action: 'CREATED', summary: id, created_at, performed_by: 'asha', ...extra };
}

describe('the filters', () => {
  it('asks the core for nothing on "All" and for one UTC date', () => {
    expect(activityFilter(noActivityFilters)).toEqual({ performed_by: null, action: null, from_date: null, to_date: null });
    expect(activityFilter({ user: 'ravi', action: 'LOGIN_SUCCESS', date: '2025-01-02' })).toEqual({
      performed_by: 'ravi',
      action: 'LOGIN_SUCCESS',
      from_date: '2025-01-02',
      to_date: '2025-01-02',
    });
  });

  it('offers users in the order first met and actions sorted, widened page by page', () => {
    const first = metChoices(noActivityChoices, [
      row('a', '2025-01-03T00:10:00+00:00', { performed_by: 'ravi', action: 'LOGIN_SUCCESS' }),
      row('b', '2025-01-02T23:50:00+00:00', { performed_by: null, action: 'LOGIN_FAILURE' }),
    ]);
    expect(first).toEqual({ users: ['ravi'], actions: ['LOGIN_FAILURE', 'LOGIN_SUCCESS'] });
    const second = metChoices(first, [row('c', '2025-01-02T10:00:00+00:00'), row('d', '2025-01-01T10:00:00+00:00', { performed_by: 'ravi' })]);
    expect(second).toEqual({ users: ['ravi', 'asha'], actions: ['CREATED', 'LOGIN_FAILURE', 'LOGIN_SUCCESS'] });
    expect(metChoices(second, [row('e', '2025-01-01T09:00:00+00:00')])).toBe(second);
  });
});

describe('the company log’s own rows', () => {
  it('drops other companies’ rows and reads on past a page of none of its own', async () => {
    const log = [
      row('c4', '2025-01-04T10:00:00+00:00', { company_id: 'other' }),
      row('c3', '2025-01-03T10:00:00+00:00', { company_id: 'other' }),
      row('c2', '2025-01-02T10:00:00+00:00', { company_id: 'c1' }),
      row('c1', '2025-01-01T10:00:00+00:00', { company_id: null }),
      row('c0', '2025-01-01T09:00:00+00:00', { company_id: 'other' }),
    ];
    const read = ownRows(async ({ cursor, limit }) => {
      const from = cursor ? Number(cursor) : 0;
      return { rows: log.slice(from, from + limit), next_cursor: log.length > from + limit ? String(from + limit) : null };
    }, 'c1');
    const first = await read({ cursor: null, limit: 2 });
    expect(first.rows.map((r) => r.id)).toEqual(['c2', 'c1']);
    expect(await read({ cursor: first.next_cursor, limit: 2 })).toEqual({ rows: [], next_cursor: null });
  });
});
