// Where the Sales Invoice and the simple-voucher screens list and post.
//
// On a standalone installation, and on the workstation that hosts the team
// server, every operation is the core's own command. On a team client the
// books are the team server's: the screens list its masters and vouchers and
// post to it over HTTP, from the page itself, with a device session token
// and, for posts, the screen's request key. A post that fails
// for an unclear reason (the network, a refusal) asks the server whether a
// post under that key reached the books before it gives up, so a reply lost
// after the server saved is recovered rather than posted twice; the screen
// keeps its key after any failure, so the user's next save is a safe retry.
//
// A session is opened only for a user of the server, proven by password in
// the sign-in dialog (the screen shows it); the password lives only there and
// in the one request that opens the session. One data source opens one
// session at a time: requests that need one while it opens wait for it. The
// token is kept in session storage, so the screens of one run share it.
//
// Failures reject with their text, as the core's commands do.
import { commandApi } from '../../api/commandApi.gen';
import type {
  Item,
  ItemFilter,
  Ledger,
  LedgerFilter,
  NewSalesInvoiceInput,
  NewSimpleVoucherInput,
  SalesInvoiceResult,
  TeamConfig,
  Voucher,
} from '../../api/records';

export type SalesListRow = Awaited<ReturnType<typeof commandApi.listSalesInvoices>>[number];
export type SimpleListRow = Awaited<ReturnType<typeof commandApi.listSimpleVouchers>>[number];
export type OpenBillRow = Awaited<ReturnType<typeof commandApi.getOutstandingBillsForParty>>[number];

// What the server's status query answers for a post it holds under a key,
// marked as found after the post's own reply was lost. It carries no totals.
export interface RecoveredWrite {
  status: string;
  voucher_id: string;
  voucher_number: string;
  version: number;
  recovered_after_unknown: true;
}

export interface VoucherDataSource {
  readonly mode: string;
  listLedgers(companyId: string, filter: LedgerFilter): Promise<Ledger[]>;
  listItems(companyId: string, filter: ItemFilter): Promise<Item[]>;
  listSales(companyId: string): Promise<SalesListRow[]>;
  listSimple(companyId: string, voucherType: string): Promise<SimpleListRow[]>;
  outstandingBills(companyId: string, partyLedgerId: string): Promise<OpenBillRow[]>;
  postSales(
    companyId: string,
    input: NewSalesInvoiceInput,
    requestKey: string,
    voucherNumberOverride: string | null,
  ): Promise<SalesInvoiceResult | RecoveredWrite>;
  postReceipt(companyId: string, input: NewSimpleVoucherInput, requestKey: string): Promise<Voucher | RecoveredWrite>;
}

export const recoveredTotalsText = 'Totals recovered after connection was interrupted — reopen the voucher to view amounts.';
export const teamOnlyReceiptsText = 'Payment, Contra and Journal vouchers can be posted only on the team server workstation.';
const unknownOutcomeText = 'UNKNOWN: Save outcome is not yet known. Retry uses the same request key. ';

export function isRecovered(result: object): result is RecoveredWrite {
  return (result as Partial<RecoveredWrite>).recovered_after_unknown === true;
}

export const localVoucherDataSource: VoucherDataSource = {
  mode: 'LOCAL',
  listLedgers: (companyId, filter) => commandApi.listLedgers(companyId, filter),
  listItems: (companyId, filter) => commandApi.listItems(companyId, filter),
  listSales: (companyId) => commandApi.listSalesInvoices(companyId),
  listSimple: (companyId, voucherType) => commandApi.listSimpleVouchers(companyId, voucherType),
  outstandingBills: (companyId, partyLedgerId) => commandApi.getOutstandingBillsForParty(companyId, partyLedgerId),
  postSales: (companyId, input, _requestKey, override) => commandApi.createSalesInvoice(companyId, input, override),
  postReceipt: (companyId, input) => commandApi.createSimpleVoucher(companyId, input),
};

// The local source as a screen's hooks take one: found when asked.
export const localSource = (): Promise<VoucherDataSource> => Promise.resolve(localVoucherDataSource);

export interface TeamCredentials {
  username: string;
  password: string;
}

// Asks the user for a server user's credentials and tries them with
// `attempt` until one succeeds (resolves) or the user cancels (rejects with
// "AUTH_REQUIRED"). A refused attempt rejects with the server's text, which
// the dialog shows while it stays open.
export type TeamSignIn = (attempt: (credentials: TeamCredentials) => Promise<void>) => Promise<void>;

