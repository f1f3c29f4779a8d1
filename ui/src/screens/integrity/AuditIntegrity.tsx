// Audit & Integrity: the data scan and SQLite's file check of the active
// company, run on request, and its audit trail. Diagnostics only: nothing
// here repairs anything. The trail (the company's log and the master rows of
// no company or this one) is read a page at a time, filtered in the core.
import { useEffect, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { IntegrityIssue, SqliteIntegrityResult } from '../../api/records';
import { usePagedList } from '../../api/usePagedList';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatDateTime } from '../../shell/format/dates';
import { ErrorLine, Field } from '../../shell/forms';
import { LoadMore } from '../../shell/LoadMore';
import { ALL_ENTITIES, auditUser, entityTypes, mergeAuditPages, sqliteVerdict } from './integrity';

interface CheckRun {
  issues: IntegrityIssue[];
  sqlite: SqliteIntegrityResult;
}

export function AuditIntegrity() {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [error, setError] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const [run, setRun] = useState<CheckRun | null>(null);
  const [entityType, setEntityType] = useState(ALL_ENTITIES);
  // Every company row, and the master rows of no company or of this one.
  const audit = usePagedList(
    companyId
      ? mergeAuditPages([
          (page) => commandApi.listCompanyAuditLogPage(companyId, { entity_type: entityType }, page),
          (page) => commandApi.listMasterAuditLogPage(companyId, { entity_type: entityType }, page),
        ])
      : null,
    [companyId, entityType],
    { onError: setError },
  );
  const shown = audit.rows;
  // The types met so far: a filtered list shows only its own.
  const [types, setTypes] = useState<string[]>([]);
  useEffect(() => setTypes([]), [companyId]);
  useEffect(() => {
    setTypes((known) => {
      const all = entityTypes([...known.map((entity_type) => ({ entity_type })), ...shown]);
      return all.length === known.length ? known : all;
    });
  }, [shown]);

  if (!companyId)
    return (
      <div className="screen">
        <h1>Audit &amp; Integrity</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );

  // A failure of either call keeps the last run's results on screen.
  const runCheck = async () => {
    setError(null);
    setChecking(true);
    try {
      const [issues, sqlite] = await Promise.all([commandApi.dataIntegrityCheck(companyId), commandApi.sqliteIntegrityCheck(companyId)]);
      setRun({ issues, sqlite });
    } catch (e) {
      setError(String(e));
    } finally {
      setChecking(false);
    }
  };

  return (
    <div className="screen">
      <h1>Audit &amp; Integrity</h1>
      <ErrorLine error={error} />
      <section aria-label="Data Integrity Check">
        <h2>System › Data Integrity Check</h2>
        <div className="actions">
          <button type="button" onClick={() => void runCheck()} disabled={checking}>
            {checking ? 'Checking...' : 'Run Check'}
          </button>
        </div>
        <p className="muted small">
          Diagnostics only — nothing here is repaired automatically. Financial issues should be corrected with a new correcting voucher, never by
          editing posted history.
        </p>
        {run && (
          <>
            <p className={run.sqlite.ok ? 'muted' : 'error'}>{sqliteVerdict(run.sqlite)}</p>
            <table className="data-table">
              <thead>
                <tr>
                  <th>Issue</th>
                  <th>Severity</th>
                  <th>Reference</th>
                  <th>Suggested Action</th>
                </tr>
              </thead>
              <tbody>
                {run.issues.length === 0 ? (
                  <tr>
                    <td colSpan={4}>No issues found.</td>
                  </tr>
                ) : (
                  run.issues.map((issue, i) => (
                    <tr key={i}>
                      <td>{issue.issue}</td>
                      <td>
                        <span className={issue.severity === 'HIGH' ? 'badge' : 'badge badge-muted'}>{issue.severity}</span>
                      </td>
                      <td>{issue.reference}</td>
                      <td>{issue.suggested_action}</td>
                    </tr>
                  ))
                )}
              </tbody>
            </table>
          </>
        )}
      </section>
      <section aria-label="Audit / Edit Log">
        <h2>System › Audit / Edit Log</h2>
        <Field label="Entity type">
          <select value={entityType} onChange={(e) => setEntityType(e.target.value)}>
            <option value={ALL_ENTITIES}>All</option>
            {types.map((type) => (
              <option key={type} value={type}>
                {type}
              </option>
            ))}
          </select>
        </Field>
        <table className="data-table">
          <thead>
            <tr>
              <th>When</th>
              <th>User</th>
              <th>Entity</th>
              <th>Action</th>
              <th>Summary</th>
            </tr>
          </thead>
          <tbody>
            {shown.length === 0 ? (
              <tr>
                <td colSpan={5}>No audit entries yet.</td>
              </tr>
            ) : (
              shown.map((row) => (
                <tr key={row.id}>
                  <td>{formatDateTime(row.created_at)}</td>
                  <td>{auditUser(row.performed_by)}</td>
                  <td>{row.entity_type}</td>
                  <td>{row.action}</td>
                  <td>{row.summary}</td>
                </tr>
              ))
            )}
          </tbody>
        </table>
        <LoadMore list={audit} />
      </section>
    </div>
  );
}
