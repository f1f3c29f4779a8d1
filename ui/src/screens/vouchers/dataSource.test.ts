// The team data source against a fake fetch: the bodies it sends, where its
// token lives, its one new session after a 401, its one status query after an
// unclear failed post, and one sign-in for requests that start together.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { TeamConfig } from '../../api/records';
import { callsOf, deferred, handlers, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));

const {
  TeamVoucherDataSource,
  createVoucherDataSource,
  localVoucherDataSource,
  otherCompanyOnTeamClientText,
  simpleVoucherSource,
  teamOnlyReceiptsText,
  teamSessionKey,
  unreachableReason,
} = await import('./dataSource');

const company = 'c1';
const config: TeamConfig = {
  mode: 'TEAM',
  server_enabled: false,
  port: 8787,
  company_id: company,
  server_name: 'Counter 2',
  server_address: 'http://127.0.0.1:8787/',
  device_id: 'dev-1',
};

interface Sent {
  url: string;
  body: Record<string, unknown>;
}

// Answers each request from the script in turn: [status, body] or a thrown failure.
function fakeFetch(script: Array<[number, unknown] | Error>) {
  const sent: Sent[] = [];
  const fn = vi.fn(async (url: string | URL | Request, init?: RequestInit) => {
    sent.push({ url: String(url), body: JSON.parse(String(init?.body)) });
    const next = script.shift();
    if (!next) throw new Error('unscripted request');
    if (next instanceof Error) throw next;
    const [status, body] = next;
    return new Response(JSON.stringify(body), { status });
  });
  return { fn: fn as unknown as typeof fetch, sent, paths: () => sent.map((s) => new URL(s.url).pathname) };
}

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return { getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => void items.set(k, v), items };
}

const signedIn = { username: 'asha', password: 'Secret123' };
const grant = { token: 'tok-new' };

function source(script: Array<[number, unknown] | Error>, options: { stored?: string; cfg?: Partial<TeamConfig> } = {}) {
  const fetch = fakeFetch(script);
  const cfg = { ...config, ...options.cfg };
  const storage = memoryStorage(options.stored ? { [teamSessionKey(company, cfg.server_address)]: options.stored } : {});
  const signIn = vi.fn(async (attempt: (c: typeof signedIn) => Promise<void>) => attempt(signedIn));
  const ds = new TeamVoucherDataSource(cfg, company, { signIn, fetch: fetch.fn, storage });
  return { ds, fetch, storage, signIn };
}

beforeEach(() => {
  resetCore();
  handlers.testTeamConnection = () => ({ company_id: company, company_name: 'Acme' });
  handlers.getAppInfo = () => ({ product_name: 'KORVA ERP', version: '0.1.13', master_schema_version: 1 });
});

