// A stand-in for the command client in component tests: every method records
// its call and answers from `handlers`, or is refused with `unhandled(name)`.
//
// Handlers are typed against the generated client, so a misspelled command or
// a handler taking or answering the wrong shape does not compile. A handler
// may answer directly or with a promise, and may throw to refuse. An answered
// record may leave out fields the screen under test does not read, but every
// field it names must exist with its type.
import type { CommandApi } from '../api/commandApi.gen';
import type { Company, FinancialYear, SessionInfo, SetupState } from '../api/records';

export type CommandName = keyof CommandApi;
type Loose<T> = T extends readonly (infer E)[] ? Loose<E>[] : T extends object ? { [K in keyof T]?: T[K] } : T;
type Answer<N extends CommandName> = Loose<Awaited<ReturnType<CommandApi[N]>>>;
export type Handler<N extends CommandName> = (...args: Parameters<CommandApi[N]>) => Answer<N> | Promise<Answer<N>>;
export type Handlers = { [N in CommandName]?: Handler<N> };

// The refusal of a call that no handler answers. No real command answers so,
// so a test that forgot a handler cannot pass for a real refusal.
export function unhandled(name: CommandName): string {
  return `The fake core has no handler for ${name}.`;
}

export const calls: Array<[CommandName, unknown[]]> = [];
export const handlers: Handlers = {};

export const fakeApi = new Proxy({} as CommandApi, {
  get: (_, name: string) =>
    (...args: unknown[]) => {
      calls.push([name as CommandName, args]);
      const handler = handlers[name as CommandName] as ((...a: unknown[]) => unknown) | undefined;
      if (!handler) return Promise.reject(unhandled(name as CommandName));
      try {
        return Promise.resolve(handler(...args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
});

export function resetCore(): void {
  calls.length = 0;
  for (const name of Object.keys(handlers) as CommandName[]) delete handlers[name];
}

export function callsOf(name: CommandName): unknown[][] {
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
  handlers.setActiveCompany = (id) => {
    active = id === 'c1' ? acme : null;
    return null;
  };
  handlers.listFinancialYears = () => [year('c1', '2024-04-01', '2025-03-31')];
  handlers.getDataStorageInfo = () => ({ company_db_path: '/data/companies/c1.db' });
  handlers.getDataDir = () => '/data';
  const modules = [
    'DASHBOARD', 'SALES', 'PURCHASE', 'CREDIT_NOTE', 'DEBIT_NOTE', 'RECEIPT', 'PAYMENT', 'CONTRA', 'JOURNAL', 'PARTIES', 'ITEMS', 'COMPANY_SETTINGS',
    'DAY_BOOK', 'TRIAL_BALANCE', 'PROFIT_LOSS', 'BALANCE_SHEET', 'RECEIVABLES', 'PAYABLES', 'PARTY_LEDGER', 'SALES_REGISTER', 'PURCHASE_REGISTER',
    'GST_REPORTS', 'HSN', 'GSTR1', 'GSTR3B',
  ].filter((m) => !options.without?.includes(m));
  handlers.getMyCompanyRolePermissions = () => modules.flatMap((module) => ['VIEW', 'CREATE'].map((action) => ({ module, action })));
}

// A voucher list's paged command over the rows given, as the core reads it:
// the filter's status, and its search within the voucher number or the
// party's name; `pageSize` rows a page, the cursor being where the next starts.
export function pagedVouchers<R extends { voucher_number: string; status: string }>(rows: readonly R[], party: (row: R) => string = () => '') {
  return (...args: unknown[]) => {
    const filter = args.at(-2) as { search?: string | null; status?: string | null };
    const page = args.at(-1) as { cursor?: string | null; limit?: number | null };
    const search = (filter.search ?? '').toLowerCase();
    const matching = rows.filter(
      (r) => (!filter.status || r.status === filter.status) && (r.voucher_number.toLowerCase().includes(search) || party(r).toLowerCase().includes(search)),
    );
    const from = page.cursor ? Number(page.cursor) : 0;
    const to = from + (page.limit ?? 50);
    return { rows: matching.slice(from, to) as never[], next_cursor: matching.length > to ? String(to) : null };
  };
}

// A master's look-up by ids (ledgers, items) over the rows given: the rows of
// the ids asked, in the rows' order.
export function mastersByIds<R extends { id: string }>(rows: readonly R[]) {
  return (_companyId: string, ids: string[]) => rows.filter((row) => ids.includes(row.id)) as never[];
}

// A master list's paged command (ledgers, parties, items) over the rows given,
// as the core reads it: by name, the filter's search within the name, and its
// status, group, party type, kind of party and item type; the cursor being
// where the next page starts. The rows need hold only the fields the screen
// under test reads, so they answer as any master's.
export function pagedMasters<R extends { id: string; name: string }>(rows: readonly R[]) {
  const sorted = [...rows].sort((a, b) => a.name.localeCompare(b.name));
  return (...args: unknown[]) => {
    const filter = args.at(-2) as Record<string, string | null | undefined>;
    const page = args.at(-1) as { cursor?: string | null; limit?: number | null };
    const search = (filter.search ?? '').toLowerCase();
    const kinds = filter.kind === 'CUSTOMERS' ? ['CUSTOMER', 'BOTH'] : filter.kind === 'SUPPLIERS' ? ['SUPPLIER', 'BOTH'] : null;
    const matching = sorted.filter((row) => {
      const r = row as unknown as Record<string, unknown>;
      const is = (key: string) => !filter[key] || r[key] === filter[key];
      return (
        r.name!.toString().toLowerCase().includes(search) &&
        is('status') &&
        is('group_id') &&
        is('party_type') &&
        is('item_type') &&
        (!kinds || kinds.includes(String(r.party_type)))
      );
    });
    const from = page.cursor ? Number(page.cursor) : 0;
    const to = from + (page.limit ?? 50);
    return { rows: matching.slice(from, to) as never[], next_cursor: matching.length > to ? String(to) : null };
  };
}
