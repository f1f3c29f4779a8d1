// The active company's permissions of the logged-in user's role. The shell
// checks only a tab's VIEW; screens check their own actions with `can`.
import { createContext, useCallback, useContext, useMemo, type ReactNode } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import { useAppData } from './AppDataContext';
import { useSession } from './SessionContext';

export interface PermissionsContextValue {
  loading: boolean;
  can: (module: string, action: string) => boolean;
}

const outside: PermissionsContextValue = { loading: true, can: () => false };
const PermissionsContext = createContext<PermissionsContextValue>(outside);

const keyOf = (module: string, action: string) => `${module}:${action}`;

export function PermissionsProvider({ children }: { children: ReactNode }) {
  const { session } = useSession();
  const { activeCompany } = useAppData();
  // The company whose permissions apply: none without a session or company.
  const wanted = (session?.logged_in ?? false) && activeCompany ? activeCompany.id : null;
  // The list fetched, with the company it belongs to. Loading is derived,
  // so no render ever applies another company's list or shows a refusal
  // before the first list has arrived; an answer for a session or company
  // that is no longer current is dropped. A list that cannot be read grants
  // nothing.
  const fetched = useCommand(
    wanted === null
      ? null
      : () =>
          commandApi.getMyCompanyRolePermissions(wanted).then(
            (rows) => ({ companyId: wanted, granted: new Set(rows.map((row) => keyOf(row.module, row.action))) as ReadonlySet<string> }),
            () => ({ companyId: wanted, granted: new Set<string>() as ReadonlySet<string> }),
          ),
    [wanted],
  ).data;

  const granted = wanted !== null && fetched?.companyId === wanted ? fetched.granted : null;
  const loading = wanted !== null && granted === null;
  const can = useCallback((module: string, action: string) => granted?.has(keyOf(module, action)) ?? false, [granted]);
  const value = useMemo(() => ({ loading, can }), [loading, can]);
  return <PermissionsContext.Provider value={value}>{children}</PermissionsContext.Provider>;
}

export function usePermissions(): PermissionsContextValue {
  return useContext(PermissionsContext);
}
