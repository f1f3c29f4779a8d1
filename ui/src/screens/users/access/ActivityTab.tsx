// Who did what, and when: the master log and the active company's log in one
// list, read a page at a time ("Load more" reads the next), filtered in the
// core, and read again from the first page whenever the active company or a
// filter changes.
import { useEffect, useState } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import { usePagedList } from '../../../api/usePagedList';
import { useAppData } from '../../../shell/contexts/AppDataContext';
import { DateInput, ErrorLine, Field } from '../../../shell/forms';
import { LoadMore } from '../../../shell/LoadMore';
import { mergeAuditPages } from '../../integrity/integrity';
import { formatDateTime, orNone } from './accounts';
import { activityFilter, metChoices, noActivityChoices, noActivityFilters, ownRows, ACTIVITY_PAGE_SIZE, ALL, type ActivityFilters } from './activity';

export function ActivityTab() {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [error, setError] = useState<string | null>(null);
  const [filters, setFilters] = useState<ActivityFilters>(noActivityFilters);
  const filter = activityFilter(filters);
  const filterKey = JSON.stringify(filter);
  // Every master row, and the company rows of no company or of this one.
  const listed = usePagedList(
    mergeAuditPages([
      (page) => commandApi.listMasterAuditLogPage('', filter, page),
      ...(companyId ? [ownRows((page) => commandApi.listCompanyAuditLogPage(companyId, filter, page), companyId)] : []),
    ]),
    [companyId, filterKey],
    { onError: setError, pageSize: ACTIVITY_PAGE_SIZE },
  );
  useEffect(() => setError(null), [companyId, filterKey]);
  const rows = listed.rows;

  // The users and actions met so far: a filtered list shows only its own.
  const [choices, setChoices] = useState(noActivityChoices);
  useEffect(() => setChoices(noActivityChoices), [companyId]);
  useEffect(() => setChoices((known) => metChoices(known, rows)), [rows]);
  const set = (key: keyof ActivityFilters) => (event: { target: { value: string } }) => setFilters((f) => ({ ...f, [key]: event.target.value }));

  return (
    <section aria-label="Activity">
      <ErrorLine error={error} />
      <p className="muted">
        Who did what, and when — user management, role changes, logins, and accounting activity in one lightweight list. This is not a full
        audit/SIEM dashboard; see System › Data Integrity Check for the complete audit trail and integrity tools.
      </p>
      <div className="filter-row">
        <Field label="User">
          <select value={filters.user} onChange={set('user')}>
            {[ALL, ...choices.users].map((user) => (
              <option key={user} value={user}>
                {user}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Action">
          <select value={filters.action} onChange={set('action')}>
            {[ALL, ...choices.actions].map((action) => (
              <option key={action} value={action}>
                {action}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Date">
          <DateInput value={filters.date} onChange={(date) => setFilters((f) => ({ ...f, date }))} />
        </Field>
      </div>
      {rows.length === 0 ? (
        <p className="muted">No matching activity.</p>
      ) : (
        <>
          <table className="data-table">
            <thead>
              <tr>
                <th>Date / Time</th>
                <th>User</th>
                <th>Action</th>
                <th>Module</th>
                <th>Reference</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((row) => (
                <tr key={row.id}>
                  <td>{formatDateTime(row.created_at)}</td>
                  <td>{orNone(row.performed_by)}</td>
                  <td>{row.action}</td>
                  <td>{row.entity_type}</td>
                  <td>{row.summary}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <LoadMore list={listed} />
        </>
      )}
    </section>
  );
}
