// The sidebar: brand row with the collapse toggle, the quick-access row, one
// group per category (primary, a divider, secondary) and the All Tools and
// Keyboard Shortcuts buttons. It navigates straight away, without the guard:
// it is not drawn while a voucher form fills the window.
import { useState } from 'react';
import { usePermissions } from '../contexts/PermissionsContext';
import { readStored, writeStored } from '../storage';
import {
  categoryLabel,
  primaryCategories,
  quickAccess,
  screenCategories,
  screenEntryById,
  screenRegistry,
  secondaryCategories,
  type ScreenCategory,
  type ScreenEntry,
} from './screenRegistry';
import { screensInCategory } from './search';
import { canCreateAt, isInSidebar } from './visibility';

export const SIDEBAR_COLLAPSED_KEY = 'korva.sidebar-collapsed.v1';

export interface SidebarProps {
  activeItemId: string;
  onNavigate: (entry: ScreenEntry) => void;
  onOpenAllTools: () => void;
  onOpenHelp: () => void;
}

function categoryOf(id: string): ScreenCategory | undefined {
  return screenCategories.find((category) => screenRegistry.some((e) => e.category === category && e.id === id));
}

export function Sidebar({ activeItemId, onNavigate, onOpenAllTools, onOpenHelp }: SidebarProps) {
  const permissions = usePermissions();
  const [collapsed, setCollapsed] = useState(() => readStored(SIDEBAR_COLLAPSED_KEY) === '1');
  const [opened, setOpened] = useState<ReadonlySet<ScreenCategory>>(() => new Set([categoryOf(activeItemId) ?? 'Home']));
  const activeCategory = categoryOf(activeItemId);

  const storeCollapsed = (value: boolean) => {
    setCollapsed(value);
    writeStored(SIDEBAR_COLLAPSED_KEY, value ? '1' : '0');
  };
  const toggleGroup = (category: ScreenCategory) =>
    setOpened((prev) => {
      const next = new Set(prev);
      if (next.has(category)) next.delete(category);
      else next.add(category);
      return next;
    });
  const expandOnto = (category: ScreenCategory) => {
    setOpened((prev) => new Set(prev).add(category));
    storeCollapsed(false);
  };

  const groups = (categories: readonly ScreenCategory[]) =>
    categories.map((category) => {
      const entries = screensInCategory(category).filter((entry) => isInSidebar(entry, permissions));
      if (entries.length === 0) return null;
      const label = categoryLabel(category);
      const isActive = category === activeCategory;
      if (collapsed)
        return (
          <button
            key={category}
            type="button"
            className={`sidebar-chip${isActive ? ' active' : ''}`}
            title={label}
            onClick={() => expandOnto(category)}
          >
            {label.slice(0, 2).toUpperCase()}
          </button>
        );
      const open = opened.has(category) || isActive;
      return (
        <div key={category} className={`sidebar-group${isActive ? ' active' : ''}`}>
          <button type="button" className="sidebar-group-header" aria-expanded={open} onClick={() => toggleGroup(category)}>
            <span>{label}</span>
            <span className="caret" aria-hidden="true">
              {open ? '−' : '+'}
            </span>
          </button>
          {open && (
            <div className="sidebar-group-items">
              {entries.map((entry) => (
                <button
                  key={entry.id}
                  type="button"
                  className={`sidebar-item${entry.id === activeItemId ? ' active' : ''}`}
                  aria-current={entry.id === activeItemId ? 'page' : undefined}
                  onClick={() => onNavigate(entry)}
                >
                  {entry.title}
                </button>
              ))}
            </div>
          )}
        </div>
      );
    });

  const quick = quickAccess
    .map((q) => ({ ...q, entry: screenEntryById(q.id) }))
    .filter((q): q is typeof q & { entry: ScreenEntry } => q.entry !== undefined && isInSidebar(q.entry, permissions) && canCreateAt(q.entry, permissions));

  return (
    <nav className={`sidebar${collapsed ? ' collapsed' : ''}`} aria-label="Main navigation">
      <div className="sidebar-brand">
        <img src="/korva-icon.png" alt="" className="sidebar-icon" />
        {!collapsed && <span className="sidebar-name">KORVA ERP</span>}
        <button
          type="button"
          className="sidebar-toggle"
          title={collapsed ? 'Expand sidebar' : 'Collapse sidebar'}
          aria-label={collapsed ? 'Expand sidebar' : 'Collapse sidebar'}
          onClick={() => storeCollapsed(!collapsed)}
        >
          {collapsed ? '»' : '«'}
        </button>
      </div>
      {!collapsed && quick.length > 0 && (
        <div className="sidebar-quick">
          {quick.map((q) => (
            <button key={q.id} type="button" title={q.label} onClick={() => onNavigate(q.entry)}>
              {q.label}
            </button>
          ))}
        </div>
      )}
      <div className="sidebar-groups">
        {groups(primaryCategories)}
        <hr className="sidebar-divider" />
        {groups(secondaryCategories)}
      </div>
      {!collapsed && (
        <div className="sidebar-footer">
          <button type="button" onClick={onOpenAllTools}>
            All Tools
          </button>
          <button type="button" onClick={onOpenHelp}>
            Keyboard Shortcuts
          </button>
        </div>
      )}
    </nav>
  );
}
