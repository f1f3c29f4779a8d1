// The companies this user may open, the active company and its financial
// years, shared by the company selector, the shell and every screen.
import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { Company, FinancialYear, MyCompanyAccess } from '../../api/records';
import { useCommand } from '../../api/useCommand';

const noYears: FinancialYear[] = [];
const nothingListed: [Company[], MyCompanyAccess[], Company | null] = [[], [], null];

export type AccessibleCompany = Company & { role_id: string };

export interface AppDataContextValue {
  companies: Company[];
  accessibleCompanies: AccessibleCompany[];
  activeCompany: Company | null;
  financialYears: FinancialYear[];
  loading: boolean;
  error: string | null;
  refreshCompanies: () => Promise<void>;
  refreshFinancialYears: () => Promise<void>;
  // Never rejects: a failure shows only through `error`.
  selectCompany: (companyId: string) => Promise<void>;
  // Counts the saves, starts and stops of Team Mode: the top bar reads the
  // connection again on each.
  teamModeVersion: number;
  teamModeChanged: () => void;
}

const AppDataContext = createContext<AppDataContextValue | null>(null);

// The companies in which the user holds a role, in the order of `companies`;
// a role in a company that is not listed (an inactive one) gives nothing.
export function deriveAccessibleCompanies(companies: readonly Company[], access: readonly MyCompanyAccess[]): AccessibleCompany[] {
  const roles = new Map(access.map((row) => [row.company_id, row.role_id]));
  return companies.filter((c) => roles.has(c.id)).map((c) => ({ ...c, role_id: roles.get(c.id)! }));
}

export function AppDataProvider({ children }: { children: ReactNode }) {
  // The three calls, the years and a company choice share one error line:
  // the latest failure shows, and a refresh or a choice starts it afresh.
  const [error, setError] = useState<string | null>(null);

  // All three answers apply together or not at all.
  const listed = useCommand(
    () => Promise.all([commandApi.listCompanies(), commandApi.listMyCompanyAccess(), commandApi.getActiveCompany()]),
    [],
    { onError: setError },
  );
  const [companies, access, listedActive] = listed.data ?? nothingListed;
  // True until the first answer has settled; a later refresh keeps what is shown.
  const loading = listed.data === undefined && listed.error === null;

  // A company chosen here holds until the next listing arrives, which then
  // says which company is active: whichever answered last applies.
  const shownListing = useRef(listed.data);
  shownListing.current = listed.data;
  const [chosen, setChosen] = useState<{ company: Company | null; over: typeof listed.data } | null>(null);
  const activeCompany = chosen !== null && chosen.over === listed.data ? chosen.company : listedActive;

  // Every replacement of the active company reloads its years, also when the
  // new record names the same company; years that arrive for a company that
  // is no longer active are dropped.
  const years = useCommand(activeCompany ? () => commandApi.listFinancialYears(activeCompany.id) : null, [activeCompany], {
    onError: setError,
  });
  const financialYears = years.data ?? noYears;

  const reloadCompanies = listed.reload;
  const refreshCompanies = useCallback(async () => {
    setError(null);
    await reloadCompanies();
  }, [reloadCompanies]);
  const refreshFinancialYears = years.reload;

  const selectCompany = useCallback(async (companyId: string) => {
    setError(null);
    try {
      await commandApi.setActiveCompany(companyId);
      const active = await commandApi.getActiveCompany();
      setChosen({ company: active, over: shownListing.current });
    } catch (e) {
      setError(String(e));
    }
  }, []);

  const accessibleCompanies = useMemo(() => deriveAccessibleCompanies(companies, access), [companies, access]);

  const [teamModeVersion, setTeamModeVersion] = useState(0);
  const teamModeChanged = useCallback(() => setTeamModeVersion((n) => n + 1), []);

  const value = useMemo(
    () => ({
      companies,
      accessibleCompanies,
      activeCompany,
      financialYears,
      loading,
      error,
      refreshCompanies,
      refreshFinancialYears,
      selectCompany,
      teamModeVersion,
      teamModeChanged,
    }),
    [companies, accessibleCompanies, activeCompany, financialYears, loading, error, refreshCompanies, refreshFinancialYears, selectCompany, teamModeVersion, teamModeChanged],
  );
  return <AppDataContext.Provider value={value}>{children}</AppDataContext.Provider>;
}

export function useAppData(): AppDataContextValue {
  const value = useContext(AppDataContext);
  if (!value) throw new Error('useAppData must be used within AppDataProvider');
  return value;
}

// For pieces of the form kit that also stand outside a company (the
// first-run wizard): the data when there is any.
export function useAppDataIfAny(): AppDataContextValue | null {
  return useContext(AppDataContext);
}
