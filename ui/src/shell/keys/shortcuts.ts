// The keyboard shortcuts: one fixed table, the rule that matches a key press
// against a row, and the search of the help panel. The shell acts on the rows
// of global scope; the voucher forms handle the rows of form scope themselves,
// which stand here so that the help panel lists them.

export type ShortcutCategory = 'NAVIGATION' | 'TRANSACTIONS' | 'ACTIONS' | 'REPORTS';

export interface ShortcutRow {
  id: string;
  label: string;
  keys: string;
  category: ShortcutCategory;
  scope: 'global' | 'form';
  action: string;
  description: string;
  enabled: boolean;
  editableLater: boolean;
}

function row(
  id: string,
  label: string,
  keys: string,
  category: ShortcutCategory,
  scope: 'global' | 'form',
  action: string,
  description: string,
  editableLater: boolean,
): ShortcutRow {
  return { id, label, keys, category, scope, action, description, enabled: true, editableLater };
}

const jump = (what: string) => `Jump straight to a new ${what}.`;

// The order decides which row's keys an action shows as its hint: the
// Ctrl+Shift rows come before the function keys.
export const globalShortcuts: readonly ShortcutRow[] = [
  row('quick-find', 'Quick Find', 'Ctrl+K', 'NAVIGATION', 'global', 'quick-find', 'Search screens, reports, settings, and data tools.', true),
  row('new-menu', '+ New', 'Ctrl+N', 'NAVIGATION', 'global', 'new-menu', 'Open the quick-create menu for any voucher type.', true),
  row('close', 'Close', 'Esc', 'NAVIGATION', 'global', 'close', 'Close the open dialog, drawer, or menu.', false),
  row('new-sales', 'New Sales Invoice', 'Ctrl+Shift+S', 'TRANSACTIONS', 'global', 'new-sales', jump('Sales Invoice'), true),
  row('new-purchase', 'New Purchase Invoice', 'Ctrl+Shift+P', 'TRANSACTIONS', 'global', 'new-purchase', jump('Purchase Invoice'), true),
  row('new-receipt', 'New Receipt', 'Ctrl+Shift+R', 'TRANSACTIONS', 'global', 'new-receipt', jump('Receipt'), true),
  row('new-payment', 'New Payment', 'Ctrl+Shift+O', 'TRANSACTIONS', 'global', 'new-payment', jump('Payment'), true),
  row('new-journal', 'New Journal', 'Ctrl+Shift+J', 'TRANSACTIONS', 'global', 'new-journal', jump('Journal entry'), true),
  row('new-credit-note', 'New Credit Note', 'Ctrl+Shift+C', 'TRANSACTIONS', 'global', 'new-credit-note', jump('Credit Note'), true),
  row('new-debit-note', 'New Debit Note', 'Ctrl+Shift+D', 'TRANSACTIONS', 'global', 'new-debit-note', jump('Debit Note'), true),
  row('new-contra', 'New Contra', 'Ctrl+Shift+T', 'TRANSACTIONS', 'global', 'new-contra', jump('Contra entry'), true),
  row('new-delivery-note', 'New Delivery Note', 'Ctrl+Shift+L', 'TRANSACTIONS', 'global', 'new-delivery-note', jump('Delivery Note'), true),
  row('new-contra-fkey', 'New Contra (F4)', 'F4', 'TRANSACTIONS', 'global', 'new-contra', jump('Contra entry'), false),
  row('new-payment-fkey', 'New Payment (F5)', 'F5', 'TRANSACTIONS', 'global', 'new-payment', jump('Payment'), false),
  row('new-receipt-fkey', 'New Receipt (F6)', 'F6', 'TRANSACTIONS', 'global', 'new-receipt', jump('Receipt'), false),
  row('new-journal-fkey', 'New Journal (F7)', 'F7', 'TRANSACTIONS', 'global', 'new-journal', jump('Journal entry'), false),
  row('new-sales-fkey', 'New Sales Invoice (F8)', 'F8', 'TRANSACTIONS', 'global', 'new-sales', jump('Sales Invoice'), false),
  row('new-purchase-fkey', 'New Purchase Invoice (F9)', 'F9', 'TRANSACTIONS', 'global', 'new-purchase', jump('Purchase Invoice'), false),
  row(
    'save-draft',
    'Save Draft',
    'Ctrl+S',
    'ACTIONS',
    'form',
    'save-draft',
    'Save the current voucher as a draft — Sales and Purchase only, the only voucher types with draft support.',
    false,
  ),
  row(
    'post',
    'Save Voucher',
    'Ctrl+A',
    'ACTIONS',
    'form',
    'post',
    'Outside a field, save the current voucher and start a fresh one of the same type. In a field Ctrl+A selects its text.',
    false,
  ),
  row('post-ctrl-enter', 'Save Voucher (Ctrl+Enter)', 'Ctrl+Enter', 'ACTIONS', 'form', 'post', 'Save the current voucher and start a fresh one of the same type, from anywhere in the form — the same action as its Save button.', false),
];