describe('TeamVoucherDataSource', () => {
  it('sends each body with its own members first and company_id and token last', async () => {
    const { ds, fetch } = source([
      [200, grant],
      [200, []],
      [200, { voucher_number: 'S/1', taxable_paise: 100 }],
    ]);
    await ds.listLedgers('ignored', { party_type: 'CUSTOMER' });
    await ds.postSales('ignored', { company_id: 'x', token: 'y' } as never, 'key-1', 'typed-7');
    expect(fetch.sent.map((s) => [s.url, Object.keys(s.body)])).toEqual([
      ['http://127.0.0.1:8787/session', ['company_id', 'device_id', 'device_name', 'app_version', 'username', 'password']],
      ['http://127.0.0.1:8787/ledgers', ['filter', 'company_id', 'token']],
      ['http://127.0.0.1:8787/sales', ['input', 'idempotency_key', 'company_id', 'token']],
    ]);
    expect(fetch.sent[0].body).toEqual({ company_id: company, device_id: 'dev-1', device_name: 'Counter 2', app_version: '0.1.13', ...signedIn });
    // The typed number is not sent; the input's own members stay inside it.
    expect(fetch.sent[2].body).toEqual({ input: { company_id: 'x', token: 'y' }, idempotency_key: 'key-1', company_id: company, token: 'tok-new' });
    expect(callsOf('testTeamConnection')).toEqual([['http://127.0.0.1:8787/', company]]);
  });

  it.each([
    ['one', 'http://127.0.0.1:8787/'],
    ['three', 'http://127.0.0.1:8787///'],
    ['no', 'http://127.0.0.1:8787'],
  ])('drops every trailing slash of the address (%s)', async (_, address) => {
    const { ds, fetch } = source([[200, []]], { stored: 'tok', cfg: { server_address: address } });
    await ds.listSales(company);
    expect(fetch.sent[0].url).toBe('http://127.0.0.1:8787/sales-list');
  });

  it('keeps the token in session storage under the company and address, and a later source uses it', async () => {
    const first = source([
      [200, grant],
      [200, []],
    ]);
    await first.ds.listSales(company);
    expect([...first.storage.items]).toEqual([['team.session.c1.http://127.0.0.1:8787/', 'tok-new']]);

    const later = source([[200, []]], { stored: 'tok-new' });
    await later.ds.listSimple(company, 'RECEIPT');
    expect(later.fetch.sent).toEqual([{ url: 'http://127.0.0.1:8787/simple-list', body: { voucher_type: 'RECEIPT', company_id: company, token: 'tok-new' } }]);
    expect(later.signIn).not.toHaveBeenCalled();
  });

  it('answers a 401 with one new session and the request once more; a second 401 is final', async () => {
    const once = source(
      [
        [401, { error: 'AUTH_REQUIRED' }],
        [200, grant],
        [200, [{ id: 'l1' }]],
      ],
      { stored: 'revoked' },
    );
    await expect(once.ds.listItems(company, {})).resolves.toEqual([{ id: 'l1' }]);
    expect(once.fetch.paths()).toEqual(['/items', '/session', '/items']);
    expect(once.fetch.sent[2].body.token).toBe('tok-new');

    const twice = source(
      [
        [401, { error: 'AUTH_REQUIRED' }],
        [200, grant],
        [401, { error: 'AUTH_REQUIRED' }],
      ],
      { stored: 'revoked' },
    );
    await expect(twice.ds.outstandingBills(company, 'p1')).rejects.toBe('AUTH_REQUIRED');
    expect(twice.fetch.paths()).toEqual(['/outstanding-bills', '/session', '/outstanding-bills']);
  });

  it('opens one session for requests that start together, with one sign-in', async () => {
    const { ds, fetch, signIn } = source([
      [200, grant],
      [200, []],
      [200, []],
      [200, []],
    ]);
    await Promise.all([ds.listLedgers(company, {}), ds.listItems(company, {}), ds.listSales(company)]);
    expect(signIn).toHaveBeenCalledTimes(1);
    expect(fetch.paths().filter((p) => p === '/session')).toHaveLength(1);
    expect(fetch.sent.slice(1).map((s) => s.body.token)).toEqual(['tok-new', 'tok-new', 'tok-new']);
  });

  it('keeps the sign-in open over a refusal and ends the request with AUTH_REQUIRED when cancelled', async () => {
    const fetch = fakeFetch([
      [400, { error: 'Invalid username or password' }],
      [200, grant],
      [200, []],
    ]);
    const refusals: unknown[] = [];
    const signIn = async (attempt: (c: typeof signedIn) => Promise<void>) => {
      await attempt({ username: 'asha', password: 'wrong' }).catch((e) => refusals.push(e));
      await attempt(signedIn);
    };
    const ds = new TeamVoucherDataSource(config, company, { signIn, fetch: fetch.fn, storage: memoryStorage() });
    await ds.listSales(company);
    expect(refusals).toEqual(['Invalid username or password']);

    const cancelled = new TeamVoucherDataSource(config, company, { signIn: () => Promise.reject('AUTH_REQUIRED'), fetch: fakeFetch([]).fn, storage: memoryStorage() });
    await expect(cancelled.listSales(company)).rejects.toBe('AUTH_REQUIRED');
  });

  it('ends a session opening with the connection test refusal, before anything is sent', async () => {
    handlers.testTeamConnection = () => {
      throw 'WRONG_COMPANY';
    };
    const { ds, fetch, signIn } = source([]);
    await expect(ds.listLedgers(company, {})).rejects.toBe('WRONG_COMPANY');
    expect([fetch.sent, signIn.mock.calls]).toEqual([[], []]);
  });

  const unknown = 'UNKNOWN: Save outcome is not yet known. Retry uses the same request key. ';
  it.each([
    ['a refusal, found by the status query', [400, { error: 'Invalid receipt request' }], [200, { status: 'SAVED', voucher_id: 'v1', voucher_number: 'R/7', version: 1 }], { recovered: 'R/7' }],
    ['a lost reply, found by the status query', new TypeError('Failed to fetch'), [200, { status: 'SAVED', voucher_id: 'v1', voucher_number: 'R/7', version: 1 }], { recovered: 'R/7' }],
    ['a refusal the status query does not know', [400, { error: 'Invalid receipt request' }], [200, null], { error: unknown + 'Invalid receipt request' }],
    ['a lost reply and a failed status query', new TypeError('Failed to fetch'), new TypeError('Failed to fetch'), { error: unknown + 'Failed to fetch' }],
    ['an error reply without its text', [500, {}], [200, null], { error: unknown + 'Team server request failed' }],
    ['the server serving another company', [400, { error: 'WRONG_COMPANY or invalid voucher type' }], null, { error: 'WRONG_COMPANY or invalid voucher type' }],
  ] as const)('settles a failed post: %s', async (_, postReply, statusReply, expected) => {
    const script = [postReply, ...(statusReply ? [statusReply] : [])] as Array<[number, unknown] | Error>;
    const { ds, fetch } = source(script, { stored: 'tok' });
    const outcome = ds.postReceipt(company, { voucher_type: 'RECEIPT' } as never, 'key-9');
    if ('recovered' in expected) {
      await expect(outcome).resolves.toEqual({ status: 'SAVED', voucher_id: 'v1', voucher_number: expected.recovered, version: 1, recovered_after_unknown: true });
    } else {
      await expect(outcome).rejects.toBe(expected.error);
    }
    expect(fetch.paths()).toEqual(statusReply ? ['/receipt', '/request-status'] : ['/receipt']);
    if (statusReply) expect(fetch.sent[1].body).toEqual({ idempotency_key: 'key-9', company_id: company, token: 'tok' });
  });

  it('passes AUTH_REQUIRED on without a status query', async () => {
    const { ds, fetch } = source(
      [
        [401, { error: 'AUTH_REQUIRED' }],
        [200, grant],
        [401, { error: 'AUTH_REQUIRED' }],
      ],
      { stored: 'tok' },
    );
    await expect(ds.postSales(company, {} as never, 'k', null)).rejects.toBe('AUTH_REQUIRED');
    expect(fetch.paths()).toEqual(['/sales', '/session', '/sales']);
  });
});

