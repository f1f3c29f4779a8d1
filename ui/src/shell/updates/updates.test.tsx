// The update check on the page: the failure texts, the download's progress,
// the banner's phases, the automatic check's timing, and the Software Updates
// group's manual check and preferences. The host's update client is faked at
// the bridge; the core's commands at the command client.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UpdateSettings } from '../../api/records';
import { callsOf, deferred, handlers, resetCore } from '../../test/fakeCore';
import type { DownloadEvent } from './updateClient';

const host = vi.hoisted(() => ({
  calls: [] as Array<[string, unknown]>,
  check: (_args: unknown): unknown => null,
  download: (_send: (event: unknown) => void): Promise<unknown> => Promise.resolve(null),
  channels: new Map<number, (payload: unknown) => void>(),
}));

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/events', () => ({
  createChannel: async (onMessage: (payload: unknown) => void) => {
    const id = host.channels.size + 1;
    host.channels.set(id, onMessage);
    return { id, close: () => host.channels.delete(id) };
  },
}));
vi.mock('../../host/invoke', () => ({
  invoke: async (name: string, args: { onEvent?: number } = {}) => {
    host.calls.push([name, args]);
    if (name === 'plugin:updater|check') return host.check(args);
    if (name === 'plugin:updater|download_and_install')
      return host.download((event) => host.channels.get(args.onEvent!)?.(event));
    return null;
  },
}));

const { updateErrorText, nextProgress, NO_PROGRESS, checkForUpdate } = await import('./updateClient');
const { UpdateBanner } = await import('./UpdateBanner');
const { AutoUpdateCheck, CHECK_EVERY_MS } = await import('./AutoUpdateCheck');
const { SoftwareUpdates } = await import('../../screens/settings/sections/SoftwareUpdates');

const offer = { rid: 3, version: '0.1.14', currentVersion: '0.1.13', date: null, body: 'Faster GST returns\nand fixes' };

function settings(extra: Partial<UpdateSettings> = {}): UpdateSettings {
  return { channel: 'stable', auto_check_enabled: true, last_checked_at: null, last_known_version: null, device_id: 'd', ...extra };
}

const hostCalls = (name: string) => host.calls.filter(([n]) => n === name).map(([, args]) => args);

beforeEach(() => {
  resetCore();
  host.calls.length = 0;
  host.channels.clear();
  host.check = () => null;
  host.download = () => Promise.resolve(null);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the update client', () => {
  it.each([
    ['Package signature verification failed', 'Update could not be verified — please try again later.'],
    ['The SIGNATURE is not valid', 'Update could not be verified — please try again later.'],
    ['Could not check for updates: 500', 'Could not check for updates right now.'],
    [new Error('network down'), 'Could not check for updates right now.'],
  ])('shows the failure %s as its text', (failure, text) => {
    expect(updateErrorText(failure)).toBe(text);
  });

  it('never throws: a failed check is an error text and no update', async () => {
    host.check = () => {
      throw 'signature of the manifest is not valid';
    };
    expect(await checkForUpdate('beta')).toEqual({ update: null, error: 'Update could not be verified — please try again later.' });
    host.check = () => offer;
    expect(await checkForUpdate('beta')).toEqual({ update: offer, error: null });
    expect(hostCalls('plugin:updater|check')[0]).toEqual({ headers: [['X-Korva-Update-Channel', 'beta']] });
  });

  it('counts progress against the announced length, rounding and capping at 100', () => {
    const run = (events: DownloadEvent[]) => events.reduce(nextProgress, NO_PROGRESS).percent;
    const started = (contentLength?: number | null): DownloadEvent => ({ event: 'Started', data: { contentLength } });
    const chunk = (chunkLength: number): DownloadEvent => ({ event: 'Progress', data: { chunkLength } });
    expect(run([started(200), chunk(1)])).toBe(1); // 0.5 rounds up
    expect(run([started(300), chunk(1)])).toBe(0);
    expect(run([started(300), chunk(100), chunk(100)])).toBe(67);
    expect(run([started(100), chunk(150)])).toBe(100);
    expect(run([started(null), chunk(500)])).toBe(0);
    expect(run([started(), chunk(500), { event: 'Finished' }])).toBe(100);
  });
});

