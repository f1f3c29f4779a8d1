import { describe, expect, it } from 'vitest';
import { screenRegistry } from '../navigation/screenRegistry';
import { globalShortcuts, matchShortcut, searchShortcuts, shellShortcut, shortcutActionScreens, type KeyPress } from './shortcuts';
import { completeSwitcherEntries, isSwitcherEntryActive, voucherSwitcherEntries, voucherSwitcherSpecs, voucherTabs } from './switcherEntries';

function press(key: string, mods: Partial<Omit<KeyPress, 'key'>> = {}): KeyPress {
  return { key, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods };
}

describe('the shell key rule', () => {
  it.each([
    ['Ctrl+K', press('k', { ctrlKey: true }), 'quick-find'],
    ['Ctrl+K with Caps Lock', press('K', { ctrlKey: true }), 'quick-find'],
    ['Command+K', press('k', { metaKey: true }), 'quick-find'],
    ['Ctrl+N', press('n', { ctrlKey: true }), 'new-menu'],
    ['Ctrl+Shift+S (a held Shift gives "S")', press('S', { ctrlKey: true, shiftKey: true }), 'new-sales'],
    ['Command+Shift+P', press('P', { metaKey: true, shiftKey: true }), 'new-purchase'],
    ['F5', press('F5'), 'new-payment'],
    ['F4', press('F4'), 'new-contra'],
    ['F9', press('F9'), 'new-purchase'],
  ])('%s acts', (_, event, action) => {
    expect(shellShortcut(event)?.action).toBe(action);
  });

  it.each([
    ['Ctrl+Shift+K', press('K', { ctrlKey: true, shiftKey: true })],
    ['Ctrl+Alt+K', press('k', { ctrlKey: true, altKey: true })],
    ['plain K', press('k')],
    ['Shift+F5', press('F5', { shiftKey: true })],
    ['Ctrl+F5', press('F5', { ctrlKey: true })],
    ['Escape (closing is the shell’s own rule)', press('Escape')],
    ['Ctrl+S (the forms handle it)', press('s', { ctrlKey: true })],
    ['Ctrl+Enter (the forms handle it)', press('Enter', { ctrlKey: true })],
    ['F10', press('F10')],
  ])('%s does nothing', (_, event) => {
    expect(shellShortcut(event)).toBeUndefined();
  });

  it('matches Esc and Enter by their key names and refuses a row without a main key', () => {
    expect(matchShortcut(press('Escape'), 'Esc')).toBe(true);
    expect(matchShortcut(press('Enter', { ctrlKey: true }), 'Ctrl+Enter')).toBe(true);
    expect(matchShortcut(press('k', { ctrlKey: true, metaKey: true }), ' ctrl + meta + K ')).toBe(true);
    expect(matchShortcut(press('Control', { ctrlKey: true }), 'Ctrl+Shift')).toBe(false);
  });

  it('opens a registry entry for every new-voucher action', () => {
    const ids = new Set(screenRegistry.map((entry) => entry.id));
    for (const row of globalShortcuts.filter((r) => r.action.startsWith('new-') && r.action !== 'new-menu'))
      expect(ids.has(shortcutActionScreens[row.action]), row.id).toBe(true);
  });
});

describe('the help panel search', () => {
  it.each([
    ['', 21],
    ['transactions', 15],
    ['  TRANSACTIONS ', 15],
    ['ctrl+shift', 9],
    ['nothing like this', 0],
  ])('"%s" lists %i rows', (query, count) => {
    expect(searchShortcuts(query)).toHaveLength(count);
  });

  it('finds "f8" only in the F8 row, keeping table order otherwise', () => {
    expect(searchShortcuts('f8').map((row) => row.label)).toEqual(['New Sales Invoice (F8)']);
    expect(searchShortcuts('save').map((row) => row.id)).toEqual(['save-draft', 'post', 'post-ctrl-enter']);
  });
});

describe('the voucher switcher entries', () => {
  it('take their hints from the Ctrl+Shift rows, never the function keys', () => {
    expect(voucherSwitcherEntries.map((e) => [e.label, e.shortcutHint])).toEqual([
      ['Sales', 'Ctrl+Shift+S'],
      ['Purchase', 'Ctrl+Shift+P'],
      ['Credit Note', 'Ctrl+Shift+C'],
      ['Debit Note', 'Ctrl+Shift+D'],
      ['Journal', 'Ctrl+Shift+J'],
      ['Payment', 'Ctrl+Shift+O'],
      ['Receipt', 'Ctrl+Shift+R'],
      ['Contra', 'Ctrl+Shift+T'],
      ['Delivery Note / Challan', 'Ctrl+Shift+L'],
    ]);
    expect([...voucherTabs].sort()).toEqual(['contra', 'credit-note', 'debit-note', 'delivery-receipt', 'journal', 'payment', 'purchase', 'receipt', 'sales']);
  });

  it('refuse to load when an entry names no registry entry', () => {
    const specs = [...voucherSwitcherSpecs, { registryId: 'stock-journal', label: 'Stock Journal', shortcutAction: 'new-journal' }];
    expect(() => completeSwitcherEntries(specs, screenRegistry)).toThrow('Voucher Switcher: registry item "stock-journal" not found');
  });

  it('mark the delivery notes active, and nothing on the receipt notes of the same tab', () => {
    const delivery = voucherSwitcherEntries.find((e) => e.id === 'delivery-notes')!;
    const sales = voucherSwitcherEntries.find((e) => e.id === 'sales-invoice')!;
    expect(isSwitcherEntryActive('delivery-receipt', { subTab: 'delivery' }, delivery)).toBe(true);
    expect(isSwitcherEntryActive('delivery-receipt', { subTab: 'receipt' }, delivery)).toBe(false);
    expect(voucherSwitcherEntries.some((e) => isSwitcherEntryActive('delivery-receipt', { subTab: 'receipt' }, e))).toBe(false);
    expect(isSwitcherEntryActive('sales', { anything: 'x' }, sales)).toBe(true);
    expect(isSwitcherEntryActive('purchase', undefined, sales)).toBe(false);
  });
});
