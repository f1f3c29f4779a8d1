// The Team Mode block of Settings › Application: what it loads, what its two
// buttons send (the form's values, saved or not), what it says, and when the
// page has to reload for its connection policy.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TeamConfig } from '../../../api/records';
import { callsOf, handlers, readyInstallation, resetCore } from '../../../test/fakeCore';

vi.mock('../../../api/commandApi.gen', async () => ({ commandApi: (await import('../../../test/fakeCore')).fakeApi }));

const { AppDataProvider } = await import('../../../shell/contexts/AppDataContext');
const { SessionProvider } = await import('../../../shell/contexts/SessionContext');
const { TeamSettingsBlock, teamPolicyChanged } = await import('./TeamSettingsBlock');

const storedConfig: TeamConfig = {
  mode: 'LOCAL',
  server_enabled: false,
  port: 8787,
  company_id: null,
  server_name: 'KORVA Team Server',
  server_address: null,
  device_id: 'dev-1',
};

let stored: TeamConfig;
const reloads = vi.fn();

function renderBlock() {
  return render(
    <SessionProvider>
      <AppDataProvider>
        <TeamSettingsBlock onPolicyChange={reloads} />
      </AppDataProvider>
    </SessionProvider>,
  );
}

const field = (label: string) => screen.getByLabelText(label, { selector: 'input, select' }) as HTMLInputElement;
const set = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });

beforeEach(() => {
  resetCore();
  readyInstallation();
  reloads.mockReset();
  sessionStorage.clear();
  stored = { ...storedConfig };
  handlers.getTeamConfig = () => stored;
  handlers.saveTeamConfig = (config) => {
    stored = config as TeamConfig;
    return null;
  };
});
afterEach(cleanup);