// The registry entry that each new-voucher action opens.
export const shortcutActionScreens: Readonly<Record<string, string>> = {
  'new-sales': 'sales-invoice',
  'new-purchase': 'purchase-invoice',
  'new-receipt': 'receipt',
  'new-payment': 'payment',
  'new-journal': 'journal',
  'new-credit-note': 'credit-notes',
  'new-debit-note': 'debit-notes',
  'new-contra': 'contra',
  'new-delivery-note': 'delivery-notes',
};

export const shortcutCategories: readonly { category: ShortcutCategory; title: string }[] = [
  { category: 'NAVIGATION', title: 'Navigation' },
  { category: 'TRANSACTIONS', title: 'Transactions' },
  { category: 'ACTIONS', title: 'Actions (inside a voucher form)' },
  { category: 'REPORTS', title: 'Reports' },
];

// The parts of a key event that matching reads.
export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

const MODIFIERS = new Set(['ctrl', 'shift', 'alt', 'meta']);

// The modifiers must be exactly those named, the Command key counting as
// Ctrl; the main key compares without case, so Caps Lock or a held Shift
// does not change which letter it is.
export function matchShortcut(event: KeyPress, keys: string): boolean {
  const parts = keys.split('+').map((part) => part.trim().toLowerCase());
  const main = parts.find((part) => !MODIFIERS.has(part));
  if (main === undefined || main === '') return false;
  const wantCtrl = parts.includes('ctrl');
  const wantShift = parts.includes('shift');
  const wantAlt = parts.includes('alt');
  if ((event.ctrlKey || event.metaKey) !== wantCtrl) return false;
  if (event.shiftKey !== wantShift || event.altKey !== wantAlt) return false;
  const key = event.key.toLowerCase();
  if (main === 'esc') return key === 'escape';
  return key === main;
}

// The first row that the shell acts on for this key press, if any: global,
// enabled, and not the Escape row, which the shell handles on its own.
export function shellShortcut(event: KeyPress): ShortcutRow | undefined {
  return globalShortcuts.find(
    (row) => row.scope === 'global' && row.enabled && row.action !== 'close' && matchShortcut(event, row.keys),
  );
}

// The query is one substring of label, keys, category and description
// joined with spaces; the result keeps table order.
export function searchShortcuts(query: string): ShortcutRow[] {
  const q = query.trim().toLowerCase();
  if (q === '') return [...globalShortcuts];
  return globalShortcuts.filter((row) => [row.label, row.keys, row.category, row.description].join(' ').toLowerCase().includes(q));
}

// The keys shown as the hint of an action: those of its first row.
export function shortcutHint(action: string): string | undefined {
  return globalShortcuts.find((row) => row.action === action)?.keys;
}