export interface TeamDataSourceOptions {
  signIn: TeamSignIn;
  fetch?: typeof fetch;
  storage?: Pick<Storage, 'getItem' | 'setItem'>;
}

export function teamSessionKey(companyId: string, serverAddress: string | null | undefined): string {
  return `team.session.${companyId}.${serverAddress ?? ''}`;
}

function textOf(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

export class TeamVoucherDataSource implements VoucherDataSource {
  readonly mode = 'TEAM';
  private token: string;
  private opening: Promise<void> | null = null;
  private readonly fetchFn: typeof fetch;
  private readonly storage: Pick<Storage, 'getItem' | 'setItem'>;
  private readonly storageKey: string;

  constructor(
    private readonly config: TeamConfig,
    private readonly companyId: string,
    private readonly options: TeamDataSourceOptions,
  ) {
    this.fetchFn = options.fetch ?? ((input, init) => fetch(input, init));
    this.storage = options.storage ?? sessionStorage;
    this.storageKey = teamSessionKey(companyId, config.server_address);
    this.token = this.storage.getItem(this.storageKey) ?? '';
  }

  listLedgers(_companyId: string, filter: LedgerFilter) {
    return this.post('/ledgers', { filter }) as Promise<Ledger[]>;
  }
  listItems(_companyId: string, filter: ItemFilter) {
    return this.post('/items', { filter }) as Promise<Item[]>;
  }
  listSales(_companyId: string) {
    return this.post('/sales-list', {}) as Promise<SalesListRow[]>;
  }
  listSimple(_companyId: string, voucherType: string) {
    return this.post('/simple-list', { voucher_type: voucherType }) as Promise<SimpleListRow[]>;
  }
  outstandingBills(_companyId: string, partyLedgerId: string) {
    return this.post('/outstanding-bills', { party_ledger_id: partyLedgerId }) as Promise<OpenBillRow[]>;
  }
  // The server numbers the invoice: a typed number is not sent.
  postSales(_companyId: string, input: NewSalesInvoiceInput, requestKey: string, _voucherNumberOverride?: string | null) {
    return this.postWrite('/sales', input, requestKey) as Promise<SalesInvoiceResult | RecoveredWrite>;
  }
  postReceipt(_companyId: string, input: NewSimpleVoucherInput, requestKey: string) {
    return this.postWrite('/receipt', input, requestKey) as Promise<Voucher | RecoveredWrite>;
  }

  // Every trailing "/" of the address goes, as in the connection test.
  private endpoint(path: string): string {
    return (this.config.server_address ?? '').replace(/\/+$/, '') + path;
  }

  private send(path: string, body: Record<string, unknown>): Promise<Response> {
    return this.fetchFn(this.endpoint(path), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
  }

  // A session, opened once however many requests ask together. `stale` is
  // the token the server refused: when another request has already replaced
  // it, that new session serves.
  private ensureSession(stale?: string): Promise<void> {
    if (this.opening) return this.opening;
    if (stale !== undefined && this.token !== '' && this.token !== stale) return Promise.resolve();
    this.token = '';
    this.opening = this.establishSession().finally(() => {
      this.opening = null;
    });
    return this.opening;
  }

  private async establishSession(): Promise<void> {
    await commandApi.testTeamConnection(this.config.server_address ?? '', this.companyId);
    const appVersion = (await commandApi.getAppInfo()).version;
    await this.options.signIn(async ({ username, password }) => {
      const res = await this.send('/session', {
        company_id: this.companyId,
        device_id: this.config.device_id,
        device_name: this.config.server_name === '' ? 'Accounting PC' : this.config.server_name,
        app_version: appVersion,
        username,
        password,
      });
      const reply = (await res.json().catch(() => null)) as { token?: string; error?: string } | null;
      if (res.status < 200 || res.status > 299) throw reply?.error ?? 'AUTH_REQUIRED';
      this.token = reply?.token ?? '';
      this.storage.setItem(this.storageKey, this.token);
    });
  }

  private async post(path: string, members: Record<string, unknown>, retry = true): Promise<unknown> {
    if (this.token === '') await this.ensureSession();
    const used = this.token;
    const body: Record<string, unknown> = { ...members };
    delete body.company_id;
    delete body.token;
    body.company_id = this.companyId;
    body.token = used;
    const res = await this.send(path, body);
    if (res.status === 401 && retry) {
      await this.ensureSession(used);
      return this.post(path, members, false);
    }
    if (res.status < 200 || res.status > 299) {
      const reply = (await res.json().catch(() => null)) as { error?: string } | null;
      throw reply?.error ?? 'Team server request failed';
    }
    return res.json();
  }

  private async postWrite(path: string, input: unknown, requestKey: string): Promise<unknown> {
    try {
      return await this.post(path, { input, idempotency_key: requestKey });
    } catch (failure) {
      const first = textOf(failure);
      if (first.includes('AUTH_REQUIRED') || first.includes('WRONG_COMPANY')) throw first;
      const found = (await this.post('/request-status', { idempotency_key: requestKey }).catch(() => null)) as Omit<
        RecoveredWrite,
        'recovered_after_unknown'
      > | null;
      if (found) return { ...found, recovered_after_unknown: true };
      throw unknownOutcomeText + first;
    }
  }
}

// Why a team client cannot work on a company other than the one it joined:
// the team server serves that one company, and a client keeps no books of its
// own (its local postings are refused). Said in words on the screens.
export const otherCompanyOnTeamClientText =
  'This workstation is a Team Mode client, and its team server keeps the books of another company. ' +
  'A Team Mode client keeps no books of its own, so this company cannot be worked on here. ' +
  'Open the company the team server serves, or set Team Mode to Local in Settings › Application to work on this company on this workstation.';

// A company the team client cannot reach: every operation is refused with the reason.
export class UnreachableCompanySource implements VoucherDataSource {
  readonly mode = 'TEAM';
  constructor(readonly reason: string) {}
  private refuse<T>(): Promise<T> {
    return Promise.reject(this.reason);
  }
  listLedgers() {
    return this.refuse<Ledger[]>();
  }
  listItems() {
    return this.refuse<Item[]>();
  }
  listSales() {
    return this.refuse<SalesListRow[]>();
  }
  listSimple() {
    return this.refuse<SimpleListRow[]>();
  }
  outstandingBills() {
    return this.refuse<OpenBillRow[]>();
  }
  postSales() {
    return this.refuse<SalesInvoiceResult>();
  }
  postReceipt() {
    return this.refuse<Voucher>();
  }
}

// The data source of the team configuration. The books are local in mode
// "LOCAL" and on the workstation that hosts the team server, whose own
// database is the one the server serves (its desk posts to it directly, as
// any local installation does, whichever company is open). A team client
// reaches the team server for the company it joined; another company it
// cannot work on, and says why.
export async function createVoucherDataSource(companyId: string, options: TeamDataSourceOptions): Promise<VoucherDataSource> {
  const config = await commandApi.getTeamConfig();
  if (config.mode === 'LOCAL' || config.server_enabled) return localVoucherDataSource;
  if (config.company_id && config.company_id !== companyId) return new UnreachableCompanySource(otherCompanyOnTeamClientText);
  return new TeamVoucherDataSource(config, companyId, options);
}

// Whether the source is a team client's, whose local books are not the
// server's.
export function isTeamClient(source: VoucherDataSource): boolean {
  return source.mode === 'TEAM';
}

// Why the source cannot serve its company at all, or null.
export function unreachableReason(source: VoucherDataSource): string | null {
  return source instanceof UnreachableCompanySource ? source.reason : null;
}

// The source of one simple-voucher type. The team server takes only
// receipts: a team client refuses to post Payment, Contra and Journal
// vouchers before anything is sent.
export function simpleVoucherSource(source: VoucherDataSource, voucherType: string): VoucherDataSource {
  if (!(source instanceof TeamVoucherDataSource) || voucherType === 'RECEIPT') return source;
  return {
    mode: source.mode,
    listLedgers: (c, f) => source.listLedgers(c, f),
    listItems: (c, f) => source.listItems(c, f),
    listSales: (c) => source.listSales(c),
    listSimple: (c, t) => source.listSimple(c, t),
    outstandingBills: (c, p) => source.outstandingBills(c, p),
    postSales: (c, i, k, o) => source.postSales(c, i, k, o),
    postReceipt: () => Promise.reject(teamOnlyReceiptsText),
  };
}
