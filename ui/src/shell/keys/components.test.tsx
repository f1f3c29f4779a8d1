// The voucher switcher's layouts at the window widths where they change, the
// unsaved-changes dialog, the help panel and the "+ New" voucher menu.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { VoucherEntryProvider } from '../contexts/VoucherContexts';
import { screenEntryById } from '../navigation/screenRegistry';
import { readUiPreferences, UI_PREFERENCES_KEY } from '../preferences';
import { KeyboardShortcutsPanel } from './KeyboardShortcutsPanel';
import { NewVoucherMenu } from './NewVoucherMenu';
import { UnsavedChangesDialog } from './UnsavedChangesDialog';
import { VoucherSwitcher } from './VoucherSwitcher';

// A window of a given width whose max-width queries follow resizes.
let width = 1400;
const lists = new Set<{ query: string; fire: () => void }>();
function resize(to: number) {
  width = to;
  act(() => lists.forEach((l) => l.fire()));
}
beforeEach(() => {
  width = 1400;
  lists.clear();
  localStorage.clear();
  vi.stubGlobal('matchMedia', (query: string) => {
    const limit = Number(/max-width:\s*(\d+)px/.exec(query)?.[1] ?? Infinity);
    const listeners = new Set<() => void>();
    const list = {
      get matches() {
        return width <= limit;
      },
      addEventListener: (_: string, fn: () => void) => listeners.add(fn),
      removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
    };
    lists.add({ query, fire: () => listeners.forEach((fn) => fn()) });
    return list;
  });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const withForm = (ui: ReactElement) => render(ui, { wrapper: VoucherEntryProvider });
const noop = () => {};

describe('VoucherSwitcher', () => {
  it('is a bar at 1199 px whose drawer offers no Expand', () => {
    width = 1199;
    withForm(<VoucherSwitcher currentTab="receipt" onNavigate={noop} fullWindowActive={false} />);
    expect(screen.queryByRole('navigation', { name: 'Voucher Switcher' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Switch Voucher Receipt' }));
    const drawer = within(screen.getByRole('dialog', { name: 'Voucher Switcher' }));
    expect(drawer.queryByRole('button', { name: 'Expand' })).toBeNull();
    expect(drawer.getByRole('button', { name: /Receipt/, current: 'page' })).toBeTruthy();
  });

  it('at 1200 px with the preference set offers Expand, which brings the panel back and keeps other preferences', () => {
    width = 1200;
    localStorage.setItem(UI_PREFERENCES_KEY, JSON.stringify({ voucherSwitcherCollapsed: true, defaultNumberingMode: 'MANUAL' }));
    withForm(<VoucherSwitcher currentTab="sales" onNavigate={noop} fullWindowActive={false} />);
    fireEvent.click(screen.getByRole('button', { name: /Switch Voucher/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Expand' }));
    expect(screen.getByRole('navigation', { name: 'Voucher Switcher' })).toBeTruthy();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(readUiPreferences()).toMatchObject({ voucherSwitcherCollapsed: false, defaultNumberingMode: 'MANUAL' });
  });

  it('collapses from the panel, storing the record as it is at that moment, and follows a resize', () => {
    withForm(<VoucherSwitcher currentTab="sales" onNavigate={noop} fullWindowActive={false} />);
    // Another writer saved since the switcher was created.
    localStorage.setItem(UI_PREFERENCES_KEY, JSON.stringify({ theme: 'dark' }));
    fireEvent.click(screen.getByRole('button', { name: 'Collapse' }));
    expect(readUiPreferences()).toMatchObject({ theme: 'dark', voucherSwitcherCollapsed: true });
    expect(screen.getByRole('button', { name: /Switch Voucher/ })).toBeTruthy();
    cleanup();
    localStorage.clear();
    withForm(<VoucherSwitcher currentTab="sales" onNavigate={noop} fullWindowActive={false} />);
    expect(screen.getByRole('navigation', { name: 'Voucher Switcher' })).toBeTruthy();
    resize(1100);
    expect(screen.queryByRole('navigation', { name: 'Voucher Switcher' })).toBeNull();
  });

  it('floats a "Vouchers" button in full-window mode, without Expand even on a wide window', () => {
    withForm(<VoucherSwitcher currentTab="sales" onNavigate={noop} fullWindowActive />);
    const trigger = screen.getByRole('button', { name: 'Vouchers' });
    expect(trigger.getAttribute('title')).toBe('Switch Voucher');
    fireEvent.click(trigger);
    expect(screen.queryByRole('button', { name: 'Expand' })).toBeNull();
  });

  it('has no active entry on the receipt notes, and opens the delivery notes from there', () => {
    const onNavigate = vi.fn();
    withForm(<VoucherSwitcher currentTab="delivery-receipt" currentParams={{ subTab: 'receipt' }} onNavigate={onNavigate} fullWindowActive={false} />);
    const panel = within(screen.getByRole('navigation', { name: 'Voucher Switcher' }));
    expect(panel.queryByRole('button', { current: 'page' })).toBeNull();
    fireEvent.click(panel.getByRole('button', { name: /Delivery Note \/ Challan/ }));
    expect(onNavigate).toHaveBeenCalledWith(screenEntryById('delivery-notes'));
  });

  it('only closes the drawer when the active entry is picked', () => {
    width = 1000;
    const onNavigate = vi.fn();
    withForm(<VoucherSwitcher currentTab="journal" onNavigate={onNavigate} fullWindowActive={false} />);
    fireEvent.click(screen.getByRole('button', { name: /Switch Voucher/ }));
    fireEvent.click(screen.getByRole('button', { name: /Journal/, current: 'page' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(onNavigate).not.toHaveBeenCalled();
  });
});

describe('UnsavedChangesDialog', () => {
  it('focuses Stay, stays on Escape, ignores the overlay and offers the draft only when it can be kept', () => {
    const onStay = vi.fn();
    const onDiscard = vi.fn();
    const { rerender } = render(<UnsavedChangesDialog open canSaveDraft={false} onStay={onStay} onSaveDraftAndSwitch={noop} onDiscardAndSwitch={onDiscard} />);
    const dialog = screen.getByRole('alertdialog', { name: 'Unsaved changes' });
    expect(within(dialog).getAllByRole('button').map((b) => b.textContent)).toEqual(['Stay Here', 'Discard & Switch']);
    expect(document.activeElement?.textContent).toBe('Stay Here');
    fireEvent.mouseDown(dialog.parentElement!);
    fireEvent.click(dialog.parentElement!);
    expect(onStay).not.toHaveBeenCalled();
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(onStay).toHaveBeenCalledTimes(1);
    rerender(<UnsavedChangesDialog open canSaveDraft onStay={onStay} onSaveDraftAndSwitch={noop} onDiscardAndSwitch={onDiscard} />);
    expect(within(screen.getByRole('alertdialog')).getAllByRole('button').map((b) => b.textContent)).toEqual([
      'Stay Here',
      'Save Draft & Switch',
      'Discard & Switch',
    ]);
    rerender(<UnsavedChangesDialog open={false} canSaveDraft onStay={onStay} onSaveDraftAndSwitch={noop} onDiscardAndSwitch={onDiscard} />);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });
});

describe('KeyboardShortcutsPanel', () => {
  it('groups the rows, filters them, and keeps the query between openings', () => {
    const { rerender } = render(<KeyboardShortcutsPanel open onClose={noop} />);
    expect(screen.getAllByRole('heading', { level: 3 }).map((h) => h.textContent)).toEqual([
      'Navigation',
      'Transactions',
      'Actions (inside a voucher form)',
    ]);
    const search = screen.getByPlaceholderText('Search shortcuts…');
    expect(document.activeElement).toBe(search);
    fireEvent.change(search, { target: { value: 'f8' } });
    expect(screen.getAllByRole('row')).toHaveLength(1);
    rerender(<KeyboardShortcutsPanel open={false} onClose={noop} />);
    rerender(<KeyboardShortcutsPanel open onClose={noop} />);
    expect((screen.getByPlaceholderText('Search shortcuts…') as HTMLInputElement).value).toBe('f8');
    fireEvent.change(screen.getByPlaceholderText('Search shortcuts…'), { target: { value: 'zzz' } });
    expect(screen.getByText('No matching shortcut.')).toBeTruthy();
  });
});

describe('NewVoucherMenu', () => {
  it('focuses Sales and opens the pick through its guard', () => {
    const onNavigate = vi.fn();
    const onClose = vi.fn();
    withForm(<NewVoucherMenu open onClose={onClose} onNavigate={onNavigate} />);
    const menu = within(screen.getByRole('dialog', { name: '+ New' }));
    expect(menu.getAllByRole('button')).toHaveLength(9);
    expect(document.activeElement?.textContent).toBe('Sales');
    fireEvent.click(menu.getByRole('button', { name: 'Contra' }));
    expect(onClose).toHaveBeenCalled();
    expect(onNavigate).toHaveBeenCalledWith(screenEntryById('contra'));
  });
});
