// The companies this user may open: a form to create another (the first-run
// wizard's company form), and a table to switch between them. Users who may
// manage users also manage each company's members and its negative-stock
// switch from here.
//
// A new company becomes the active one at once. Errors of the switch and the
// negative-stock button show under the heading until the next action.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { Company, FinancialYear } from '../../api/records';
import type { AccessibleCompany } from '../../shell/contexts/AppDataContext';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { usePermissions } from '../../shell/contexts/PermissionsContext';
import { currentFinancialYear, todayIso } from '../../shell/format';
import { ErrorLine } from '../../shell/forms';
import { CompanyStep } from '../users/firstRun/CompanyStep';
import { newCompanyForm, type CompanyForm } from '../users/firstRun/companyForm';
import { ManageAccessDialog } from './ManageAccessDialog';
import './companyScreens.css';

const createLabels = { title: 'Create Company', submit: 'Create Company', busy: 'Creating...', cancel: 'Cancel' };

// "2025-26" from the year's start and end dates.
export function activeYearLabel(year: Pick<FinancialYear, 'start_date' | 'end_date'>): string {
  return `${year.start_date.slice(0, 4)}-${year.end_date.slice(2, 4)}`;
}

const orDash = (value: string | null) => (value ? value : '—');

export function ManageCompanies() {
  const { accessibleCompanies, activeCompany, financialYears, loading, refreshCompanies, selectCompany } = useAppData();
  const { can } = usePermissions();
  const manages = can('USER_MANAGEMENT', 'EDIT');
  const [error, setError] = useState<string | null>(null);
  // Until the user opens or closes the form, it stands open exactly when
  // there is no company to work in.
  const [creatingChoice, setCreating] = useState<boolean | null>(null);
  const creating = creatingChoice ?? (!loading && accessibleCompanies.length === 0);
  const [form, setForm] = useState<CompanyForm>(() => newCompanyForm(todayIso()));
  const [accessFor, setAccessFor] = useState<AccessibleCompany | null>(null);
  const [busy, setBusy] = useState(false);
  const year = currentFinancialYear(financialYears);

  const created = async (company: Company) => {
    setForm(newCompanyForm(todayIso()));
    setCreating(false);
    await refreshCompanies();
    await selectCompany(company.id);
  };

  const perform = async (call: () => Promise<unknown>) => {
    setBusy(true);
    setError(null);
    try {
      await call();
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  const toggleNegativeStock = (company: Company) =>
    perform(async () => {
      await commandApi.setAllowNegativeStock(company.id, !company.allow_negative_stock);
      await refreshCompanies();
    });

  return (
    <div className="screen">
      <div className="screen-header">
        <h1>Manage Companies</h1>
        {!creating && (
          <button type="button" className="primary" onClick={() => setCreating(true)}>
            + Create Company
          </button>
        )}
      </div>
      <ErrorLine error={error} />

      {creating && (
        <div className="card">
          <CompanyStep
            form={form}
            onChange={setForm}
            owner={null}
            created={null}
            onBack={() => setCreating(false)}
            onSaved={(company) => void created(company)}
            labels={createLabels}
          />
        </div>
      )}

      {accessibleCompanies.length === 0 ? (
        !creating && <p className="muted">No company access assigned.</p>
      ) : (
        <div className="card">
          <table className="data-table">
            <thead>
              <tr>
                <th>Company Name</th>
                <th>GSTIN</th>
                <th>State</th>
                <th>Active FY</th>
                <th>Your Role</th>
                <th>Status</th>
                <th>Actions</th>
              </tr>
            </thead>
            <tbody>
              {accessibleCompanies.map((company) => {
                const isActive = company.id === activeCompany?.id;
                return (
                  <tr key={company.id}>
                    <td>{company.name}</td>
                    <td>{orDash(company.gstin)}</td>
                    <td>{orDash(company.state)}</td>
                    <td>{isActive && year ? activeYearLabel(year) : '—'}</td>
                    <td>{company.role_id}</td>
                    <td>
                      <span className={company.is_active ? 'badge' : 'badge muted'}>{company.is_active ? 'Active' : 'Inactive'}</span>
                    </td>
                    <td className="actions-cell">
                      {isActive ? (
                        <span className="badge">Open</span>
                      ) : (
                        <button type="button" disabled={busy} onClick={() => void perform(() => selectCompany(company.id))}>
                          Switch
                        </button>
                      )}
                      {manages && (
                        <>
                          <button type="button" onClick={() => setAccessFor(company)}>
                            Manage Access
                          </button>
                          <button type="button" disabled={busy} onClick={() => void toggleNegativeStock(company)}>
                            Negative Stock: {company.allow_negative_stock ? 'Allowed' : 'Blocked'}
                          </button>
                        </>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}

      {accessFor && <ManageAccessDialog companyId={accessFor.id} companyName={accessFor.name} onClose={() => setAccessFor(null)} />}
    </div>
  );
}
