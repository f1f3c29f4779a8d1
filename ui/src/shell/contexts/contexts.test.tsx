import { act, cleanup, render, renderHook } from '@testing-library/react';
import { useState, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FinancialYear, RolePermission } from '../../api/records';
import { callsOf, company, deferred, handlers, resetCore, session, year } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));

const { AppDataProvider, useAppData, deriveAccessibleCompanies } = await import('./AppDataContext');
const { PermissionsProvider, usePermissions } = await import('./PermissionsContext');
const { SessionProvider, useSession } = await import('./SessionContext');
const voucher = await import('./VoucherContexts');

const acme = company('c1', 'Acme Traders');
const bharat = company('c2', 'Bharat Stores');

function Providers({ children }: { children: ReactNode }) {
  return (
    <SessionProvider>
      <AppDataProvider>
        <PermissionsProvider>{children}</PermissionsProvider>
      </AppDataProvider>
    </SessionProvider>
  );
}

function useEverything() {
  return { data: useAppData(), permissions: usePermissions(), session: useSession() };
}

const settle = () => act(async () => {});

beforeEach(() => {
  resetCore();
  handlers.getSessionInfo = () => session('READY');
  handlers.listCompanies = () => [acme, bharat];
  handlers.listMyCompanyAccess = () => [
    { company_id: 'c2', company_name: 'Bharat Stores', role_id: 'ACCOUNTANT' },
    { company_id: 'c1', company_name: 'Acme Traders', role_id: 'OWNER' },
  ];
});
afterEach(cleanup);

describe('permissions', () => {
  it('grants exactly the upper-case pairs the core returned', async () => {
    handlers.getActiveCompany = () => acme;
    handlers.listFinancialYears = () => [];
    handlers.getMyCompanyRolePermissions = () => [
      { module: 'SALES', action: 'VIEW' },
      { module: 'purchase', action: 'view' },
    ];
    const { result } = renderHook(useEverything, { wrapper: Providers });
    await settle();
    const { can, loading } = result.current.permissions;
    expect(loading).toBe(false);
    expect(can('SALES', 'VIEW')).toBe(true);
    expect(can('sales', 'view')).toBe(false);
    expect(can('SALES', 'CREATE')).toBe(false);
    expect(can('PURCHASE', 'VIEW')).toBe(false);
  });

  it('applies only the list of the company that is active now', async () => {
    let active = acme;
    handlers.getActiveCompany = () => active;
    handlers.setActiveCompany = (id) => {
      active = id === 'c2' ? bharat : acme;
      return null;
    };
    handlers.listFinancialYears = () => [];
    const first = deferred<RolePermission[]>();
    handlers.getMyCompanyRolePermissions = (id) => (id === 'c1' ? first.promise : [{ module: 'DASHBOARD', action: 'VIEW' }]);
    const { result } = renderHook(useEverything, { wrapper: Providers });
    await settle();
    expect(result.current.permissions.loading).toBe(true);
    await act(() => result.current.data.selectCompany('c2'));
    await settle();
    await act(async () => first.resolve([{ module: 'SALES', action: 'VIEW' }]));
    expect(result.current.permissions.can('DASHBOARD', 'VIEW')).toBe(true);
    expect(result.current.permissions.can('SALES', 'VIEW')).toBe(false);
  });

  it('refuses everything without an active company, without asking the core', async () => {
    handlers.getActiveCompany = () => null;
    const { result } = renderHook(useEverything, { wrapper: Providers });
    await settle();
    expect(result.current.permissions.loading).toBe(false);
    expect(result.current.permissions.can('DASHBOARD', 'VIEW')).toBe(false);
    expect(callsOf('getMyCompanyRolePermissions')).toHaveLength(0);
    expect(callsOf('listFinancialYears')).toHaveLength(0);
    expect(result.current.data.financialYears).toEqual([]);
  });

  it('refuses everything when the list cannot be fetched', async () => {
    handlers.getActiveCompany = () => acme;
    handlers.listFinancialYears = () => [];
    const { result } = renderHook(useEverything, { wrapper: Providers });
    await settle();
    expect(result.current.permissions.loading).toBe(false);
    expect(result.current.permissions.can('DASHBOARD', 'VIEW')).toBe(false);
  });

  it('answers loading and no outside its provider', () => {
    const { result } = renderHook(usePermissions);
    expect(result.current.loading).toBe(true);
    expect(result.current.can('DASHBOARD', 'VIEW')).toBe(false);
  });
});

