import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const token = 'ab'.repeat(32);

describe('invoke', () => {
  beforeEach(() => {
    vi.resetModules();
    sessionStorage.clear();
    window.history.replaceState(null, '', `/#token=${token}`);
  });
  afterEach(() => vi.unstubAllGlobals());

  it('takes the secret from the address, hides it, and sends it as a header', async () => {
    const fetchMock = vi.fn(async () => new Response('{"ok":1}', { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
    const { invoke } = await import('./invoke');
    await expect(invoke('plugin:window|title', { a: undefined, b: null })).resolves.toEqual({ ok: 1 });
    expect(window.location.hash).toBe('');
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('/ipc/plugin%3Awindow%7Ctitle');
    expect((init.headers as Record<string, string>)['X-Korva-Token']).toBe(token);
    // undefined is not sent, null is.
    expect(init.body).toBe('{"b":null}');
  });

  it('rejects with the core error text itself', async () => {
    vi.stubGlobal('fetch', async () => new Response('"Company name is required"', { status: 400 }));
    const { invoke } = await import('./invoke');
    await expect(invoke('create_company')).rejects.toBe('Company name is required');
  });

  it('keeps working after a reload from session storage', async () => {
    vi.stubGlobal('fetch', async () => new Response('null', { status: 200 }));
    const first = await import('./invoke');
    await first.invoke('get_startup_recovery');
    vi.resetModules();
    const second = await import('./invoke');
    expect(second.launchToken()).toBe(token);
  });
});
