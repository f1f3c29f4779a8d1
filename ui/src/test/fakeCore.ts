// A stand-in for the command client in component tests: every method records
// its call and answers from `handlers`, or is refused as an unbuilt command.
import type { Company, FinancialYear, SessionInfo, SetupState } from '../api/records';

type Handler = (...args: never[]) => unknown;

export const calls: Array<[string, unknown[]]> = [];
export const handlers: Record<string, Handler> = {};

export const fakeApi = new Proxy(
  {},
  {
    get: (_, name: string) =>
      (...args: unknown[]) => {
        calls.push([name, args]);
        const handler = handlers[name] as ((...a: unknown[]) => unknown) | undefined;
        if (!handler) return Promise.reject('This feature is not available yet.');
        try {
          return Promise.resolve(handler(...args));
        } catch (error) {
          return Promise.reject(error);
        }
      },
  },
);

export function resetCore(): void {
  calls.length = 0;
  for (const name of Object.keys(handlers)) delete handlers[name];
}

export function callsOf(name: string): unknown[][] {
  return calls.filter(([n]) => n === name).map(([, args]) => args);
}

// A promise whose settlement the test decides.
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

export function company(id: string, name: string, extra: Partial<Company> = {}): Company {
  return {
    id,
    name,
    legal_name: null,
    gstin: null,
    pan: null,
    address: null,
    state: null,
    country: 'India',
    currency: 'INR',
    fy_start_month: 4,
    is_active: true,
    allow_negative_stock: false,
    tds_enabled: false,
    tcs_enabled: false,
    e_invoice_enabled: false,
    e_invoice_min_turnover_paise: null,
    e_way_bill_enabled: false,
    e_way_bill_min_value_paise: null,
    phone: null,
    email: null,
    pincode: null,
    business_type: null,
    books_beginning_date: null,
    website: null,
    logo_asset: null,
    signature_asset: null,
    default_bank_ledger_id: null,
    created_at: '2024-04-01T00:00:00Z',
    updated_at: '2024-04-01T00:00:00Z',
    last_opened_at: null,
    ...extra,
  };
}

export function year(companyId: string, start: string, end: string, isCurrent = true): FinancialYear {
  return { id: `fy-${start}`, company_id: companyId, start_date: start, end_date: end, is_current: isCurrent, is_closed: false, created_at: start };
}

export function session(setupState: string, extra: Partial<SessionInfo> = {}): SessionInfo {
  const loggedIn = setupState === 'READY';
  return {
    logged_in: loggedIn,
    locked: false,
    user: loggedIn
      ? {
          id: 'u1',
          username: 'owner@example.in',
          display_name: 'Asha Rao',
          role: 'OWNER',
          status: 'ACTIVE',
          email: null,
          phone: null,
          designation: null,
          created_at: null,
          last_login_at: null,
          last_device: null,
        }
      : null,
    // A test may send a state the core does not know, to see the gate cope.
    setup_state: setupState as SetupState,
    ...extra,
  };
}

// An installation with one company that the logged-in Owner may open, and
// every permission a role could hold except those left out.
export function readyInstallation(options: { without?: string[] } = {}): void {
  const acme = company('c1', 'Acme Traders');
  let active: Company | null = acme;
  handlers.getStartupRecovery = () => null;
  handlers.getSessionInfo = () => session('READY');
  handlers.listCompanies = () => [acme];
  handlers.listMyCompanyAccess = () => [{ company_id: 'c1', company_name: 'Acme Traders', role_id: 'OWNER' }];
  handlers.getActiveCompany = () => active;
  handlers.setActiveCompany = ((id: string) => {
    active = id === 'c1' ? acme : null;
    return null;
  }) as Handler;
  handlers.listFinancialYears = () => [year('c1', '2024-04-01', '2025-03-31')];
  handlers.getDataStorageInfo = () => ({ company_db_path: '/data/companies/c1.db' });
  handlers.getDataDir = () => '/data';
  const modules = ['DASHBOARD', 'SALES', 'PURCHASE', 'PARTIES', 'ITEMS', 'COMPANY_SETTINGS'].filter((m) => !options.without?.includes(m));
  handlers.getMyCompanyRolePermissions = () => modules.map((module) => ({ module, action: 'VIEW' }));
}
