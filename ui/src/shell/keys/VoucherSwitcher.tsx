// The voucher switcher beside every voucher screen: a panel of the nine
// voucher types, or, when compact (a window at most 1199 px wide, the
// collapse preference, or a voucher form filling the window), a narrow bar or
// a floating button that opens the same list in a drawer. Every switch goes
// through the switcher's own guard. Only the types the role may create are
// listed.
import { useState } from 'react';
import { usePermissions } from '../contexts/PermissionsContext';
import { useNavigationGuard } from '../navigation/useNavigationGuard';
import { canCreateAt } from '../navigation/visibility';
import type { ScreenEntry } from '../navigation/screenRegistry';
import { readUiPreferences, saveUiPreferences } from '../preferences';
import { useMediaQuery } from '../useMediaQuery';
import { isSwitcherEntryActive, voucherSwitcherEntries, type SwitcherEntry } from './switcherEntries';
import { GuardDialog } from './UnsavedChangesDialog';
import { useMenuKeys } from './useMenuKeys';

export const NARROW_WINDOW_QUERY = '(max-width: 1199px)';

export interface VoucherSwitcherProps {
  currentTab: string;
  currentParams?: Readonly<Record<string, string | undefined>>;
  onNavigate: (entry: ScreenEntry) => void;
  fullWindowActive: boolean;
}

// Read afresh at the moment of saving, so that members other writers changed
// since are kept.
function storeCollapsed(collapsed: boolean) {
  saveUiPreferences({ ...readUiPreferences(), voucherSwitcherCollapsed: collapsed });
}

export function VoucherSwitcher({ currentTab, currentParams, onNavigate, fullWindowActive }: VoucherSwitcherProps) {
  const guard = useNavigationGuard(onNavigate);
  const narrow = useMediaQuery(NARROW_WINDOW_QUERY);
  const [collapsed, setCollapsed] = useState(() => readUiPreferences().voucherSwitcherCollapsed === true);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const compact = narrow || collapsed || fullWindowActive;
  const permissions = usePermissions();
  const entries = voucherSwitcherEntries.filter((entry) => canCreateAt(entry.item, permissions));
  const active = entries.find((entry) => isSwitcherEntryActive(currentTab, currentParams, entry));

  const drawerKeys = useMenuKeys(compact && drawerOpen, () => setDrawerOpen(false));

  const pick = (entry: SwitcherEntry) => {
    if (entry === active) {
      setDrawerOpen(false);
      return;
    }
    // With unsaved changes the drawer stays until the dialog's choice acts.
    if (guard.requestNavigate(entry.item)) setDrawerOpen(false);
  };

  const list = (
    <ul className="switcher-list">
      {entries.map((entry) => (
        <li key={entry.id}>
          <button
            type="button"
            data-menu-item
            title={entry.label}
            className={`switcher-entry${entry === active ? ' active' : ''}`}
            aria-current={entry === active ? 'page' : undefined}
            onClick={() => pick(entry)}
          >
            <span>{entry.label}</span>
            {entry.shortcutHint && <kbd>{entry.shortcutHint}</kbd>}
          </button>
        </li>
      ))}
    </ul>
  );

  return (
    <>
      {!compact && (
        <nav className="voucher-switcher" aria-label="Voucher Switcher">
          <div className="switcher-head">
            <h2>Voucher Switcher</h2>
            <button
              type="button"
              title="Collapse"
              onClick={() => {
                setCollapsed(true);
                storeCollapsed(true);
              }}
            >
              Collapse
            </button>
          </div>
          {list}
        </nav>
      )}
      {compact && fullWindowActive && (
        <button type="button" className="switcher-float" title="Switch Voucher" onClick={() => setDrawerOpen(true)}>
          Vouchers
        </button>
      )}
      {compact && !fullWindowActive && (
        <div className="switcher-bar">
          <button type="button" onClick={() => setDrawerOpen(true)}>
            <span>Switch Voucher</span>
            {active && <span className="switcher-bar-active">{active.label}</span>}
          </button>
        </div>
      )}
      {compact && drawerOpen && (
        <div
          className="overlay switcher-drawer-overlay"
          onMouseDown={(event) => {
            if (event.target === event.currentTarget) setDrawerOpen(false);
          }}
        >
          <div
            ref={drawerKeys.ref}
            tabIndex={-1}
            className="switcher-drawer"
            role="dialog"
            aria-modal="true"
            aria-label="Voucher Switcher"
            onKeyDown={drawerKeys.onKeyDown}
          >
            <div className="switcher-head">
              <h2>Voucher Switcher</h2>
              {!narrow && !fullWindowActive && (
                <button
                  type="button"
                  title="Keep expanded"
                  onClick={() => {
                    setCollapsed(false);
                    storeCollapsed(false);
                    setDrawerOpen(false);
                  }}
                >
                  Expand
                </button>
              )}
            </div>
            {list}
          </div>
        </div>
      )}
      <GuardDialog guard={guard} afterSwitch={() => setDrawerOpen(false)} />
    </>
  );
}