describe('the update banner', () => {
  it('offers the version with its notes, downloads with progress and restarts', async () => {
    const done = deferred<unknown>();
    let send!: (event: unknown) => void;
    host.download = (s) => {
      send = s;
      return done.promise;
    };
    const dismissed = vi.fn();
    render(<UpdateBanner update={offer} onDismiss={dismissed} />);
    expect(screen.getByText('KORVA ERP 0.1.14 is available.')).toBeTruthy();
    expect(screen.getByText(/Faster GST returns/).textContent).toBe('Faster GST returns\nand fixes');

    fireEvent.click(screen.getByRole('button', { name: 'Update Now' }));
    expect(await screen.findByText('Downloading update...')).toBeTruthy();
    expect(hostCalls('plugin:updater|download_and_install')[0]).toMatchObject({ rid: 3 });
    await act(async () => {
      send({ event: 'Started', data: { contentLength: 1000 } });
      send({ event: 'Progress', data: { chunkLength: 425 } });
    });
    expect(screen.getByText('Downloading update — 43%')).toBeTruthy();
    await act(async () => send({ event: 'Finished' }));
    expect(screen.getByText('Downloading update — 100%')).toBeTruthy();
    await act(async () => done.resolve(null));
    expect(screen.getByText('Update downloaded. Restart to complete installation.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Restart Now' }));
    expect(hostCalls('plugin:process|restart')).toHaveLength(1);
    expect(host.channels.size).toBe(0);
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(dismissed).toHaveBeenCalledTimes(1);
  });

  it('shows "..." until the end when no length was announced', async () => {
    let send!: (event: unknown) => void;
    host.download = (s) => {
      send = s;
      return new Promise(() => {});
    };
    render(<UpdateBanner update={{ ...offer, body: '' }} onDismiss={() => {}} />);
    expect(screen.queryByText('Faster GST returns')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Update Now' }));
    await screen.findByText('Downloading update...');
    await act(async () => {
      send({ event: 'Started', data: { contentLength: null } });
      send({ event: 'Progress', data: { chunkLength: 4096 } });
    });
    expect(screen.getByText('Downloading update...')).toBeTruthy();
    await act(async () => send({ event: 'Finished' }));
    expect(screen.getByText('Downloading update — 100%')).toBeTruthy();
  });

  it.each([
    ['Package signature verification failed', 'Update could not be verified — please try again later.'],
    ['Download failed: connection reset', 'Could not check for updates right now.'],
  ])('a failed download (%s) ends in its text, and Close dismisses', async (failure, text) => {
    host.download = () => Promise.reject(failure);
    const dismissed = vi.fn();
    render(<UpdateBanner update={offer} onDismiss={dismissed} />);
    fireEvent.click(screen.getByRole('button', { name: 'Update Now' }));
    expect(await screen.findByText(text)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(dismissed).toHaveBeenCalledTimes(1);
  });
});

describe('the automatic check', () => {
  async function advance(ms: number) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
    });
  }

  it('runs 4 seconds after mounting and then every 12 hours, recording each check', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    handlers.getUpdateSettings = () => settings({ channel: 'beta' });
    handlers.recordUpdateCheck = () => null;
    const view = render(<AutoUpdateCheck />);
    await advance(3_999);
    expect(hostCalls('plugin:updater|check')).toHaveLength(0);
    await advance(1);
    expect(hostCalls('plugin:updater|check')).toEqual([{ headers: [['X-Korva-Update-Channel', 'beta']] }]);
    expect(callsOf('recordUpdateCheck')).toEqual([[null]]);

    host.check = () => offer;
    await advance(CHECK_EVERY_MS - 4_000 - 1);
    expect(hostCalls('plugin:updater|check')).toHaveLength(1);
    await advance(1);
    expect(hostCalls('plugin:updater|check')).toHaveLength(2);
    expect(callsOf('recordUpdateCheck')).toEqual([[null], ['0.1.14']]);
    expect(screen.getByText('KORVA ERP 0.1.14 is available.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(screen.queryByText('KORVA ERP 0.1.14 is available.')).toBeNull();
    await advance(CHECK_EVERY_MS);
    expect(screen.getByText('KORVA ERP 0.1.14 is available.')).toBeTruthy();

    view.unmount();
    await advance(CHECK_EVERY_MS * 2);
    expect(hostCalls('plugin:updater|check')).toHaveLength(3);
  });

  it('does not check while the preference is off, and a failed check still records its time', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    let enabled = false;
    handlers.getUpdateSettings = () => settings({ auto_check_enabled: enabled });
    handlers.recordUpdateCheck = () => {
      throw 'Something went wrong while accessing your data. Please try again.';
    };
    render(<AutoUpdateCheck />);
    await advance(4_000);
    expect(callsOf('getUpdateSettings')).toHaveLength(1);
    expect(hostCalls('plugin:updater|check')).toHaveLength(0);
    expect(callsOf('recordUpdateCheck')).toHaveLength(0);

    enabled = true;
    host.check = () => {
      throw 'Could not check for updates: connection refused';
    };
    await advance(CHECK_EVERY_MS);
    expect(callsOf('recordUpdateCheck')).toEqual([[null]]);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('skips a run while the previous one is still out', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    const slow = deferred<UpdateSettings>();
    handlers.getUpdateSettings = () => slow.promise;
    render(<AutoUpdateCheck />);
    await advance(4_000 + CHECK_EVERY_MS);
    expect(callsOf('getUpdateSettings')).toHaveLength(1);
  });
});

