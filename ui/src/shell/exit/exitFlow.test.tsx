// The exit flow as the host drives it: a close request reaches the shell's
// listener, and every way out ends with the host's process exit, code 0.
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { callsOf, deferred, handlers, readyInstallation, resetCore, unhandled } from '../../test/fakeCore';

const host = vi.hoisted(() => ({ listeners: new Set<(payload: unknown) => void>(), exits: [] as unknown[] }));

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/events', () => ({
  listen: async (_event: string, handler: (payload: unknown) => void) => {
    host.listeners.add(handler);
    return async () => void host.listeners.delete(handler);
  },
}));
vi.mock('../../host/invoke', () => ({
  launchToken: () => 'test',
  invoke: async (name: string, args: unknown) => {
    if (name === 'plugin:process|exit') host.exits.push(args);
    return null;
  },
}));

const { renderShell } = await import('../../test/renderShell');
type FakeForm = import('../../test/renderShell').FakeForm;

async function requestClose() {
  await act(async () => host.listeners.forEach((handler) => handler(null)));
}

const dialog = () => screen.queryByRole('alertdialog', { name: 'Exit KORVA ERP' });
const button = (name: string) => screen.getByRole('button', { name });

beforeEach(async () => {
  resetCore();
  localStorage.clear();
  host.listeners.clear();
  host.exits.length = 0;
  readyInstallation();
  handlers.getDataStorageInfo = () => ({ backup_dir: '/data/backups' });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

async function openShell(form?: FakeForm) {
  renderShell(null, { form });
  await screen.findByText('Business overview for This Month');
  await waitFor(() => expect(host.listeners.size).toBe(1));
}

describe('the exit flow', () => {
  it('offers a backup with the company and the backup folder, and ends with code 0 once it is made', async () => {
    handlers.createAutomaticBackup = () => ({ name: 'close-1', path: '/data/backups/close-1', created_at: 'now', size_bytes: 1 });
    await openShell();
    await requestClose();
    expect(dialog()).toBeTruthy();
    expect(screen.getByText('Would you like to create a backup before closing?')).toBeTruthy();
    expect(within(dialog()!).getByText('Acme Traders').tagName).toBe('B');
    expect(await screen.findByText('Backup Location: /data/backups')).toBeTruthy();
    expect(callsOf('getDataStorageInfo')).toEqual([['c1']]);
    expect(document.activeElement).toBe(button('Backup & Close'));
    fireEvent.click(button('Backup & Close'));
    await waitFor(() => expect(host.exits).toEqual([{ code: 0 }]));
    expect(callsOf('createAutomaticBackup')).toEqual([[true]]);
    // Once the program is ending, a further request goes straight through.
    await requestClose();
    expect(host.exits).toEqual([{ code: 0 }, { code: 0 }]);
  });

  it('shows a failed backup with its text, retries, and cancels back to the window', async () => {
    await openShell();
    await requestClose();
    fireEvent.click(button('Backup & Close'));
    expect(await screen.findByText('Backup could not be completed.')).toBeTruthy();
    expect(screen.getByText(unhandled('createAutomaticBackup'))).toBeTruthy();
    const running = deferred<Record<string, unknown>>();
    handlers.createAutomaticBackup = () => running.promise;
    fireEvent.click(within(dialog()!).getByRole('button', { name: 'Retry' }));
    expect(screen.getByText('Creating backup...')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Cancel' })).toBeNull();
    // No way out while the backup runs: neither Escape nor a second request.
    fireEvent.keyDown(dialog()!, { key: 'Escape' });
    await requestClose();
    expect(screen.getByText('Creating backup...')).toBeTruthy();
    await act(async () => running.reject('Disk full'));
    expect(screen.getByText('Disk full')).toBeTruthy();
    fireEvent.click(button('Cancel'));
    expect(dialog()).toBeNull();
    expect(host.exits).toEqual([]);
    // The next request starts clean, with the location already known.
    await requestClose();
    expect(screen.queryByText('Disk full')).toBeNull();
    fireEvent.keyDown(dialog()!, { key: 'Escape' });
    expect(dialog()).toBeNull();
    expect(callsOf('getDataStorageInfo')).toHaveLength(1);
  });

  it('times a backup out after 30 seconds, and gives a retry its own 30 seconds', async () => {
    handlers.createAutomaticBackup = () => new Promise(() => {});
    await openShell();
    await requestClose();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    fireEvent.click(button('Backup & Close'));
    await act(async () => vi.advanceTimersByTime(30_000));
    expect(screen.getByText('Error: Backup timed out')).toBeTruthy();
    fireEvent.click(within(dialog()!).getByRole('button', { name: 'Retry' }));
    await act(async () => vi.advanceTimersByTime(29_999));
    expect(screen.getByText('Creating backup...')).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.getByText('Error: Backup timed out')).toBeTruthy();
    expect(callsOf('createAutomaticBackup')).toHaveLength(2);
  });

  it('closes without a backup even when the audit row cannot be written', async () => {
    handlers.getDataStorageInfo = () => {
      throw 'unreadable';
    };
    handlers.recordExitWithoutBackup = () => {
      throw 'database is locked';
    };
    await openShell();
    await requestClose();
    expect(await screen.findByText('Backup Location: Unavailable')).toBeTruthy();
    fireEvent.click(button('Close Without Backup'));
    await waitFor(() => expect(host.exits).toEqual([{ code: 0 }]));
    expect(callsOf('recordExitWithoutBackup')).toHaveLength(1);
  });

  it('asks before discarding unsaved voucher work, and stays when the user declines', async () => {
    const confirm = vi.fn(() => false);
    vi.stubGlobal('confirm', confirm);
    await openShell({});
    fireEvent.change(screen.getByLabelText('Narration'), { target: { value: 'half typed' } });
    await requestClose();
    expect(confirm).toHaveBeenCalledWith('You have unsaved work. Exit and discard it?');
    expect(dialog()).toBeNull();
    confirm.mockReturnValue(true);
    await requestClose();
    expect(dialog()).toBeTruthy();
  });

  it('stops listening when the shell goes', async () => {
    await openShell();
    cleanup();
    await waitFor(() => expect(host.listeners.size).toBe(0));
  });
});
