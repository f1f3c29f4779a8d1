import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AuditEntry, AuditLogFilter, LocalSessionRecord, UserRecord } from '../../../api/records';
import { callsOf, handlers, readyInstallation, resetCore } from '../../../test/fakeCore';

vi.mock('../../../api/commandApi.gen', async () => ({ commandApi: (await import('../../../test/fakeCore')).fakeApi }));
vi.mock('../../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../../shell/contexts/AppDataContext');
const { PermissionsProvider } = await import('../../../shell/contexts/PermissionsContext');
const { SessionProvider } = await import('../../../shell/contexts/SessionContext');
const { UsersAccessScreen } = await import('./UsersAccessScreen');

function user(id: string, name: string, extra: Partial<UserRecord> = {}): UserRecord {
  return {
    id,
    username: `${id}@example.in`,
    display_name: name,
    role: 'VIEWER',
    status: 'ACTIVE',
    email: `${id}@example.in`,
    phone: null,
    designation: null,
    created_at: '2025-03-31T20:00:00+00:00',
    last_login_at: null,
    last_device: null,
    ...extra,
  };
}

function grant(...pairs: string[]) {
  handlers.getMyCompanyRolePermissions = () =>
    pairs.map((pair) => {
      const [module, action] = pair.split(' ');
      return { module, action };
    });
}

function renderScreen() {
  return render(
    <SessionProvider>
      <AppDataProvider>
        <PermissionsProvider>
          <UsersAccessScreen />
        </PermissionsProvider>
      </AppDataProvider>
    </SessionProvider>,
  );
}

// The grants arrive after the first drawing; what they hide is checked after.
async function permissionsSettled() {
  await waitFor(() => expect(callsOf('getMyCompanyRolePermissions').length).toBeGreaterThan(0));
  await act(async () => {});
}

const field = (label: string) => screen.getByLabelText(label, { selector: 'input, select' });

let users: UserRecord[];

beforeEach(() => {
  resetCore();
  readyInstallation();
  users = [user('u1', 'Asha Rao', { role: 'OWNER', phone: '9876543210', last_login_at: '2025-01-05T09:30:00Z', last_device: 'Front Desk' }), user('u2', 'Ravi Kumar', { status: 'DISABLED' })];
  handlers.listUsers = () => users;
  grant('USER_MANAGEMENT VIEW', 'USER_MANAGEMENT CREATE', 'USER_MANAGEMENT EDIT', 'DEVICE_MANAGEMENT VIEW', 'DEVICE_MANAGEMENT EDIT');
});
afterEach(cleanup);

