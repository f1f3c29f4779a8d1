import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RolePermission, RoleRecord } from '../../../api/records';
import { callsOf, handlers, readyInstallation, resetCore } from '../../../test/fakeCore';

vi.mock('../../../api/commandApi.gen', async () => ({ commandApi: (await import('../../../test/fakeCore')).fakeApi }));
vi.mock('../../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../../shell/contexts/AppDataContext');
const { PermissionsProvider } = await import('../../../shell/contexts/PermissionsContext');
const { SessionProvider } = await import('../../../shell/contexts/SessionContext');
const { UsersAccessScreen } = await import('./UsersAccessScreen');

const pair = (text: string): RolePermission => {
  const [module, action] = text.split(' ');
  return { module, action };
};

function grant(...pairs: string[]) {
  handlers.getMyCompanyRolePermissions = () => pairs.map(pair);
}

const role = (id: string, name: string, description: string | null, is_builtin: boolean): RoleRecord => ({ id, name, description, is_builtin });

// A small core: the roles and their grants, which a save replaces, adding VIEW
// beside every other action as the core does.
let roles: RoleRecord[];
let stored: Record<string, RolePermission[]>;

beforeEach(() => {
  resetCore();
  readyInstallation();
  grant('USER_MANAGEMENT VIEW', 'ROLE_MANAGEMENT VIEW', 'ROLE_MANAGEMENT CREATE', 'ROLE_MANAGEMENT EDIT');
  roles = [role('OWNER', 'OWNER', 'Full system authority', true), role('VIEWER', 'VIEWER', null, true), role('CLERK', 'Clerk', 'Front office', false)];
  stored = { OWNER: [pair('SALES VIEW'), pair('SALES POST')], VIEWER: [pair('ITEMS VIEW')], CLERK: [pair('ITEMS VIEW')] };
  handlers.listRoles = () => roles;
  handlers.getRolePermissions = (id) => stored[id] ?? [];
  handlers.updateRolePermissions = (id, grants) => {
    const rows = new Map<string, RolePermission>();
    for (const g of grants) {
      rows.set(`${g.module} VIEW`, { module: g.module, action: 'VIEW' });
      rows.set(`${g.module} ${g.action}`, g);
    }
    stored[id] = [...rows.values()];
    return null;
  };
  handlers.createCustomRole = (name, description) => {
    const created = role(name.toUpperCase().replaceAll(' ', '_'), name, description ?? null, false);
    roles = [...roles, created];
    return created;
  };
});
afterEach(cleanup);

async function openTab() {
  render(
    <SessionProvider>
      <AppDataProvider>
        <PermissionsProvider>
          <UsersAccessScreen />
        </PermissionsProvider>
      </AppDataProvider>
    </SessionProvider>,
  );
  fireEvent.click(screen.getByRole('tab', { name: 'Roles & Permissions' }));
  await screen.findByRole('button', { name: /^Clerk/ });
  // The grants arrive after the first drawing; what they allow is checked after.
  await waitFor(() => expect(callsOf('getMyCompanyRolePermissions').length).toBeGreaterThan(0));
  await act(async () => {});
}

// The grid holds a box per module and action: a label query over all of them
// costs seconds on a loaded machine, so the box is found by its own label.
const box = (label: string) => {
  const found = document.querySelectorAll<HTMLInputElement>(`input[type=checkbox][aria-label="${label}"]`);
  expect(found).toHaveLength(1);
  return found[0];
};
const group = (name: string) => screen.getByRole('region', { name });
const pick = (name: string) => fireEvent.click(within(screen.getByRole('navigation', { name: 'Roles' })).getByRole('button', { name: new RegExp(`^${name}`) }));

