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

  it('trades a one-time code in the address for the secret, once', async () => {
    window.history.replaceState(null, '', `/#code=${'cd'.repeat(32)}`);
    const fetchMock = vi.fn(
      async (url: string) => new Response(url === '/launch-code' ? JSON.stringify(token) : 'null', { status: 200 }),
    );
    vi.stubGlobal('fetch', fetchMock);
    const { claimLaunchCode, invoke, launchToken } = await import('./invoke');
    await claimLaunchCode();
    expect(window.location.hash).toBe('');
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('/launch-code');
    expect(init.method).toBe('POST');
    expect((init.headers as Record<string, string>)['X-Korva-Launch-Code']).toBe('cd'.repeat(32));
    expect(launchToken()).toBe(token);
    await invoke('get_startup_recovery');
    const [, callInit] = fetchMock.mock.calls[1] as unknown as [string, RequestInit];
    expect((callInit.headers as Record<string, string>)['X-Korva-Token']).toBe(token);
    // The code is gone from the address: a second claim asks for nothing.
    await claimLaunchCode();
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it('keeps no secret when the code is refused', async () => {
    window.history.replaceState(null, '', `/#code=${'cd'.repeat(32)}`);
    vi.stubGlobal('fetch', async () => new Response('"This launch code is not valid (it works once)."', { status: 403 }));
    const { claimLaunchCode, launchToken } = await import('./invoke');
    await claimLaunchCode();
    expect(window.location.hash).toBe('');
    expect(launchToken()).toBeNull();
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