describe('the Users tab', () => {
  it('lists users with their dates in local time and a dash for what is missing', async () => {
    renderScreen();
    await screen.findByRole('button', { name: 'Reactivate' });
    const asha = screen.getByText('Asha Rao').closest('tr')!;
    expect(within(asha).getByText('9876543210')).toBeTruthy();
    expect(within(asha).getByText('05-01-2025 15:00')).toBeTruthy();
    expect(within(asha).getByText('Front Desk')).toBeTruthy();
    expect(within(asha).getByText('01-04-2025')).toBeTruthy();
    const ravi = screen.getByText('Ravi Kumar').closest('tr')!;
    expect(within(ravi).getAllByText('—')).toHaveLength(3);
    expect(within(ravi).getByRole('button', { name: 'Reactivate' })).toBeTruthy();
    expect(within(asha).getByRole('button', { name: 'Deactivate' })).toBeTruthy();
  });

  it('hides the form and the actions without the grants, and shows errors above the table', async () => {
    grant('USER_MANAGEMENT VIEW');
    handlers.listUsers = () => {
      throw 'You do not have permission to VIEW USER_MANAGEMENT.';
    };
    renderScreen();
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', 'You do not have permission to VIEW USER_MANAGEMENT.');
    await permissionsSettled();
    expect(screen.queryByRole('button', { name: '+ Add User' })).toBeNull();
    expect(screen.queryByText('Actions')).toBeNull();
  });

  it('checks the form before it sends, sends trimmed values and starts afresh', async () => {
    handlers.createUser = (...args) => {
      users = [...users, user('u3', String(args[0]))];
      return users[2];
    };
    renderScreen();
    await screen.findByText('Asha Rao');
    const add = await screen.findByRole('button', { name: '+ Add User' });
    fireEvent.change(field('Full Name'), { target: { value: '  Meena Iyer ' } });
    fireEvent.change(field('Email'), { target: { value: ' meena@example.in ' } });
    fireEvent.change(field('Mobile'), { target: { value: ' 91234 56780 ' } });
    fireEvent.change(field('Role'), { target: { value: 'ACCOUNTANT' } });
    fireEvent.change(field('Password'), { target: { value: 'meena1234' } });
    fireEvent.change(field('Confirm Password'), { target: { value: 'meena12345' } });
    fireEvent.click(add);
    expect(await screen.findByText('Password and confirmation do not match')).toBeTruthy();
    expect(callsOf('createUser')).toHaveLength(0);

    fireEvent.change(field('Confirm Password'), { target: { value: 'meena1234' } });
    fireEvent.click(add);
    expect(await screen.findByText('Meena Iyer')).toBeTruthy();
    expect(callsOf('createUser')).toEqual([['Meena Iyer', 'meena@example.in', '91234 56780', 'ACCOUNTANT', 'meena1234', null]]);
    expect((field('Full Name') as HTMLInputElement).value).toBe('');
    expect((field('Role') as HTMLSelectElement).value).toBe('VIEWER');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows the core’s refusal in the form', async () => {
    handlers.createUser = () => {
      throw 'An account with this email or mobile number already exists';
    };
    renderScreen();
    await screen.findByRole('button', { name: '+ Add User' });
    fireEvent.change(field('Full Name'), { target: { value: 'Meena' } });
    fireEvent.change(field('Email'), { target: { value: 'asha@example.in' } });
    fireEvent.change(field('Mobile'), { target: { value: '9876543210' } });
    fireEvent.change(field('Password'), { target: { value: 'meena1234' } });
    fireEvent.change(field('Confirm Password'), { target: { value: 'meena1234' } });
    fireEvent.click(screen.getByRole('button', { name: '+ Add User' }));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toBe('An account with this email or mobile number already exists');
    expect(alert.closest('form')).not.toBeNull();
  });

  it('changes roles and status and reloads; one’s own change re-reads the session', async () => {
    handlers.setUserRole = () => null;
    handlers.setUserStatus = () => null;
    renderScreen();
    const role = await screen.findByLabelText('Role of Ravi Kumar');
    const sessionReads = callsOf('getSessionInfo').length;
    fireEvent.change(role, { target: { value: 'ADMIN' } });
    await waitFor(() => expect(callsOf('listUsers')).toHaveLength(2));
    expect(callsOf('setUserRole')).toEqual([['u2', 'ADMIN']]);
    await act(async () => {});
    expect(callsOf('getSessionInfo')).toHaveLength(sessionReads);

    // u1 is the session's user (see fakeCore).
    fireEvent.click(within(screen.getByText('Asha Rao').closest('tr')!).getByRole('button', { name: 'Deactivate' }));
    await waitFor(() => expect(callsOf('getSessionInfo')).toHaveLength(sessionReads + 1));
    expect(callsOf('setUserStatus')).toEqual([['u1', 'DISABLED']]);
    expect(callsOf('listUsers')).toHaveLength(3);
  });

  it('resets a password through its dialog', async () => {
    handlers.resetPassword = () => null;
    renderScreen();
    await screen.findAllByRole('button', { name: 'Reset Password' });
    const row = screen.getByText('Ravi Kumar').closest('tr')!;
    fireEvent.click(within(row).getByRole('button', { name: 'Reset Password' }));
    const dialog = screen.getByRole('dialog', { name: 'Reset Password — Ravi Kumar' });
    expect(within(dialog).getByText('The current password is not required. The user is not notified of the change here.')).toBeTruthy();
    fireEvent.change(within(dialog).getByLabelText('New Password'), { target: { value: 'short' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(within(dialog).getByText('New password must be at least 8 characters')).toBeTruthy();
    fireEvent.change(within(dialog).getByLabelText('New Password'), { target: { value: 'fresh1234' } });
    fireEvent.change(within(dialog).getByLabelText('Confirm New Password'), { target: { value: 'fresh1234' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(callsOf('resetPassword')).toEqual([['u2', 'fresh1234']]);
    expect(callsOf('listUsers')).toHaveLength(1);
  });
});

describe('the Devices / Sessions tab', () => {
  const row = (id: string, ended_at: string | null): LocalSessionRecord => ({
    id,
    user_id: 'u2',
    username: 'ravi',
    display_name: 'Ravi Kumar',
    device_id: null,
    device_name: null,
    started_at: '2025-01-05T09:30:00Z',
    ended_at,
  });

  it('says when there are no sessions', async () => {
    handlers.listLocalSessions = () => [];
    renderScreen();
    fireEvent.click(screen.getByRole('tab', { name: 'Devices / Sessions' }));
    expect(await screen.findByText('No local sessions yet.')).toBeTruthy();
  });

  it('offers Revoke on open rows only, then reloads and re-reads the session', async () => {
    handlers.listLocalSessions = () => [row('s1', null), row('s0', '2025-01-05T10:00:00Z')];
    handlers.revokeLocalSession = () => null;
    renderScreen();
    fireEvent.click(screen.getByRole('tab', { name: 'Devices / Sessions' }));
    await screen.findAllByText('Ravi Kumar');
    expect(screen.getByText('Active')).toBeTruthy();
    expect(screen.getByText('Ended')).toBeTruthy();
    const revoke = await screen.findAllByRole('button', { name: 'Revoke' });
    expect(revoke).toHaveLength(1);
    const sessionReads = callsOf('getSessionInfo').length;
    fireEvent.click(revoke[0]);
    await waitFor(() => expect(callsOf('getSessionInfo')).toHaveLength(sessionReads + 1));
    expect(callsOf('revokeLocalSession')).toEqual([['s1']]);
    expect(callsOf('listLocalSessions')).toHaveLength(2);
  });

  it('has no actions without DEVICE_MANAGEMENT EDIT', async () => {
    grant('USER_MANAGEMENT VIEW', 'DEVICE_MANAGEMENT VIEW');
    handlers.listLocalSessions = () => [row('s1', null)];
    renderScreen();
    fireEvent.click(screen.getByRole('tab', { name: 'Devices / Sessions' }));
    await screen.findByText('Active');
    await permissionsSettled();
    expect(screen.queryByText('Actions')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Revoke' })).toBeNull();
  });
});

describe('the Team Mode half of the Devices / Sessions tab', () => {
  const teamRow = (id: string, device_id: string, extra: Record<string, unknown> = {}) => ({
    id,
    user_id: null,
    device_id,
    device_name: `PC ${id}`,
    app_version: '0.1.13',
    created_at: '2025-01-05T09:30:00Z',
    last_seen_at: '2025-01-05T10:00:00Z',
    revoked: false,
    ...extra,
  });

  const openTab = () => {
    renderScreen();
    fireEvent.click(screen.getByRole('tab', { name: 'Devices / Sessions' }));
  };

  it('lists the devices with short ids, a dash for no user, and Revoke on active rows, reloading after a revoke', async () => {
    handlers.listLocalSessions = () => [];
    let revoked = false;
    handlers.listTeamSessions = () => [
      teamRow('t1', '0f8e2b1c-4d5a-4e6f-8a9b-1c2d3e4f5a6b', { user_id: 'u1', revoked }),
      teamRow('t2', 'dev-0001'),
    ];
    handlers.revokeTeamSession = () => {
      revoked = true;
      return null;
    };
    openTab();
    const first = (await screen.findByText('PC t1')).closest('tr')!;
    expect(within(first).getByText('0f8e…5a6b').getAttribute('title')).toBe('0f8e2b1c-4d5a-4e6f-8a9b-1c2d3e4f5a6b');
    expect(within(first).getByText('u1')).toBeTruthy();
    const second = screen.getByText('PC t2').closest('tr')!;
    expect([within(second).getByText('dev-0001'), within(second).getByText('—'), within(second).getByText('0.1.13')]).toHaveLength(3);
    fireEvent.click(within(first).getByRole('button', { name: 'Revoke' }));
    await waitFor(() => expect(within(screen.getByText('PC t1').closest('tr')!).getByText('Revoked')).toBeTruthy());
    expect(within(screen.getByText('PC t1').closest('tr')!).queryByRole('button')).toBeNull();
    expect(callsOf('revokeTeamSession')).toEqual([['c1', 't1']]);
    expect(callsOf('listTeamSessions')).toEqual([['c1'], ['c1']]);
  });

  it('shows a refused list as none, an empty list as its row, and a refused revoke on the error line', async () => {
    handlers.listLocalSessions = () => [];
    handlers.listTeamSessions = () => {
      throw 'You do not have permission to VIEW DEVICE_MANAGEMENT.';
    };
    openTab();
    expect(await screen.findByText('No Team Mode sessions for this company (Team Mode not enabled, or nobody has connected yet).')).toBeTruthy();
    cleanup();

    handlers.listTeamSessions = () => [];
    openTab();
    expect(await screen.findByText('No devices have connected yet.')).toBeTruthy();
    cleanup();

    handlers.listTeamSessions = () => [teamRow('t1', 'dev-0001')];
    handlers.revokeTeamSession = () => {
      throw 'Session not found or already revoked';
    };
    openTab();
    fireEvent.click(await screen.findByRole('button', { name: 'Revoke' }));
    expect(await screen.findByText('Session not found or already revoked')).toBeTruthy();
  });
});

describe('the Activity tab', () => {
  const entry = (id: string, created_at: string, extra: Partial<AuditEntry> = {}): AuditEntry => ({
    id,
    company_id: null,
    entity_type: 'USER',
    entity_id: null,
    action: 'CREATED',
    summary: `ref ${id}`,
    created_at,
    performed_by: 'asha',
    ...extra,
  });

  // A log's paged command over the rows given (newest first), with the core's filters.
  const pagedLog =
    (rows: AuditEntry[]) =>
    (...args: unknown[]) => {
      const filter = args.at(-2) as AuditLogFilter;
      const page = args.at(-1) as { cursor: string | null; limit: number };
      const matching = rows.filter(
        (r) =>
          (!filter.action || r.action === filter.action) &&
          (!filter.performed_by || r.performed_by === filter.performed_by) &&
          (!filter.from_date || r.created_at.slice(0, 10) >= filter.from_date) &&
          (!filter.to_date || r.created_at.slice(0, 10) <= filter.to_date),
      );
      const from = page.cursor ? Number(page.cursor) : 0;
      const to = from + page.limit;
      return { rows: matching.slice(from, to), next_cursor: matching.length > to ? String(to) : null };
    };

  it('merges both logs for the active company and filters them in the core', async () => {
    handlers.listMasterAuditLogPage = pagedLog([entry('m1', '2025-01-01T10:00:00+00:00', { action: 'LOGIN_SUCCESS', performed_by: null })]);
    handlers.listCompanyAuditLogPage = pagedLog([
      entry('c2', '2025-01-03T10:00:00+00:00', { company_id: 'elsewhere' }),
      entry('c1', '2025-01-02T10:00:00+00:00', { company_id: 'c1', entity_type: 'LEDGER' }),
    ]);
    renderScreen();
    fireEvent.click(screen.getByRole('tab', { name: 'Activity' }));
    await screen.findByText('ref c1');
    expect(callsOf('listCompanyAuditLogPage')[0].slice(0, 1)).toEqual(['c1']);
    expect(callsOf('listMasterAuditLogPage')[0].slice(0, 1)).toEqual(['']);
    expect(screen.queryByText('ref c2')).toBeNull();
    const refs = screen.getAllByText(/^ref /).map((cell) => cell.textContent);
    expect(refs).toEqual(['ref c1', 'ref m1']);
    expect(screen.getByText('ref m1').closest('tr')!.textContent).toContain('—');

    fireEvent.change(field('Action'), { target: { value: 'LOGIN_SUCCESS' } });
    await waitFor(() => expect(screen.queryByText('ref c1')).toBeNull());
    expect(callsOf('listMasterAuditLogPage').at(-1)![1]).toMatchObject({ action: 'LOGIN_SUCCESS' });
    // The action met before stays offered under the filter.
    expect(within(field('Action')).getAllByRole('option').map((o) => o.textContent)).toEqual(['All', 'CREATED', 'LOGIN_SUCCESS']);
    fireEvent.change(field('Date'), { target: { value: '2025-01-02' } });
    expect(await screen.findByText('No matching activity.')).toBeTruthy();
  });

  it('reads a long log a page at a time and finds a row beyond the first page by its date', async () => {
    const logins = Array.from({ length: 250 }, (_, at) =>
      entry(`m${at}`, `2025-02-${String(28 - Math.floor(at / 10)).padStart(2, '0')}T10:${String(59 - (at % 10)).padStart(2, '0')}:00+00:00`, {
        action: 'LOGIN_SUCCESS',
      }),
    );
    handlers.listMasterAuditLogPage = pagedLog(logins);
    handlers.listCompanyAuditLogPage = pagedLog([entry('old', '2025-01-15T10:00:00+00:00', { company_id: 'c1' })]);
    renderScreen();
    fireEvent.click(screen.getByRole('tab', { name: 'Activity' }));
    // The list of the active company, once it is known.
    await waitFor(() => expect(callsOf('listCompanyAuditLogPage')).toHaveLength(1));
    await act(async () => {});
    expect(screen.getAllByText(/^ref /)).toHaveLength(200);
    expect(screen.queryByText('ref old')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Load more' }));
    await screen.findByText('ref old');
    expect(screen.getAllByText(/^ref /)).toHaveLength(251);
    expect(screen.getByText('Showing 251 rows (all)')).toBeTruthy();

    fireEvent.change(field('Date'), { target: { value: '2025-01-15' } });
    await waitFor(() => expect(screen.getAllByText(/^ref /).map((cell) => cell.textContent)).toEqual(['ref old']));
  });

  it('shows a failing command’s text', async () => {
    handlers.listMasterAuditLogPage = () => {
      throw 'Authentication required.';
    };
    handlers.listCompanyAuditLogPage = () => ({ rows: [], next_cursor: null });
    renderScreen();
    fireEvent.click(screen.getByRole('tab', { name: 'Activity' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Authentication required.');
    expect(screen.getByText('No matching activity.')).toBeTruthy();
  });
});
