// The keyboard of every voucher form: Enter walks the fields, Ctrl+Enter
// posts, Ctrl+S keeps a draft; the voucher shortcuts (F2, the screen's own
// F-key, Ctrl+D, Ctrl+I, Ctrl+A) are named here and acted on by the screens;
// PageUp/PageDown step through a list; Escape closes the innermost thing
// first. Nothing fires while an input method is composing.
//
// Ctrl+A inside a field selects the field's text, as it does everywhere else:
// it posts only from outside the fields (a button, the page), so a user who
// selects a figure to retype it never posts half a voucher.
//
// A field entered from the keyboard (Enter, Tab, or a picker's choice moving
// on) has its text selected, so the digits typed replace the default "1" or
// "0" instead of joining it.

type KeyLike = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey' | 'isComposing'> & {
  target?: EventTarget | null;
};

const FIELD_SELECTOR = 'input:not([type="hidden"]), select, textarea, button';

// The fields Enter moves through: enabled, reachable by Tab and drawn.
export function focusableFields(container: Element | null | undefined): HTMLElement[] {
  if (!container) return [];
  return [...container.querySelectorAll<HTMLElement>(FIELD_SELECTOR)].filter(
    (el) => !el.hasAttribute('disabled') && el.tabIndex >= 0 && rendered(el),
  );
}

// Drawn: not inside a hidden subtree. jsdom lays nothing out, so the test is
// on styles and the hidden attribute rather than on boxes.
function rendered(el: HTMLElement): boolean {
  for (let node: HTMLElement | null = el; node; node = node.parentElement) {
    if (node.hidden) return false;
    const style = node.ownerDocument.defaultView?.getComputedStyle(node);
    if (style && (style.display === 'none' || style.visibility === 'hidden')) return false;
  }
  return true;
}

export function focusNextField(element: Element | null, backwards = false): void {
  const form = element?.closest('form');
  if (!form || !element) return;
  const fields = focusableFields(form);
  const at = fields.indexOf(element as HTMLElement);
  const next = fields[at === -1 ? 0 : at + (backwards ? -1 : 1)];
  if (next) focusField(next);
}

// A form field: its keys (Ctrl+A among them) are the field's own.
export function isFormField(target: EventTarget | null | undefined): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || ['INPUT', 'SELECT', 'TEXTAREA'].includes(target.tagName);
}

const TEXT_TYPES = new Set(['text', 'search', 'tel', 'url', 'email', 'number', 'password', '']);

// Focuses the element; a text box also gets its whole text selected, as Tab
// does, so typing replaces what it held.
export function focusField(element: HTMLElement | null | undefined): void {
  if (!element) return;
  element.focus();
  selectText(element);
}

function selectText(element: Element): void {
  if (element instanceof HTMLTextAreaElement) element.select();
  else if (element instanceof HTMLInputElement && TEXT_TYPES.has(element.type)) element.select();
}

// For a cell's onFocus: however the cell was reached, its text is selected.
export function selectOnFocus(event: { currentTarget: Element }): void {
  selectText(event.currentTarget);
}

export interface FormKeyOptions {
  onPost: () => void;
  onSaveDraft?: () => void;
  disabled?: boolean;
}

// A DOM key event, or React's (whose composing flag is on its native event).
type FormKeyEvent = Omit<KeyLike, 'isComposing'> & {
  isComposing?: boolean;
  nativeEvent?: { isComposing?: boolean };
  target: EventTarget | null;
  preventDefault: () => void;
};

const isTextArea = (t: EventTarget | null) => t instanceof HTMLElement && t.tagName === 'TEXTAREA';
const isButton = (t: EventTarget | null) => t instanceof HTMLElement && t.tagName === 'BUTTON';
// A section's heading: Enter opens or closes the section (freight, more details).
const isSummary = (t: EventTarget | null) => t instanceof HTMLElement && t.tagName === 'SUMMARY';

