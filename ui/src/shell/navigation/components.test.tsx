// The sidebar, Quick Find and All Tools as a user meets them. Outside a
// permissions provider everything counts as still loading, so all is shown.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AllTools } from './AllTools';
import { QuickFind } from './QuickFind';
import { RECENT_SCREENS_KEY } from './search';
import { screenEntryById } from './screenRegistry';
import { Sidebar, SIDEBAR_COLLAPSED_KEY } from './Sidebar';
import { VoucherEntryProvider } from '../contexts/VoucherContexts';
import type { PermissionsContextValue } from '../contexts/PermissionsContext';
import type { ReactElement } from 'react';

// The permissions every component here reads; a test may replace them.
const loadingPermissions: PermissionsContextValue = { loading: true, can: () => false };
let permissions = loadingPermissions;
vi.mock('../contexts/PermissionsContext', () => ({ usePermissions: () => permissions }));

beforeEach(() => {
  localStorage.clear();
  permissions = loadingPermissions;
});
afterEach(cleanup);

const noop = () => {};
// Quick Find asks the unsaved-changes guard, which reads the open voucher form.
const renderQuickFind = (ui: ReactElement) => render(ui, { wrapper: VoucherEntryProvider });

describe('Sidebar', () => {
  it('opens the group of the current screen and labels Parties for people', () => {
    render(<Sidebar activeItemId="receipt" onNavigate={noop} onOpenAllTools={noop} onOpenHelp={noop} />);
    const nav = within(screen.getByRole('navigation'));
    expect(nav.getByRole('button', { name: 'Cash & Bank' }).getAttribute('aria-expanded')).toBe('true');
    expect(nav.getByRole('button', { name: 'Receipt', current: 'page' })).toBeTruthy();
    fireEvent.click(nav.getByRole('button', { name: 'Customers & Suppliers' }));
    // The Parties group holds one visible entry: its other two are sidebar-hidden.
    expect(nav.getAllByRole('button', { name: 'Customers & Suppliers' })).toHaveLength(2);
    expect(nav.queryByRole('button', { name: 'Receivables' })).toBeNull();
  });

  it('collapses to two-letter buttons, stores it, and expands onto a group', () => {
    const { unmount } = render(<Sidebar activeItemId="dashboard" onNavigate={noop} onOpenAllTools={noop} onOpenHelp={noop} />);
    fireEvent.click(screen.getByRole('button', { name: 'Collapse sidebar' }));
    expect(localStorage.getItem(SIDEBAR_COLLAPSED_KEY)).toBe('1');
    unmount();
    render(<Sidebar activeItemId="dashboard" onNavigate={noop} onOpenAllTools={noop} onOpenHelp={noop} />);
    // Every E-Commerce screen is sidebar-hidden, so its group ("E-") is not drawn.
    const chips = ['HO', 'SA', 'PU', 'CU', 'IT', 'CA', 'AC', 'GS', 'RE', 'DA', 'SE', 'HE'];
    const nav = within(screen.getByRole('navigation'));
    expect(nav.getAllByRole('button').map((b) => b.textContent)).toEqual(['»', ...chips]);
    expect(nav.getByRole('button', { name: 'CU' }).getAttribute('title')).toBe('Customers & Suppliers');
    fireEvent.click(nav.getByRole('button', { name: 'GS' }));
    expect(localStorage.getItem(SIDEBAR_COLLAPSED_KEY)).toBe('0');
    expect(nav.getByRole('button', { name: 'GST & Compliance' }).getAttribute('aria-expanded')).toBe('true');
    expect(nav.getByRole('button', { name: 'GST & CA' })).toBeTruthy();
  });

  it('hands entries to navigate, and All Tools to its own callback', () => {
    const onNavigate = vi.fn();
    const onOpenAllTools = vi.fn();
    render(<Sidebar activeItemId="dashboard" onNavigate={onNavigate} onOpenAllTools={onOpenAllTools} onOpenHelp={noop} />);
    fireEvent.click(screen.getByRole('button', { name: 'New Purchase' }));
    expect(onNavigate).toHaveBeenCalledWith(screenEntryById('purchase-invoice'));
    fireEvent.click(screen.getByRole('button', { name: 'All Tools' }));
    expect(onOpenAllTools).toHaveBeenCalled();
  });
});

