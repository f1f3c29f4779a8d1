import { beforeEach, describe, expect, it } from 'vitest';
import { permissionModuleOf, screenCategories, screenEntryById, screenRegistry, tabPermissionModules } from './screenRegistry';
import { quickFindList, readRecentScreens, recordRecentScreen, RECENT_SCREENS_KEY, screensInCategory, searchScreens } from './search';

const titles = (entries: { title: string }[]) => entries.map((e) => e.title);

describe('the screen registry', () => {
  it('has the counts the shell and sidebar rely on', () => {
    expect(screenRegistry).toHaveLength(83);
    expect(new Set(screenRegistry.map((e) => e.id)).size).toBe(83);
    expect(screenRegistry.filter((e) => e.advanced)).toHaveLength(32);
    expect(screenRegistry.filter((e) => e.sidebarHidden)).toHaveLength(33);
    expect(screenRegistry.filter((e) => e.advanced && e.sidebarHidden)).toHaveLength(14);
    expect(screenRegistry.filter((e) => !e.sidebarHidden)).toHaveLength(50);
    expect(new Set(screenRegistry.map((e) => e.tab)).size).toBe(59);
    expect(Object.keys(tabPermissionModules)).toHaveLength(22);
  });

  it('files every entry under one of the thirteen categories', () => {
    expect(screenCategories).toHaveLength(13);
    for (const entry of screenRegistry) expect(screenCategories).toContain(entry.category);
    expect(titles(screensInCategory('Parties'))).toEqual(['Customers & Suppliers', 'Receivables', 'Payables']);
  });

  it('maps only the listed tabs to a permission module', () => {
    expect(permissionModuleOf('sales')).toBe('SALES');
    expect(permissionModuleOf('companies')).toBe('COMPANY_SETTINGS');
    expect(permissionModuleOf('tax-compliance-center')).toBe('GST_RETURN');
    expect(permissionModuleOf('settings-center')).toBeUndefined();
    expect(permissionModuleOf('all-tools')).toBeUndefined();
    expect(permissionModuleOf('toString')).toBeUndefined();
    for (const tab of Object.keys(tabPermissionModules)) expect(screenRegistry.some((e) => e.tab === tab)).toBe(true);
  });

  it('carries the params of entries that share a tab', () => {
    expect(screenEntryById('receipt-notes')?.params).toEqual({ subTab: 'receipt' });
    expect(screenEntryById('profit-and-loss')?.params).toEqual({ reportTab: 'pl' });
    expect(screenEntryById('import-parties')?.params).toEqual({ importType: 'LEDGERS' });
    expect(screenEntryById('settings-backup')?.params).toEqual({ settingsCategory: 'data-backup' });
  });
});

describe('screen search', () => {
  it.each([
    ['  GSTR  ', ['GST & CA', 'GSTR-1 Working', 'GSTR-3B Working', '2B / ITC Reconciliation']],
    ['notes sales', ['Delivery Notes', 'Credit Notes']],
    ['customers & suppliers', ['Customers & Suppliers']],
  ])('%j finds %j in registry order', (query, expected) => {
    expect(titles(searchScreens(query))).toEqual(expected);
  });

  it('finds the whole Data & Tally category and GST & CA for "tally"', () => {
    const found = searchScreens('tally');
    expect(found).toHaveLength(15);
    expect(found.filter((e) => e.category === 'Data & Tally')).toHaveLength(14);
    expect(found.map((e) => e.id)).toContain('gst-ca-hub');
  });

  it('lists everything for a blank query', () => {
    expect(searchScreens('   ')).toHaveLength(83);
  });
});

describe('recent screens', () => {
  beforeEach(() => localStorage.clear());

  it('keeps the last eight, newest first, without repeats', () => {
    const ids = ['dashboard', 'sales-invoice', 'receipt', 'payment', 'journal', 'contra', 'items', 'parties', 'about'];
    for (const id of ids) recordRecentScreen(id);
    expect(readRecentScreens()).toEqual([...ids].reverse().slice(0, 8));
    recordRecentScreen('journal');
    expect(readRecentScreens()).toEqual(['journal', 'about', 'parties', 'items', 'contra', 'payment', 'receipt', 'sales-invoice']);
  });

  it.each([['not json'], ['{"a":1}'], ['"dashboard"']])('reads %j as no recent screens', (stored) => {
    localStorage.setItem(RECENT_SCREENS_KEY, stored);
    expect(readRecentScreens()).toEqual([]);
  });
});

describe('the Quick Find list', () => {
  it('shows the registry from Dashboard to Cost Centres when nothing was opened', () => {
    const { rows, recentCount } = quickFindList('', []);
    expect(recentCount).toBe(0);
    expect(rows).toHaveLength(30);
    expect(rows[0].title).toBe('Dashboard');
    expect(rows[29].title).toBe('Cost Centres');
  });

  it('puts recent screens first and drops ids without an entry', () => {
    const { rows, recentCount } = quickFindList('', ['no-such-screen', 'sales-invoice', 'gone']);
    expect(recentCount).toBe(1);
    expect(rows).toHaveLength(30);
    expect(rows[0].title).toBe('Sales Invoice');
    expect(rows[1].title).toBe('Dashboard');
    expect(rows.filter((e) => e.id === 'sales-invoice')).toHaveLength(1);
  });

  it('shows no recents for a query', () => {
    const { rows, recentCount } = quickFindList('journal', ['sales-invoice']);
    expect(recentCount).toBe(0);
    expect(titles(rows)).toEqual(['Journal']);
  });
});