export function handleFormKeyDown(event: FormKeyEvent, { onPost, onSaveDraft, disabled = false }: FormKeyOptions): void {
  if (event.isComposing || event.nativeEvent?.isComposing) return;
  const key = event.key.toLowerCase();
  if (event.key === 'Enter' && !event.ctrlKey && isSummary(event.target)) return;
  if (event.key === 'Enter' && !event.ctrlKey && !isTextArea(event.target)) {
    event.preventDefault();
    if (!isButton(event.target)) focusNextField(event.target as Element, event.shiftKey);
    return;
  }
  if ((event.key === 'Enter' && event.ctrlKey) || (event.ctrlKey && key === 'a' && !event.shiftKey && !isFormField(event.target))) {
    event.preventDefault();
    if (!disabled) onPost();
    return;
  }
  if (event.ctrlKey && key === 's' && !event.shiftKey && onSaveDraft) {
    event.preventDefault();
    if (!disabled) onSaveDraft();
  }
}

export type VoucherKeyAction = 'focus-date' | 'own-shortcut-safe-noop' | 'delete-current-line' | 'toggle-details' | 'accept';

const plain = (e: KeyLike) => !e.ctrlKey && !e.altKey && !e.metaKey;

export function classifyVoucherKey(event: KeyLike, ownKey: string): VoucherKeyAction | null {
  if (event.isComposing) return null;
  const key = event.key.toLowerCase();
  if (event.key === 'F2' && plain(event)) return 'focus-date';
  if (event.key === ownKey && plain(event)) return 'own-shortcut-safe-noop';
  if (event.ctrlKey && !event.altKey && !event.metaKey) {
    if (key === 'd') return 'delete-current-line';
    if (key === 'i') return 'toggle-details';
    if (key === 'a' && !event.shiftKey && !isFormField(event.target)) return 'accept';
  }
  return null;
}

export type SalesKeyAction = Exclude<VoucherKeyAction, 'own-shortcut-safe-noop'> | 'f8-safe-noop';

export function classifySalesKey(event: KeyLike): SalesKeyAction | null {
  const action = classifyVoucherKey(event, 'F8');
  return action === 'own-shortcut-safe-noop' ? 'f8-safe-noop' : action;
}

export function isCtrlShiftKey(event: KeyLike, key: string): boolean {
  return !event.isComposing && event.ctrlKey && event.shiftKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === key.toLowerCase();
}

export type PageDirection = 'previous' | 'next';

export function pageNavigation(event: KeyLike): PageDirection | null {
  if (event.isComposing || event.ctrlKey || event.altKey || event.metaKey) return null;
  if (event.key === 'PageUp') return 'previous';
  if (event.key === 'PageDown') return 'next';
  return null;
}

export function neighbourVoucherId(list: readonly { id: string }[], currentId: string, direction: PageDirection | null): string | null {
  if (!direction) return null;
  const at = list.findIndex((v) => v.id === currentId);
  if (at === -1) return null;
  return list[at + (direction === 'previous' ? -1 : 1)]?.id ?? null;
}

// The line to focus after line i of n was deleted: the one now in its place,
// or the last one.
export function focusIndexAfterDelete(i: number, n: number): number {
  return Math.max(0, Math.min(i, n - 2));
}

export type EscapeAction = 'ignore' | 'collapse-details' | 'leave-voucher';

export function escapeAction(quickCreateOpen: boolean, moreDetailsOpen: boolean): EscapeAction {
  if (quickCreateOpen) return 'ignore';
  return moreDetailsOpen ? 'collapse-details' : 'leave-voucher';
}

// Escape pressed inside a dialog belongs to that dialog, not to the voucher.
export function escapeFromOverlay(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('.modal-backdrop, .quick-find-overlay, .overlay') !== null;
}

// Nothing holds the focus (or only a page's own fields do, not a dialog): a
// form that opens may take it without pulling it out of a panel the user opened.
// With `form`, the fields of that form are not free either: a form that takes
// the focus only once its records are in leaves the user in the field they
// went to meanwhile, where the keys they type are going.
export function focusIsFree(form?: Element | null): boolean {
  const active = document.activeElement;
  if (active === null || active === document.body) return true;
  return !escapeFromOverlay(active) && !(form?.contains(active) ?? false);
}
