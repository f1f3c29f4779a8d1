// The keyboard of every menu and chooser: the arrow keys (and Home/End) move
// between its items, Enter picks the focused one, Escape closes it and gives
// the focus back to where it was when the menu opened. Items are the elements
// with a menu item or option role, or marked data-menu-item; disabled ones are
// passed over. Lists that keep the focus in a search field (Quick Find, the
// company selector) move their highlight with the same step rule.
import { useEffect, useRef, type KeyboardEvent } from 'react';

const ITEMS = '[role="menuitem"], [role="menuitemradio"], [role="menuitemcheckbox"], [role="option"], [data-menu-item]';

// The item a key moves to from `index` (-1: none yet) among `count`; null for
// a key that does not move. The ends hold rather than wrap around.
export function stepIndex(key: string, index: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case 'ArrowDown':
      return Math.min(index + 1, count - 1);
    case 'ArrowUp':
      return Math.max(index - 1, 0);
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

function itemsOf(root: HTMLElement | null): HTMLElement[] {
  if (!root) return [];
  return [...root.querySelectorAll<HTMLElement>(ITEMS)].filter(
    (item) => !(item as HTMLButtonElement).disabled && item.getAttribute('aria-disabled') !== 'true',
  );
}

export interface MenuKeysOptions {
  // On opening, the focus goes to the checked or current item, else the
  // first; a chooser under a search field leaves the focus in the field.
  focusOnOpen?: boolean;
}

export function useMenuKeys<T extends HTMLElement = HTMLDivElement>(open: boolean, onClose: () => void, { focusOnOpen = true }: MenuKeysOptions = {}) {
  const ref = useRef<T>(null);
  const opener = useRef<HTMLElement | null>(null);
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    if (!open) return;
    opener.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (!focusOnOpen) return;
    const items = itemsOf(ref.current);
    const start = items.find((item) => item.getAttribute('aria-checked') === 'true' || item.hasAttribute('aria-current')) ?? items[0];
    start?.focus();
  }, [open, focusOnOpen]);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.nativeEvent.isComposing) return;
    if (event.key === 'Escape') {
      // Handled here, so the shell's own Escape rule does not close a second panel.
      event.preventDefault();
      event.stopPropagation();
      const back = opener.current;
      close.current();
      if (back?.isConnected) back.focus();
      return;
    }
    const items = itemsOf(ref.current);
    const at = items.indexOf(document.activeElement as HTMLElement);
    if (event.key === 'Enter') {
      if (at < 0) return;
      event.preventDefault();
      items[at].click();
      return;
    }
    // Outside the items (in a search field) only Down enters them; the
    // field keeps its own Up, Home and End.
    if (at < 0 && event.key !== 'ArrowDown') return;
    const next = stepIndex(event.key, at, items.length);
    if (next === null) return;
    event.preventDefault();
    items[next].focus();
  };

  return { ref, onKeyDown };
}
