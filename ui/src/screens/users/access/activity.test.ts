import { describe, expect, it } from 'vitest';
import type { AuditEntry } from '../../../api/records';
import { ACTIVITY_PAGE_SIZE, actionChoices, filterActivity, mergeActivity, noActivityFilters, pageCount, pageOf, userChoices } from './activity';

function row(id: string, created_at: string, extra: Partial<AuditEntry> = {}): AuditEntry {
  return { id, company_id: null, entity_type: 'USER', entity_id: null, action: 'CREATED', summary: id, created_at, performed_by: 'asha', ...extra };
}

describe('the merged activity list', () => {
  const master = [row('m2', '2025-01-02T10:00:00+00:00', { company_id: 'other' }), row('m1', '2025-01-01T10:00:00+00:00')];
  const company = [
    row('c3', '2025-01-03T10:00:00+00:00', { company_id: 'c1' }),
    row('cx', '2025-01-04T10:00:00+00:00', { company_id: 'other' }),
    row('c0', '2025-01-01T10:00:00+00:00', { company_id: null }),
  ];

  it('keeps master rows of other companies but only this company’s own rows, newest first', () => {
    expect(mergeActivity(master, company, 'c1').map((r) => r.id)).toEqual(['c3', 'm2', 'm1', 'c0']);
  });

  it('shows only the master rows without an active company', () => {
    expect(mergeActivity(master, [], null).map((r) => r.id)).toEqual(['m2', 'm1']);
  });
});

describe('the filters', () => {
  const rows = [
    row('a', '2025-01-03T00:10:00+00:00', { performed_by: 'ravi', action: 'LOGIN_SUCCESS' }),
    row('b', '2025-01-02T23:50:00+00:00', { performed_by: null, action: 'LOGIN_FAILURE' }),
    row('c', '2025-01-02T10:00:00+00:00', { performed_by: 'asha', action: 'CREATED' }),
    row('d', '2025-01-01T10:00:00+00:00', { performed_by: 'ravi', action: 'CREATED' }),
  ];

  it('offers users in the order first met and actions sorted', () => {
    expect(userChoices(rows)).toEqual(['All', 'ravi', 'asha']);
    expect(actionChoices(rows)).toEqual(['All', 'CREATED', 'LOGIN_FAILURE', 'LOGIN_SUCCESS']);
  });

  it('matches the UTC date of the stored time and needs every filter to pass', () => {
    // 23:50 UTC on the 2nd is the 3rd in India, yet it is listed under the 2nd.
    expect(filterActivity(rows, { ...noActivityFilters, date: '2025-01-02' }).map((r) => r.id)).toEqual(['b', 'c']);
    expect(filterActivity(rows, { user: 'ravi', action: 'CREATED', date: '' }).map((r) => r.id)).toEqual(['d']);
    expect(filterActivity(rows, noActivityFilters)).toHaveLength(4);
  });
});

describe('pages of a long list', () => {
  it('splits at the page size and counts at least one page', () => {
    const many = Array.from({ length: ACTIVITY_PAGE_SIZE + 1 }, (_, i) => i);
    expect(pageCount(0)).toBe(1);
    expect(pageCount(many.length)).toBe(2);
    expect(pageOf(many, 1)).toEqual([ACTIVITY_PAGE_SIZE]);
  });
});