describe('the Roles & Permissions tab', () => {
  it('lists the roles in the core’s order, marks the built-in ones and shows the first read-only', async () => {
    await openTab();
    const list = within(screen.getByRole('navigation', { name: 'Roles' }));
    expect(list.getAllByRole('listitem').map((item) => item.textContent)).toEqual(['OwnerBuilt-in', 'ViewerBuilt-in', 'Clerk']);

    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('OwnerBuilt-in — fixed template');
    expect(
      screen.getByText('Built-in roles are protected templates and cannot be edited. Create a Custom Role to grant a different combination of permissions.'),
    ).toBeTruthy();
    expect(screen.getByText('Full system authority')).toBeTruthy();
    await waitFor(() => expect(box('SALES POST').checked).toBe(true));
    expect(box('SALES CREATE').checked).toBe(false);
    expect(box('SALES POST').disabled).toBe(true);
    expect((within(group('Masters')).getByRole('button', { name: 'Select All' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Save Permissions' }) as HTMLButtonElement).disabled).toBe(true);

    // One table per group, in order, each with the module column and the ten actions.
    const tables = screen.getAllByRole('table');
    expect(tables.map((t) => t.closest('section')!.getAttribute('aria-label'))).toEqual([
      'Daily Work',
      'Masters',
      'Reports',
      'GST & Compliance',
      'Data & Integrations',
      'Administration',
      'Notifications',
      'Tax Filing',
    ]);
    expect(within(tables[1]).getAllByRole('columnheader').map((h) => h.textContent)).toEqual(['Module', 'VIEW', 'CREATE', 'EDIT', 'POST', 'CANCEL', 'ARCHIVE', 'PRINT', 'EXPORT', 'APPROVE', 'FILE']);
    expect(within(tables[1]).getAllByRole('row')).toHaveLength(3);
    expect(callsOf('getModuleCatalog')).toHaveLength(0);
    expect(callsOf('getActionCatalog')).toHaveLength(0);

    pick('Clerk');
    await waitFor(() => expect(box('ITEMS VIEW').checked).toBe(true));
    expect(box('SALES POST').checked).toBe(false);
    expect(box('ITEMS VIEW').disabled).toBe(false);
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Clerk');
    expect(screen.queryByText(/Built-in roles are protected templates/)).toBeNull();
    expect(callsOf('getRolePermissions')).toEqual([['OWNER'], ['CLERK']]);
  });

  it.each([
    ['without ROLE_MANAGEMENT EDIT', ['ROLE_MANAGEMENT VIEW', 'ROLE_MANAGEMENT CREATE'], true, false],
    ['without ROLE_MANAGEMENT CREATE', ['ROLE_MANAGEMENT VIEW', 'ROLE_MANAGEMENT EDIT'], false, true],
  ])('%s', async (_, granted, mayCreate, mayEdit) => {
    grant('USER_MANAGEMENT VIEW', ...granted);
    await openTab();
    pick('Clerk');
    await waitFor(() => expect(box('ITEMS VIEW').checked).toBe(true));
    expect(screen.queryByRole('button', { name: '+ Create Custom Role' }) !== null).toBe(mayCreate);
    expect(box('ITEMS VIEW').disabled).toBe(!mayEdit);
    expect((within(group('Daily Work')).getByRole('button', { name: 'Clear All' }) as HTMLButtonElement).disabled).toBe(!mayEdit);
    expect((screen.getByRole('button', { name: 'Save Permissions' }) as HTMLButtonElement).disabled).toBe(!mayEdit);
  });

  it('checks the name before it sends, then creates the role with no grants and selects it', async () => {
    await openTab();
    fireEvent.click(screen.getByRole('button', { name: '+ Create Custom Role' }));
    const form = within(screen.getByRole('form', { name: 'Create Custom Role' }));
    fireEvent.change(form.getByLabelText('Role Name'), { target: { value: '   ' } });
    fireEvent.click(form.getByRole('button', { name: 'Create' }));
    expect(form.getByRole('alert').textContent).toBe('Role name is required');
    expect(callsOf('createCustomRole')).toHaveLength(0);

    fireEvent.change(form.getByLabelText('Role Name'), { target: { value: ' Store Manager ' } });
    fireEvent.change(form.getByLabelText('Description'), { target: { value: '  ' } });
    fireEvent.click(form.getByRole('button', { name: 'Create' }));
    await waitFor(() => expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Store Manager'));
    expect(callsOf('createCustomRole')).toEqual([['Store Manager', null, []]]);
    expect(screen.queryByRole('form', { name: 'Create Custom Role' })).toBeNull();
    expect(within(screen.getByRole('navigation', { name: 'Roles' })).getByRole('button', { name: 'Store Manager' }).getAttribute('aria-current')).toBe('true');
    await waitFor(() => expect(callsOf('getRolePermissions').at(-1)).toEqual(['STORE_MANAGER']));
    await waitFor(() => expect(box('SALES VIEW').disabled).toBe(false));
    expect(screen.getAllByRole('checkbox').filter((b) => (b as HTMLInputElement).checked)).toHaveLength(0);
  });

  it('shows the core’s refusal of a new role in the form, and Cancel clears it', async () => {
    handlers.createCustomRole = () => {
      throw "A role named 'Owner' already exists";
    };
    await openTab();
    fireEvent.click(screen.getByRole('button', { name: '+ Create Custom Role' }));
    const form = within(screen.getByRole('form', { name: 'Create Custom Role' }));
    fireEvent.change(form.getByLabelText('Role Name'), { target: { value: 'Owner' } });
    fireEvent.change(form.getByLabelText('Description'), { target: { value: ' Second owner ' } });
    fireEvent.click(form.getByRole('button', { name: 'Create' }));
    expect((await form.findByRole('alert')).textContent).toBe("A role named 'Owner' already exists");
    expect(callsOf('createCustomRole')).toEqual([['Owner', 'Second owner', []]]);
    fireEvent.click(form.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('form', { name: 'Create Custom Role' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '+ Create Custom Role' }));
    expect((screen.getByLabelText('Role Name') as HTMLInputElement).value).toBe('');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('saves every checked pair and shows the grants the core keeps', async () => {
    await openTab();
    pick('Clerk');
    await waitFor(() => expect(box('ITEMS VIEW').checked).toBe(true));
    fireEvent.click(box('SALES POST'));
    fireEvent.click(box('ITEMS VIEW'));
    fireEvent.click(within(group('Tax Filing')).getByRole('button', { name: 'Select All' }));
    fireEvent.click(box('TAX_SETTINGS FILE'));
    fireEvent.click(within(group('Tax Filing')).getByRole('button', { name: 'Clear All' }));
    fireEvent.click(box('GST_FILE EXPORT'));
    fireEvent.click(box('NOTIFICATIONS CREATE'));
    expect(box('SALES VIEW').checked).toBe(false);

    fireEvent.click(screen.getByRole('button', { name: 'Save Permissions' }));
    await waitFor(() => expect(box('SALES VIEW').checked).toBe(true));
    expect(callsOf('updateRolePermissions')).toEqual([['CLERK', [pair('SALES POST'), pair('NOTIFICATIONS CREATE'), pair('GST_FILE EXPORT')]]]);
    expect(box('NOTIFICATIONS VIEW').checked).toBe(true);
    expect(box('GST_FILE VIEW').checked).toBe(true);
    expect(box('ITEMS VIEW').checked).toBe(false);
    expect(callsOf('getRolePermissions')).toEqual([['OWNER'], ['CLERK'], ['CLERK']]);
  });

  it('keeps the ticks and shows the text when a save is refused', async () => {
    handlers.updateRolePermissions = () => {
      throw 'You do not have permission to EDIT ROLE_MANAGEMENT.';
    };
    await openTab();
    pick('Clerk');
    await waitFor(() => expect(box('ITEMS VIEW').checked).toBe(true));
    fireEvent.click(box('ITEMS EDIT'));
    fireEvent.click(screen.getByRole('button', { name: 'Save Permissions' }));
    expect((await screen.findByRole('alert')).textContent).toBe('You do not have permission to EDIT ROLE_MANAGEMENT.');
    expect(box('ITEMS EDIT').checked).toBe(true);
    expect(callsOf('getRolePermissions')).toHaveLength(2);
  });

  it('asks before another role drops unsaved ticks', async () => {
    await openTab();
    pick('Clerk');
    await waitFor(() => expect(box('ITEMS VIEW').checked).toBe(true));
    fireEvent.click(box('ITEMS EDIT'));
    pick('Viewer');
    const dialog = within(screen.getByRole('alertdialog', { name: 'Unsaved permissions' }));
    fireEvent.click(dialog.getByRole('button', { name: 'Stay Here' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Clerk');
    expect(box('ITEMS EDIT').checked).toBe(true);

    // Unticked again, nothing is unsaved and the switch needs no answer.
    fireEvent.click(box('ITEMS EDIT'));
    pick('Owner');
    await waitFor(() => expect(box('SALES POST').checked).toBe(true));
    expect(screen.queryByRole('alertdialog')).toBeNull();

    pick('Clerk');
    await waitFor(() => expect(box('ITEMS VIEW').checked).toBe(true));
    fireEvent.click(box('ITEMS EDIT'));
    pick('Viewer');
    fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Discard & Switch' }));
    await waitFor(() => expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('ViewerBuilt-in — fixed template'));
    pick('Clerk');
    await waitFor(() => expect(box('ITEMS VIEW').checked).toBe(true));
    expect(box('ITEMS EDIT').checked).toBe(false);
    expect(callsOf('updateRolePermissions')).toHaveLength(0);
  });

  it('shows a refused list as it comes', async () => {
    handlers.listRoles = () => {
      throw 'You do not have permission to VIEW ROLE_MANAGEMENT.';
    };
    render(
      <SessionProvider>
        <AppDataProvider>
          <PermissionsProvider>
            <UsersAccessScreen />
          </PermissionsProvider>
        </AppDataProvider>
      </SessionProvider>,
    );
    fireEvent.click(screen.getByRole('tab', { name: 'Roles & Permissions' }));
    expect((await screen.findByRole('alert')).textContent).toBe('You do not have permission to VIEW ROLE_MANAGEMENT.');
    expect(screen.queryByRole('button', { name: 'Save Permissions' })).toBeNull();
  });
});
