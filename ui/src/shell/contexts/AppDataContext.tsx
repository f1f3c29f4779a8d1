// The companies this user may open, the active company and its financial
// years, shared by the company selector, the shell and every screen.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { Company, FinancialYear, MyCompanyAccess } from '../../api/records';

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
}

const AppDataContext = createContext<AppDataContextValue | null>(null);

// The companies in which the user holds a role, in the order of `companies`;
// a role in a company that is not listed (an inactive one) gives nothing.
export function deriveAccessibleCompanies(companies: readonly Company[], access: readonly MyCompanyAccess[]): AccessibleCompany[] {
  const roles = new Map(access.map((row) => [row.company_id, row.role_id]));
  return companies.filter((c) => roles.has(c.id)).map((c) => ({ ...c, role_id: roles.get(c.id)! }));
}

export function AppDataProvider({ children }: { children: ReactNode }) {
  const [companies, setCompanies] = useState<Company[]>([]);
  const [access, setAccess] = useState<MyCompanyAccess[]>([]);
  const [activeCompany, setActiveCompany] = useState<Company | null>(null);
  const [financialYears, setFinancialYears] = useState<FinancialYear[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const mounted = useRef(true);
  const activeRef = useRef<Company | null>(null);
  const yearsRequest = useRef(0);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const refreshCompanies = useCallback(async () => {
    setError(null);
    try {
      const [list, rows, active] = await Promise.all([
        commandApi.listCompanies(),
        commandApi.listMyCompanyAccess(),
        commandApi.getActiveCompany(),
      ]);
      if (!mounted.current) return;
      setCompanies(list);
      setAccess(rows);
      setActiveCompany(active);
    } catch (e) {
      if (mounted.current) setError(String(e));
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, []);

  // Only the answer to the latest request applies: years that arrive for a
  // company that is no longer active are dropped.
  const refreshFinancialYears = useCallback(async () => {
    const request = ++yearsRequest.current;
    const company = activeRef.current;
    if (!company) {
      setFinancialYears([]);
      return;
    }
    try {
      const years = await commandApi.listFinancialYears(company.id);
      if (mounted.current && request === yearsRequest.current) setFinancialYears(years);
    } catch (e) {
      if (mounted.current && request === yearsRequest.current) setError(String(e));
    }
  }, []);

  const selectCompany = useCallback(async (companyId: string) => {
    setError(null);
    try {
      await commandApi.setActiveCompany(companyId);
      const active = await commandApi.getActiveCompany();
      if (mounted.current) setActiveCompany(active);
    } catch (e) {
      if (mounted.current) setError(String(e));
    }
  }, []);

  useEffect(() => {
    void refreshCompanies();
  }, [refreshCompanies]);

  // Every replacement of the active company reloads its years, also when the
  // new record names the same company.
  useEffect(() => {
    activeRef.current = activeCompany;
    void refreshFinancialYears();
  }, [activeCompany, refreshFinancialYears]);

  const accessibleCompanies = useMemo(() => deriveAccessibleCompanies(companies, access), [companies, access]);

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
    }),
    [companies, accessibleCompanies, activeCompany, financialYears, loading, error, refreshCompanies, refreshFinancialYears, selectCompany],
  );
  return <AppDataContext.Provider value={value}>{children}</AppDataContext.Provider>;
}

export function useAppData(): AppDataContextValue {
  const value = useContext(AppDataContext);
  if (!value) throw new Error('useAppData must be used within AppDataProvider');
  return value;
}
