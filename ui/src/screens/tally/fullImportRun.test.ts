import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { callsOf, deferred, handlers, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
// One channel at a time: the test speaks for the core on it.
const channel = { onMessage: null as ((payload: unknown) => void) | null, closed: false };
vi.mock('../../host/events', () => ({
  createChannel: async (onMessage: (payload: unknown) => void) => {
    channel.onMessage = onMessage;
    channel.closed = false;
    return { id: 7, close: () => (channel.closed = true) };
  },
}));

const { runFullImport } = await import('./fullImportRun');

function hooks(open: { value: boolean }) {
  return { stillOpen: () => open.value, onProgress: vi.fn(), onDone: vi.fn(), onFailed: vi.fn(), onEnd: vi.fn() };
}

const call = { command: 'import_full_tally_company_as_new_company', xml: '<X/>', newCompanyName: 'New Co' } as const;

beforeEach(resetCore);
afterEach(() => (channel.onMessage = null));

describe('a full import run', () => {
  it('passes the channel, shows each record and the result, then closes the channel', async () => {
    const reply = deferred<never>();
    handlers.importFullTallyCompanyAsNewCompany = () => reply.promise;
    const open = { value: true };
    const h = hooks(open);
    const run = runFullImport(call, h);
    await vi.waitFor(() => expect(callsOf('importFullTallyCompanyAsNewCompany')).toHaveLength(1));
    expect(callsOf('importFullTallyCompanyAsNewCompany')[0]).toEqual(['<X/>', 'New Co', 7]);
    channel.onMessage?.({ stage: 'GROUPS' });
    expect(h.onProgress).toHaveBeenCalledWith({ stage: 'GROUPS' });
    reply.resolve({ company_id: 'n1' } as never);
    await run;
    expect(h.onDone).toHaveBeenCalledWith({ company_id: 'n1' });
    expect(h.onEnd).toHaveBeenCalledOnce();
    expect(channel.closed).toBe(true);
  });

  it('drops progress, result and error that arrive after the screen was left', async () => {
    for (const settle of ['resolve', 'reject'] as const) {
      const reply = deferred<never>();
      handlers.importFullTallyCompanyAsNewCompany = () => reply.promise;
      const open = { value: true };
      const h = hooks(open);
      const run = runFullImport(call, h);
      await vi.waitFor(() => expect(channel.onMessage).not.toBeNull());
      open.value = false;
      channel.onMessage?.({ stage: 'VOUCHERS' });
      if (settle === 'resolve') reply.resolve({ company_id: 'n1' } as never);
      else reply.reject('The selected Tally files appear to belong to a different company');
      await run;
      for (const hook of [h.onProgress, h.onDone, h.onFailed, h.onEnd]) expect(hook).not.toHaveBeenCalled();
      expect(channel.closed).toBe(true);
    }
  });

  it('shows a refusal in words', async () => {
    handlers.importFullTallyCompanyAsNewCompany = () => {
      throw 'A company with this name already exists.';
    };
    const h = hooks({ value: true });
    await runFullImport(call, h);
    expect(h.onFailed).toHaveBeenCalledWith('A company with this name already exists.');
    expect(h.onDone).not.toHaveBeenCalled();
    expect(h.onEnd).toHaveBeenCalledOnce();
  });
});