describe('company data', () => {
  it('keeps accessible companies in the order of the company list, with the role', () => {
    const rows = [
      { company_id: 'c2', company_name: 'Bharat Stores', role_id: 'ACCOUNTANT' },
      { company_id: 'inactive', company_name: 'Old', role_id: 'OWNER' },
      { company_id: 'c1', company_name: 'Acme Traders', role_id: 'OWNER' },
    ];
    expect(deriveAccessibleCompanies([acme, bharat], rows).map((c) => [c.id, c.role_id])).toEqual([
      ['c1', 'OWNER'],
      ['c2', 'ACCOUNTANT'],
    ]);
  });

  it('replaces nothing when one of the three company calls fails', async () => {
    handlers.getActiveCompany = () => acme;
    handlers.listFinancialYears = () => [];
    handlers.getMyCompanyRolePermissions = () => [];
    const { result } = renderHook(useEverything, { wrapper: Providers });
    await settle();
    expect(result.current.data.accessibleCompanies).toHaveLength(2);
    handlers.listCompanies = () => [bharat];
    handlers.listMyCompanyAccess = () => {
      throw 'Authentication required.';
    };
    await act(() => result.current.data.refreshCompanies());
    expect(result.current.data.error).toBe('Authentication required.');
    expect(result.current.data.companies).toEqual([acme, bharat]);
    expect(result.current.data.activeCompany).toEqual(acme);
    expect(result.current.data.loading).toBe(false);
  });

  it('keeps the active company and reports the text when selecting fails', async () => {
    handlers.getActiveCompany = () => acme;
    handlers.listFinancialYears = () => [];
    handlers.getMyCompanyRolePermissions = () => [];
    handlers.setActiveCompany = () => {
      throw 'You do not have access to this company.';
    };
    const { result } = renderHook(useEverything, { wrapper: Providers });
    await settle();
    await act(() => result.current.data.selectCompany('c2'));
    expect(result.current.data.error).toBe('You do not have access to this company.');
    expect(result.current.data.activeCompany).toEqual(acme);
  });

  it('drops financial years that arrive for a company no longer active', async () => {
    let active = acme;
    handlers.getActiveCompany = () => active;
    handlers.setActiveCompany = (id) => {
      active = id === 'c2' ? bharat : acme;
      return null;
    };
    handlers.getMyCompanyRolePermissions = () => [];
    const late = deferred<FinancialYear[]>();
    handlers.listFinancialYears = (id) => (id === 'c1' ? late.promise : [year('c2', '2025-04-01', '2026-03-31')]);
    const { result } = renderHook(useEverything, { wrapper: Providers });
    await settle();
    await act(() => result.current.data.selectCompany('c2'));
    await settle();
    await act(async () => late.resolve([year('c1', '2024-04-01', '2025-03-31')]));
    expect(result.current.data.financialYears.map((y) => y.company_id)).toEqual(['c2']);
  });
});

describe('hooks outside their providers', () => {
  it.each([
    ['useSession', () => useSession(), 'useSession must be used within SessionProvider'],
    ['useAppData', () => useAppData(), 'useAppData must be used within AppDataProvider'],
    ['useVoucherEntryContext', () => voucher.useVoucherEntryContext(), 'useVoucherEntryContext must be used within VoucherEntryProvider'],
    [
      'useVoucherWorkspaceContext',
      () => voucher.useVoucherWorkspaceContext(),
      'useVoucherWorkspaceContext must be used within VoucherWorkspaceProvider',
    ],
    ['useVoucherFormRegistration', () => voucher.useVoucherFormRegistration(true, { isDirty: false }), 'useVoucherEntryContext must be used within VoucherEntryProvider'],
  ])('%s fails with its text', (_, hook, text) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(hook)).toThrow(text);
    vi.restoreAllMocks();
  });
});

describe('voucher contexts', () => {
  function Harness({ children }: { children: ReactNode }) {
    return (
      <voucher.VoucherEntryProvider>
        <voucher.VoucherWorkspaceProvider>{children}</voucher.VoucherWorkspaceProvider>
      </voucher.VoucherEntryProvider>
    );
  }

  it('registers an open form and forgets it when it closes', () => {
    const save = async () => true;
    function Form({ dirty }: { dirty: boolean }) {
      voucher.useVoucherFormRegistration(true, { isDirty: dirty, onSaveDraft: save });
      voucher.useVoucherWorkspace(true);
      return null;
    }
    let seen: { info: unknown; active: boolean } = { info: null, active: false };
    function Reader() {
      seen = { info: voucher.useVoucherEntryContext().info, active: voucher.useVoucherWorkspaceContext().active };
      return null;
    }
    let setShown: (shown: boolean) => void = () => {};
    let setDirty: (dirty: boolean) => void = () => {};
    function Page() {
      const [shown, show] = useState(true);
      const [dirty, markDirty] = useState(false);
      setShown = show;
      setDirty = markDirty;
      return (
        <>
          {shown && <Form dirty={dirty} />}
          <Reader />
        </>
      );
    }
    render(
      <Harness>
        <Page />
      </Harness>,
    );
    expect(seen).toEqual({ info: { isDirty: false, onSaveDraft: save }, active: true });
    act(() => setDirty(true));
    expect(seen.info).toEqual({ isDirty: true, onSaveDraft: save });
    act(() => setShown(false));
    expect(seen).toEqual({ info: null, active: false });
  });
});