describe('createVoucherDataSource', () => {
  it('gives the local commands in mode LOCAL, without any request', async () => {
    handlers.getTeamConfig = () => ({ ...config, mode: 'LOCAL' });
    handlers.listLedgers = () => [];
    const fetchSpy = vi.spyOn(globalThis, 'fetch');
    const ds = await createVoucherDataSource(company, { signIn: async () => undefined });
    expect(ds).toBe(localVoucherDataSource);
    await ds.listLedgers(company, {});
    expect(fetchSpy).not.toHaveBeenCalled();
    fetchSpy.mockRestore();
  });

  it('passes a failure of the team settings on', async () => {
    const pending = deferred<never>();
    handlers.getTeamConfig = () => pending.promise;
    const made = createVoucherDataSource(company, { signIn: async () => undefined });
    pending.reject('Authentication required.');
    await expect(made).rejects.toBe('Authentication required.');
  });

  it('refuses Payment, Contra and Journal on a client before any request', async () => {
    const client = source([]);
    await expect(simpleVoucherSource(client.ds, 'PAYMENT').postReceipt(company, {} as never, 'k')).rejects.toBe(teamOnlyReceiptsText);
    expect(client.fetch.sent).toEqual([]);
    expect(simpleVoucherSource(client.ds, 'RECEIPT')).toBe(client.ds);
  });

  // The workstation that hosts the team server used to reach its own books
  // through the server, asking its own desk to sign in to it: it posts to
  // them locally, whichever company is open.
  it.each<[string, Partial<TeamConfig>, string, 'local' | 'team' | 'unreachable']>([
    ['the hosting workstation, the served company', { server_enabled: true }, company, 'local'],
    ['the hosting workstation, another company', { server_enabled: true }, 'c2', 'local'],
    ['a client, the company it joined', {}, company, 'team'],
    ['a client that joined no company yet', { company_id: null }, 'c2', 'team'],
    ['a client, another company', {}, 'c2', 'unreachable'],
  ])('%s', async (_, over, opened, expected) => {
    handlers.getTeamConfig = () => ({ ...config, ...over });
    const ds = await createVoucherDataSource(opened, { signIn: async () => undefined });
    const kind = ds === localVoucherDataSource ? 'local' : unreachableReason(ds) !== null ? 'unreachable' : 'team';
    expect(kind).toBe(expected);
    if (expected === 'unreachable') await expect(ds.listLedgers(opened, {})).rejects.toBe(otherCompanyOnTeamClientText);
  });
});