describe('QuickFind', () => {
  const input = () => screen.getByPlaceholderText('Search screens, reports, tools…');
  const rows = () => screen.queryAllByRole('option').map((o) => o.textContent);

  it('shows recents under their heading, then all screens', () => {
    localStorage.setItem(RECENT_SCREENS_KEY, JSON.stringify(['no-such-screen', 'sales-invoice', 'gone']));
    renderQuickFind(<QuickFind open onClose={noop} onNavigate={noop} />);
    expect(screen.getByText('Recently Opened')).toBeTruthy();
    expect(screen.getByText('All Screens')).toBeTruthy();
    expect(rows()).toHaveLength(30);
    expect(rows()[0]).toBe('Sales InvoiceSales');
    expect(rows()[1]).toBe('DashboardHome');
    expect(localStorage.getItem(RECENT_SCREENS_KEY)).toBe(JSON.stringify(['no-such-screen', 'sales-invoice', 'gone']));
  });

  it('moves the selection with the arrows, within the list, and opens with Enter', () => {
    const onNavigate = vi.fn();
    const onClose = vi.fn();
    renderQuickFind(<QuickFind open onClose={onClose} onNavigate={onNavigate} />);
    fireEvent.change(input(), { target: { value: 'gstr' } });
    expect(rows()).toEqual(['GST & CAGST & Compliance', 'GSTR-1 WorkingGST & Compliance', 'GSTR-3B WorkingGST & Compliance', '2B / ITC ReconciliationGST & Compliance']);
    for (let i = 0; i < 6; i++) fireEvent.keyDown(input(), { key: 'ArrowDown' });
    fireEvent.keyDown(input(), { key: 'ArrowUp' });
    fireEvent.keyDown(input(), { key: 'Enter' });
    expect(onNavigate).toHaveBeenCalledWith(screenEntryById('gstr3b'));
    expect(onClose).toHaveBeenCalled();
  });

  it('keeps the selected screen when the permissions arrive and the rows move under it', () => {
    const onNavigate = vi.fn();
    const { rerender } = renderQuickFind(<QuickFind open onClose={noop} onNavigate={onNavigate} />);
    fireEvent.change(input(), { target: { value: 'gstr' } });
    fireEvent.keyDown(input(), { key: 'ArrowDown' });
    fireEvent.keyDown(input(), { key: 'ArrowDown' });
    expect(screen.getByRole('option', { selected: true }).textContent).toBe('GSTR-3B WorkingGST & Compliance');
    // The role turns out to lack GSTR-1: the row above the selection goes.
    permissions = { loading: false, can: (module) => module !== 'GSTR1' };
    rerender(<QuickFind open onClose={noop} onNavigate={onNavigate} />);
    expect(rows()).toEqual(['GST & CAGST & Compliance', 'GSTR-3B WorkingGST & Compliance', '2B / ITC ReconciliationGST & Compliance']);
    expect(screen.getByRole('option', { selected: true }).textContent).toBe('GSTR-3B WorkingGST & Compliance');
    fireEvent.keyDown(input(), { key: 'Enter' });
    expect(onNavigate).toHaveBeenLastCalledWith(screenEntryById('gstr3b'));
    // When the selected screen itself goes, the selection falls back to the first row.
    permissions = { loading: false, can: (module) => module !== 'GSTR1' && module !== 'GSTR3B' };
    rerender(<QuickFind open onClose={noop} onNavigate={onNavigate} />);
    expect(screen.getByRole('option', { selected: true }).textContent).toBe('GST & CAGST & Compliance');
    fireEvent.keyDown(input(), { key: 'Enter' });
    expect(onNavigate).toHaveBeenLastCalledWith(screenEntryById('gst-ca-hub'));
  });

  it('does nothing on Enter with no match, and closes on Escape', () => {
    const onNavigate = vi.fn();
    const onClose = vi.fn();
    renderQuickFind(<QuickFind open onClose={onClose} onNavigate={onNavigate} />);
    fireEvent.change(input(), { target: { value: 'zzz' } });
    expect(screen.getByText('No matching screen.')).toBeTruthy();
    fireEvent.keyDown(input(), { key: 'Enter' });
    expect(onNavigate).not.toHaveBeenCalled();
    fireEvent.keyDown(input(), { key: 'Escape' });
    expect(onClose).toHaveBeenCalled();
  });

  it('starts empty and focused at every opening', () => {
    const { rerender } = renderQuickFind(<QuickFind open onClose={noop} onNavigate={noop} />);
    fireEvent.change(input(), { target: { value: 'journal' } });
    rerender(<QuickFind open={false} onClose={noop} onNavigate={noop} />);
    expect(screen.queryByRole('dialog')).toBeNull();
    rerender(<QuickFind open onClose={noop} onNavigate={noop} />);
    expect((input() as HTMLInputElement).value).toBe('');
    expect(document.activeElement).toBe(input());
  });

  it('closes on a press outside the panel only', () => {
    const onClose = vi.fn();
    renderQuickFind(<QuickFind open onClose={onClose} onNavigate={noop} />);
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    expect(onClose).toHaveBeenCalled();
  });
});

describe('AllTools', () => {
  it('lists every category, marks advanced tools, and filters by the search', () => {
    const onNavigate = vi.fn();
    render(<AllTools onNavigate={onNavigate} />);
    expect(screen.getAllByRole('heading', { level: 2 })).toHaveLength(13);
    expect(screen.getByRole('heading', { name: 'Parties' })).toBeTruthy();
    expect(screen.getAllByRole('button')).toHaveLength(83);
    expect(screen.getByRole('button', { name: 'Accounting Masters Advanced' })).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Search all tools…'), { target: { value: 'receivable' } });
    expect(screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent)).toEqual(['Parties', 'Reports']);
    fireEvent.click(screen.getByRole('button', { name: 'Receivables' }));
    expect(onNavigate).toHaveBeenCalledWith(screenEntryById('receivables'));
    fireEvent.change(screen.getByPlaceholderText('Search all tools…'), { target: { value: 'nothing like this' } });
    expect(screen.getByText('No tools match your search.')).toBeTruthy();
  });
});
