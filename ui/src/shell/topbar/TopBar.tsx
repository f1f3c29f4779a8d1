// The bar above every screen: connection mode, the company menu (switches go
// through the company-switch guard), the financial-year menu, today's date,
// the Quick Find trigger, "+ New" and the user menu with the password change,
// lock and logout. At most one of its three menus is open; a press anywhere
// outside the bar closes it.
import { useEffect, useRef, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { FinancialYear } from '../../api/records';
import { useAppData } from '../contexts/AppDataContext';
import { useSession } from '../contexts/SessionContext';
import { currentFinancialYear, formatDateRange, roleLabel } from '../format';
import { GuardDialog } from '../keys/UnsavedChangesDialog';
import { LongText } from '../LongText';
import { useMenuKeys } from '../keys/useMenuKeys';
import { screenEntryById, type ScreenEntry } from '../navigation/screenRegistry';
import { RETURN_TO_COMPANY_SELECTOR, useCompanySwitchGuard } from '../navigation/useNavigationGuard';
import { ChangePasswordDialog } from './ChangePasswordDialog';
import { connectionLabel, financialYearLabel, todayLabel } from './labels';
import { NewMenu } from './NewMenu';
import { useConnectionState } from './useConnectionState';
import './topbar.css';

export interface TopBarProps {
  onOpenQuickFind: () => void;
  onNavigate: (entry: ScreenEntry) => void;
  onSwitchCompany: () => void;
}

type Menu = 'company' | 'year' | 'user' | null;

export function TopBar({ onOpenQuickFind, onNavigate, onSwitchCompany }: TopBarProps) {
  const { session, refresh } = useSession();
  const { activeCompany, accessibleCompanies, financialYears, selectCompany, refreshFinancialYears, teamModeVersion } = useAppData();
  const connection = useConnectionState(activeCompany?.id ?? null, teamModeVersion);
  const [menu, setMenu] = useState<Menu>(null);
  // The text of a failed year change, lock or logout, shown in its menu.
  const [menuError, setMenuError] = useState<string | null>(null);
  const [passwordFor, setPasswordFor] = useState<string | null>(null);
  const bar = useRef<HTMLElement>(null);

  const guard = useCompanySwitchGuard(async (target) => {
    if (target === RETURN_TO_COMPANY_SELECTOR) onSwitchCompany();
    else await selectCompany(target);
  });

  const openMenu = (which: Menu) => {
    setMenuError(null);
    setMenu(which);
  };
  const toggle = (which: Menu) => openMenu(menu === which ? null : which);
  const closeMenu = () => openMenu(null);
  const companyKeys = useMenuKeys(menu === 'company', closeMenu);
  const yearKeys = useMenuKeys(menu === 'year', closeMenu);
  const userKeys = useMenuKeys(menu === 'user', closeMenu);

  useEffect(() => {
    if (menu === null) return;
    const onPress = (event: MouseEvent) => {
      if (!bar.current?.contains(event.target as Node)) openMenu(null);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [menu]);

  const attempt = async (action: () => Promise<unknown>) => {
    setMenuError(null);
    try {
      await action();
      openMenu(null);
    } catch (reason) {
      setMenuError(String(reason));
    }
  };

  const navigateTo = (id: string) => {
    openMenu(null);
    const entry = screenEntryById(id);
    if (entry) onNavigate(entry);
  };

  const currentYear = activeCompany ? currentFinancialYear(financialYears) : null;
  const pickYear = (year: FinancialYear) => {
    if (!activeCompany || year.id === currentYear?.id) {
      openMenu(null);
      return;
    }
    void attempt(async () => {
      await commandApi.setCurrentFinancialYear(activeCompany.id, year.id);
      await refreshFinancialYears();
    });
  };

  const user = session?.logged_in ? session.user : null;

  return (
    <>
      <header ref={bar} className="top-bar">
        {connection && (
          <span className={`connection-mode connection-${connection.toLowerCase()}`} title="Accounting data connection mode">
            {connectionLabel(connection)}
          </span>
        )}
        <div className="top-bar-menu">
          <button type="button" className="top-bar-button" aria-expanded={menu === 'company'} onClick={() => toggle('company')}>
            <LongText text={activeCompany?.name ?? 'No company selected'} />
          </button>
          {menu === 'company' && (
            <div ref={companyKeys.ref} className="menu" role="menu" aria-label="Companies" onKeyDown={companyKeys.onKeyDown}>
              {accessibleCompanies.length === 0 && <p className="muted menu-line">No company access assigned</p>}
              {accessibleCompanies.map((company) => {
                const isActive = company.id === activeCompany?.id;
                return (
                  <button
                    key={company.id}
                    type="button"
                    role="menuitemradio"
                    aria-checked={isActive}
                    className={`menu-company${isActive ? ' active' : ''}`}
                    onClick={() => {
                      openMenu(null);
                      if (!isActive) guard.requestSwitch(company.id);
                    }}
                  >
                    <LongText text={company.name} />
                    <span className="muted small">{roleLabel(company.role_id)}</span>
                  </button>
                );
              })}
              <hr className="menu-divider" />
              <button
                type="button"
                role="menuitem"
                onClick={() => {
                  openMenu(null);
                  guard.requestSwitch(RETURN_TO_COMPANY_SELECTOR);
                }}
              >
                Switch Company
              </button>
              <button type="button" role="menuitem" onClick={() => navigateTo('companies')}>
                + Create Company
              </button>
              <button type="button" role="menuitem" onClick={() => navigateTo('companies')}>
                Manage Companies
              </button>
            </div>
          )}
        </div>
        {activeCompany && currentYear && (
          <div className="top-bar-menu">
            <button
              type="button"
              className="top-bar-button"
              title={formatDateRange(currentYear.start_date, currentYear.end_date)}
              aria-expanded={menu === 'year'}
              onClick={() => toggle('year')}
            >
              {financialYearLabel(currentYear.start_date, currentYear.end_date)}
            </button>
            {menu === 'year' && (
              <div ref={yearKeys.ref} className="menu" role="menu" aria-label="Financial years" onKeyDown={yearKeys.onKeyDown}>
                {financialYears.map((year) => (
                  <button
                    key={year.id}
                    type="button"
                    role="menuitemradio"
                    aria-checked={year.id === currentYear.id}
                    className={year.id === currentYear.id ? 'active' : undefined}
                    title={formatDateRange(year.start_date, year.end_date)}
                    onClick={() => pickYear(year)}
                  >
                    {financialYearLabel(year.start_date, year.end_date)}
                    {year.is_closed ? ' · closed' : ''}
                  </button>
                ))}
                {menuError && <p className="error small menu-line">{menuError}</p>}
              </div>
            )}
          </div>
        )}
        <span className="top-bar-date muted">{todayLabel()}</span>
        <button type="button" className="quick-find-trigger" onClick={onOpenQuickFind}>
          <span>Search screens, reports, tools…</span>
          <kbd>Ctrl+K</kbd>
        </button>
        <NewMenu onNavigate={onNavigate} />
        {session?.logged_in && (
          <div className="top-bar-menu">
            <button type="button" className="top-bar-button" aria-expanded={menu === 'user'} onClick={() => toggle('user')}>
              {user?.display_name ?? 'User'}
            </button>
            {menu === 'user' && (
              <div ref={userKeys.ref} className="menu menu-right" role="menu" aria-label="User" onKeyDown={userKeys.onKeyDown}>
                <p className="muted menu-line">{roleLabel(user?.role)}</p>
                <button
                  type="button"
                  role="menuitem"
                  disabled={!user}
                  onClick={() => {
                    openMenu(null);
                    if (user) setPasswordFor(user.id);
                  }}
                >
                  Change Password
                </button>
                <button type="button" role="menuitem" onClick={() =>
                    void attempt(async () => {
                      await commandApi.lockSession();
                      await refresh();
                    })
                  }>
                  Lock
                </button>
                <button type="button" role="menuitem" onClick={() =>
                    void attempt(async () => {
                      await commandApi.logout();
                      await refresh();
                    })
                  }>
                  Logout
                </button>
                {menuError && <p className="error small menu-line">{menuError}</p>}
              </div>
            )}
          </div>
        )}
      </header>
      {passwordFor !== null && <ChangePasswordDialog userId={passwordFor} onClose={() => setPasswordFor(null)} />}
      <GuardDialog guard={guard} />
    </>
  );
}