describe('TeamSettingsBlock', () => {
  it('says so when the settings cannot be read', async () => {
    handlers.getTeamConfig = () => {
      throw 'Authentication required.';
    };
    renderBlock();
    expect(await screen.findByText('Could not load Team settings.')).toBeTruthy();
  });

  it('offers the start or the test only in mode Team, by role', async () => {
    renderBlock();
    await screen.findByText('Team / LAN Data');
    expect(field('Device ID').value).toBe('dev-1');
    const secondary = () => screen.getByRole('button', { name: /Start Team Server|Test Connection/ }) as HTMLButtonElement;
    expect([secondary().textContent, secondary().disabled]).toEqual(['Test Connection', true]);
    set('Server role', 'server');
    expect([secondary().textContent, secondary().disabled]).toEqual(['Start Team Server', true]);
    set('Mode', 'TEAM');
    await waitFor(() => expect(secondary().disabled).toBe(false));
  });

  it('tests the typed address without storing it, and shows a refusal as it comes', async () => {
    handlers.testTeamConnection = (address) => {
      if (address === 'http://other:8787') throw 'WRONG_COMPANY';
      return { company_id: 'c1', company_name: 'Acme Traders' };
    };
    renderBlock();
    await screen.findByText('Team / LAN Data');
    set('Mode', 'TEAM');
    set('Team Server Address', 'http://127.0.0.1:8787/');
    await waitFor(() => expect(screen.getByRole('button', { name: 'Test Connection' }).hasAttribute('disabled')).toBe(false));
    fireEvent.click(screen.getByRole('button', { name: 'Test Connection' }));
    expect(await screen.findByText('Connected to Acme Traders.')).toBeTruthy();
    set('Team Server Address', 'http://other:8787');
    fireEvent.click(screen.getByRole('button', { name: 'Test Connection' }));
    expect(await screen.findByText('WRONG_COMPANY')).toBeTruthy();
    expect(callsOf('testTeamConnection')).toEqual([
      ['http://127.0.0.1:8787/', 'c1'],
      ['http://other:8787', 'c1'],
    ]);
    expect(callsOf('saveTeamConfig')).toEqual([]);
  });

  it('saves the form with the active company, and reloads the page only when the mode or the address changed', async () => {
    renderBlock();
    await screen.findByText('Team / LAN Data');
    set('Server Name', 'Counter 2');
    fireEvent.click(screen.getByRole('button', { name: 'Save Team Settings' }));
    expect(await screen.findByText('Team settings saved.')).toBeTruthy();
    expect(callsOf('saveTeamConfig')).toEqual([[{ ...storedConfig, server_name: 'Counter 2', company_id: 'c1' }]]);
    expect(reloads).not.toHaveBeenCalled();

    set('Mode', 'TEAM');
    set('Team Server Address', 'http://127.0.0.1:8787');
    fireEvent.click(screen.getByRole('button', { name: 'Save Team Settings' }));
    await waitFor(() => expect(reloads).toHaveBeenCalledTimes(1));
  });

  it('shows a refused save and keeps the form as typed', async () => {
    handlers.saveTeamConfig = () => {
      throw 'Team Server Address is required';
    };
    renderBlock();
    await screen.findByText('Team / LAN Data');
    set('Mode', 'TEAM');
    fireEvent.click(screen.getByRole('button', { name: 'Save Team Settings' }));
    expect(await screen.findByText('Team Server Address is required')).toBeTruthy();
    expect(field('Mode').value).toBe('TEAM');
    expect(reloads).not.toHaveBeenCalled();
  });

  it('starts the server on the typed port and stores its endpoint as the address', async () => {
    handlers.startTeamServer = (_companyId, port) => `http://127.0.0.1:${port}`;
    renderBlock();
    await screen.findByText('Team / LAN Data');
    set('Mode', 'TEAM');
    set('Server role', 'server');
    set('Port', '9100');
    fireEvent.click(screen.getByRole('button', { name: 'Start Team Server' }));
    expect(await screen.findByText('Team Server running at http://127.0.0.1:9100. LAN transport is HTTP in this foundation phase.')).toBeTruthy();
    expect(callsOf('startTeamServer')).toEqual([['c1', 9100]]);
    expect(callsOf('saveTeamConfig')).toEqual([
      [{ ...storedConfig, mode: 'TEAM', server_enabled: true, port: 9100, company_id: 'c1', server_address: 'http://127.0.0.1:9100' }],
    ]);
    // Starting the server used to reload the page and leave the user at the
    // company selector without a word: the hosting workstation posts to its
    // own books, so its page needs no new policy and stays where it is.
    expect(reloads).not.toHaveBeenCalled();
  });

  it.each<[string, Partial<TeamConfig>, Partial<TeamConfig>, boolean]>([
    ['local to a client', {}, { mode: 'TEAM', server_address: 'http://a:8787' }, true],
    ['a client to another address', { mode: 'TEAM', server_address: 'http://a:8787' }, { mode: 'TEAM', server_address: 'http://b:8787' }, true],
    ['a client renamed', { mode: 'TEAM', server_address: 'http://a:8787' }, { mode: 'TEAM', server_address: 'http://a:8787', server_name: 'Desk 3' }, false],
    ['a client back to local', { mode: 'TEAM', server_address: 'http://a:8787' }, { server_address: 'http://a:8787' }, false],
    ['local to hosting the server', {}, { mode: 'TEAM', server_enabled: true, server_address: 'http://127.0.0.1:8787' }, false],
  ])('needs a new connection policy from %s: %s', (_, before, now, expected) => {
    expect(teamPolicyChanged({ ...storedConfig, ...before }, { ...storedConfig, ...now })).toBe(expected);
  });

  it('shows the message of a save that reloads the page again in the block of the reloaded page, once', async () => {
    const text = 'Team settings saved.';
    renderBlock();
    await screen.findByText('Team / LAN Data');
    set('Mode', 'TEAM');
    set('Team Server Address', 'http://127.0.0.1:8787');
    fireEvent.click(await screen.findByRole('button', { name: 'Save Team Settings' }));
    await waitFor(() => expect(reloads).toHaveBeenCalledWith('c1'));
    cleanup();
    renderBlock();
    expect(await screen.findByText(text)).toBeTruthy();
    cleanup();
    renderBlock();
    await screen.findByText('Team / LAN Data');
    expect(screen.queryByRole('status')).toBeNull();
  });
});