describe('the Software Updates group', () => {
  it('stays hidden when the preferences cannot be read', async () => {
    handlers.getAppInfo = () => ({ version: '0.1.13' });
    render(<SoftwareUpdates />);
    await waitFor(() => expect(callsOf('getUpdateSettings')).toHaveLength(1));
    expect(screen.queryByText('Software Updates')).toBeNull();
  });

  it('shows the version and the stored outcome, and checks on demand', async () => {
    const version = deferred<{ version: string }>();
    handlers.getAppInfo = () => version.promise;
    let stored = settings();
    handlers.getUpdateSettings = () => stored;
    handlers.recordUpdateCheck = (v) => {
      stored = { ...stored, last_checked_at: '2026-12-15T04:00:00Z', last_known_version: v ?? stored.last_known_version };
      return null;
    };
    render(<SoftwareUpdates />);
    expect((await screen.findByLabelText('Current Version') as HTMLInputElement).value).toBe('...');
    await act(async () => version.resolve({ version: '0.1.13' }));
    expect((screen.getByLabelText('Current Version') as HTMLInputElement).value).toBe('0.1.13');
    expect((screen.getByLabelText('Last Checked') as HTMLInputElement).value).toBe('Never');
    expect((screen.getByLabelText('Latest Known Version') as HTMLInputElement).value).toBe('—');

    const check = deferred<unknown>();
    host.check = () => check.promise;
    fireEvent.click(screen.getByRole('button', { name: 'Check for Updates Now' }));
    const busy = await screen.findByRole('button', { name: 'Checking...' });
    expect((busy as HTMLButtonElement).disabled).toBe(true);
    await act(async () => check.resolve(null));
    expect(await screen.findByText('You are on the latest version for this channel.')).toBeTruthy();
    expect((screen.getByLabelText('Last Checked') as HTMLInputElement).value).not.toBe('Never');
    expect(screen.getByRole('button', { name: 'Check for Updates Now' })).toBeTruthy();

    host.check = () => offer;
    fireEvent.click(screen.getByRole('button', { name: 'Check for Updates Now' }));
    expect(await screen.findByText('KORVA ERP 0.1.14 is available.')).toBeTruthy();
    expect(screen.queryByText('You are on the latest version for this channel.')).toBeNull();
    expect((screen.getByLabelText('Latest Known Version') as HTMLInputElement).value).toBe('0.1.14');

    host.check = () => {
      throw 'Could not check for updates: connection refused';
    };
    fireEvent.click(screen.getByRole('button', { name: 'Check for Updates Now' }));
    expect(await screen.findByText('Could not check for updates right now.')).toBeTruthy();
    expect(callsOf('recordUpdateCheck')).toEqual([[null], ['0.1.14'], [null]]);
  });

  it('saves each preference with the other as shown, and a refused save changes nothing', async () => {
    handlers.getAppInfo = () => ({ version: '0.1.13' });
    handlers.getUpdateSettings = () => settings();
    handlers.setUpdatePreferences = (channel, autoCheckEnabled) => settings({ channel, auto_check_enabled: autoCheckEnabled });
    render(<SoftwareUpdates />);
    const channel = (await screen.findByLabelText('Update Channel')) as HTMLSelectElement;
    expect([...channel.options].map((o) => o.text)).toEqual(['Stable', 'Beta — Testing builds — may be less stable.']);
    const note = 'Beta builds are for internal/testing installations and may be less stable than Stable.';
    expect(screen.queryByText(note)).toBeNull();
    fireEvent.change(channel, { target: { value: 'beta' } });
    expect(await screen.findByText(note)).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Automatic update check enabled'));
    await waitFor(() => expect((screen.getByLabelText('Automatic update check enabled') as HTMLInputElement).checked).toBe(false));
    expect(callsOf('setUpdatePreferences')).toEqual([
      ['beta', true],
      ['beta', false],
    ]);

    handlers.setUpdatePreferences = () => {
      throw 'Something went wrong while accessing your data. Please try again.';
    };
    fireEvent.change(channel, { target: { value: 'stable' } });
    await waitFor(() => expect(callsOf('setUpdatePreferences')).toHaveLength(3));
    expect(channel.value).toBe('beta');
    expect(screen.getByText(note)).toBeTruthy();
  });
});
