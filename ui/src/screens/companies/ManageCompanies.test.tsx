import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CompanyAccessRecord, UserRecord } from '../../api/records';
import { callsOf, company, handlers, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { PermissionsProvider } = await import('../../shell/contexts/PermissionsContext');
const { SessionProvider } = await import('../../shell/contexts/SessionContext');
const { ManageCompanies } = await import('./ManageCompanies');

function renderScreen() {
  return render(
    <SessionProvider>
      <AppDataProvider>
        <PermissionsProvider>
          <ManageCompanies />
        </PermissionsProvider>
      </AppDataProvider>
    </SessionProvider>,
  );
}

const member = (user_id: string, display_name: string, role_id: string, status = 'ACTIVE'): CompanyAccessRecord => ({
  user_id,
  display_name,
  email: null,
  role_id,
  status,
});
const user = (id: string, display_name: string) => ({ id, display_name }) as UserRecord;
const cells = (row: HTMLElement) => within(row).getAllByRole('cell').map((c) => c.textContent);

function manager(may: boolean) {
  handlers.getMyCompanyRolePermissions = () => [
    { module: 'COMPANY_SETTINGS', action: 'VIEW' },
    ...(may ? [{ module: 'USER_MANAGEMENT', action: 'EDIT' }] : []),
  ];
}

beforeEach(() => {
  resetCore();
  readyInstallation();
  const acme = company('c1', 'Acme Traders', { gstin: '27AACA1234A1Z5', state: 'Maharashtra' });
  let beta = company('c2', 'beta exports');
  handlers.listCompanies = () => [acme, beta];
  handlers.listMyCompanyAccess = () => [
    { company_id: 'c1', company_name: 'Acme Traders', role_id: 'OWNER' },
    { company_id: 'c2', company_name: 'beta exports', role_id: 'ACCOUNTANT' },
  ];
  handlers.setAllowNegativeStock = (_, allow) => {
    beta = { ...beta, allow_negative_stock: allow };
    return null;
  };
  manager(true);
});
afterEach(cleanup);

describe('Manage Companies', () => {
  it('lists the accessible companies with the active year on the open one only', async () => {
    renderScreen();
    const acme = (await screen.findByRole('cell', { name: 'Acme Traders' })).closest('tr')!;
    await within(acme).findByRole('button', { name: 'Manage Access' });
    expect(cells(acme)).toEqual(['Acme Traders', '27AACA1234A1Z5', 'Maharashtra', '2024-25', 'OWNER', 'Active', 'OpenManage AccessNegative Stock: Blocked']);
    const beta = screen.getByRole('cell', { name: 'beta exports' }).closest('tr')!;
    expect(cells(beta).slice(0, 6)).toEqual(['beta exports', '—', '—', '—', 'ACCOUNTANT', 'Active']);
    expect(screen.queryByRole('form')).toBeNull();
  });

  it('shows member management only to those who may edit users', async () => {
    manager(false);
    renderScreen();
    const beta = (await screen.findByRole('cell', { name: 'beta exports' })).closest('tr')!;
    await waitFor(() => expect(callsOf('getMyCompanyRolePermissions')).toHaveLength(1));
    expect(within(beta).getAllByRole('button').map((b) => b.textContent)).toEqual(['Switch']);
  });

  it('sends the negation of the negative-stock switch and shows the reloaded value', async () => {
    renderScreen();
    const beta = (await screen.findByRole('cell', { name: 'beta exports' })).closest('tr')!;
    const blocked = await within(beta).findByRole('button', { name: 'Negative Stock: Blocked' });
    await act(async () => fireEvent.click(blocked));
    expect(callsOf('setAllowNegativeStock')).toEqual([['c2', true]]);
    expect(await within(beta).findByRole('button', { name: 'Negative Stock: Allowed' })).toBeTruthy();
  });

  it('opens the creation form at once when no company is accessible', async () => {
    handlers.listMyCompanyAccess = () => [];
    handlers.getActiveCompany = () => null;
    renderScreen();
    expect(await screen.findByRole('button', { name: 'Create Company' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.getByText('No company access assigned.')).toBeTruthy();
  });
});

describe('the Manage Access dialog', () => {
  let access: CompanyAccessRecord[];
  beforeEach(() => {
    access = [member('u1', 'Asha Rao', 'OWNER'), member('u2', 'Ravi Kumar', 'VIEWER', 'INACTIVE')];
    handlers.listCompanyAccess = () => access;
    handlers.listUsers = () => [user('u1', 'Asha Rao'), user('u2', 'Ravi Kumar')];
    handlers.listRoles = () => ['OWNER', 'ACCOUNTANT', 'VIEWER'].map((id) => ({ id, name: id, description: null, is_builtin: true }));
  });

  async function openDialog() {
    renderScreen();
    const acme = (await screen.findByRole('cell', { name: 'Acme Traders' })).closest('tr')!;
    fireEvent.click(await within(acme).findByRole('button', { name: 'Manage Access' }));
    const dialog = await screen.findByRole('dialog', { name: 'Companies & Roles — Acme Traders' });
    await within(dialog).findByRole('cell', { name: 'Asha Rao' });
    return dialog;
  }

  it('lists the active members and offers the others for a grant, enabled once both are chosen', async () => {
    handlers.grantCompanyAccess = (_, userId, roleId) => {
      access = [access[0], member(userId, 'Ravi Kumar', roleId)];
      return null;
    };
    const dialog = await openDialog();
    expect(within(dialog).queryByRole('cell', { name: 'Ravi Kumar' })).toBeNull();
    const who = within(dialog).getByLabelText('Grant Access — User') as HTMLSelectElement;
    expect([...who.options].map((o) => o.text)).toEqual(['Select a user…', 'Ravi Kumar']);
    const grant = within(dialog).getByRole('button', { name: 'Grant Access' }) as HTMLButtonElement;
    fireEvent.change(who, { target: { value: 'u2' } });
    expect(grant.disabled).toBe(true);
    fireEvent.change(within(dialog).getByLabelText('Role'), { target: { value: 'ACCOUNTANT' } });
    expect(grant.disabled).toBe(false);
    await act(async () => fireEvent.click(grant));
    expect(callsOf('grantCompanyAccess')).toEqual([['c1', 'u2', 'ACCOUNTANT']]);
    expect(await within(dialog).findByRole('cell', { name: 'Ravi Kumar' })).toBeTruthy();
    expect(who.value).toBe('');
    expect(callsOf('listCompanyAccess')).toHaveLength(2);
  });

  it('shows a refusal above the table and the stored role again', async () => {
    handlers.changeCompanyAccessRole = () => {
      throw 'At least one active Owner is required for this company.';
    };
    const dialog = await openDialog();
    const role = within(dialog).getByLabelText('Role of Asha Rao') as HTMLSelectElement;
    await act(async () => fireEvent.change(role, { target: { value: 'VIEWER' } }));
    expect(callsOf('changeCompanyAccessRole')).toEqual([['c1', 'u1', 'VIEWER']]);
    expect(within(dialog).getByRole('alert').textContent).toBe('At least one active Owner is required for this company.');
    await waitFor(() => expect(callsOf('listCompanyAccess')).toHaveLength(2));
    expect(role.value).toBe('OWNER');
  });

  it('opens with the focus in its first field and closes on Escape, wherever the focus is', async () => {
    let dialog = await openDialog();
    expect(document.activeElement).toBe(within(dialog).getByLabelText('Grant Access — User'));
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    cleanup();
    dialog = await openDialog();
    (document.activeElement as HTMLElement).blur();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('says when no one has access', async () => {
    handlers.revokeCompanyAccess = () => {
      access = [];
      return null;
    };
    const dialog = await openDialog();
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: 'Remove Company Access' })));
    expect(callsOf('revokeCompanyAccess')).toEqual([['c1', 'u1']]);
    expect(await within(dialog).findByText('No one has access to this company yet.')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
