// Who did what, and when: the master log and the active company's log in one
// list, read again whenever the active company changes.
import { useEffect, useMemo, useState } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import type { AuditEntry } from '../../../api/records';
import { useAppData } from '../../../shell/contexts/AppDataContext';
import { formatDateTime, orNone } from './accounts';
import { actionChoices, filterActivity, mergeActivity, noActivityFilters, pageCount, pageOf, userChoices, ACTIVITY_PAGE_SIZE, type ActivityFilters } from './activity';
import { useCommand } from '../../../api/useCommand';
import { DateInput, ErrorLine, Field } from '../../../shell/forms';

const noRows: AuditEntry[] = [];

export function ActivityTab() {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [error, setError] = useState<string | null>(null);
  const listed = useCommand(
    async (): Promise<AuditEntry[]> => {
      setError(null);
      const [master, company] = await Promise.all([
        commandApi.listMasterAuditLog(),
        companyId ? commandApi.listCompanyAuditLog(companyId) : Promise.resolve([] as AuditEntry[]),
      ]);
      return mergeActivity(master, company, companyId);
    },
    [companyId],
    { onError: setError },
  );
  const rows = listed.data ?? noRows;
  const [filters, setFilters] = useState<ActivityFilters>(noActivityFilters);
  const [page, setPage] = useState(0);

  const users = useMemo(() => userChoices(rows), [rows]);
  const actions = useMemo(() => actionChoices(rows), [rows]);
  const shown = useMemo(() => filterActivity(rows, filters), [rows, filters]);
  const pages = pageCount(shown.length);
  // A new list or filter starts again at the first page.
  useEffect(() => setPage(0), [rows, filters]);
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
            {users.map((user) => (
              <option key={user} value={user}>
                {user}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Action">
          <select value={filters.action} onChange={set('action')}>
            {actions.map((action) => (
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
      {shown.length === 0 ? (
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
              {pageOf(shown, page).map((row) => (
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
          {pages > 1 && (
            <div className="actions activity-pages">
              <span className="muted">
                {page * ACTIVITY_PAGE_SIZE + 1}–{Math.min((page + 1) * ACTIVITY_PAGE_SIZE, shown.length)} of {shown.length}
              </span>
              <button type="button" disabled={page === 0} onClick={() => setPage((p) => p - 1)}>
                Previous
              </button>
              <button type="button" disabled={page >= pages - 1} onClick={() => setPage((p) => p + 1)}>
                Next
              </button>
            </div>
          )}
        </>
      )}
    </section>
  );
}
