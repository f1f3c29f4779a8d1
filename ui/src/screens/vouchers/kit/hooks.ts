// Small hooks of the voucher forms: a message that clears itself, focus on a
// trigger, the idempotency key of the next post, and the window's keys.
import { useCallback, useEffect, useRef, useState } from 'react';

// A message that disappears `ms` after it was set; a new message restarts the clock.
export function useFlashMessage(ms = 4000): [string | null, (message: string | null) => void] {
  const [message, setMessage] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const set = useCallback(
    (next: string | null) => {
      if (timer.current) clearTimeout(timer.current);
      setMessage(next);
      if (next !== null) timer.current = setTimeout(() => setMessage(null), ms);
    },
    [ms],
  );
  return [message, set];
}

// A reference whose element takes the focus each time `trigger` changes to a
// truthy value (a form's error line, with the error text as the trigger).
export function useAutoFocus<T extends HTMLElement>(trigger: unknown) {
  const ref = useRef<T>(null);
  useEffect(() => {
    if (trigger) ref.current?.focus();
  }, [trigger]);
  return ref;
}

// The key under which a new voucher is posted. A key stands for one request:
// posting the same voucher again after a failure (a reply that was lost)
// keeps its key, so a server knows the retry for the request it already
// booked; a voucher changed since the last post is another request and gets
// a new key, as does the next voucher after a success (`renew`).
export function useIdempotencyKey(): { keyFor: (request: unknown) => string; renew: () => void } {
  const last = useRef<{ key: string; request: string } | null>(null);
  const keyFor = useCallback((request: unknown) => {
    const text = JSON.stringify(request);
    if (last.current?.request !== text) last.current = { key: crypto.randomUUID(), request: text };
    return last.current.key;
  }, []);
  const renew = useCallback(() => {
    last.current = null;
  }, []);
  return { keyFor, renew };
}

// A keydown listener on the window while `active`, always calling the latest
// handler. Listeners on the window hear a key after the page's own handlers,
// so a picker or dialog that stopped the key keeps it.
export function useWindowKeys(active: boolean, handler: (event: KeyboardEvent) => void, capture = false): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    if (!active) return;
    const listen = (event: KeyboardEvent) => latest.current(event);
    window.addEventListener('keydown', listen, capture);
    return () => window.removeEventListener('keydown', listen, capture);
  }, [active, capture]);
}

// Whether a key is a shortcut written as "F8" or "Ctrl+Shift+C".
export function isShortcut(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey'>, shortcut: string): boolean {
  const parts = shortcut.split('+');
  const key = parts[parts.length - 1]!;
  const ctrl = parts.includes('Ctrl');
  const shift = parts.includes('Shift');
  if (event.ctrlKey !== ctrl || event.altKey || event.metaKey || (ctrl && event.shiftKey !== shift)) return false;
  return key.length === 1 ? event.key.toLowerCase() === key.toLowerCase() : event.key === key;
}

// The screen's own shortcut (the key that opens it) is kept from the shell,
// whose listener would open the screen again over the form being typed.
export function useSwallowOwnKey(active: boolean, ownKey: string): void {
  useWindowKeys(
    active,
    (event) => {
      if (isShortcut(event, ownKey) && !event.isComposing) {
        event.preventDefault();
        event.stopPropagation();
      }
    },
    true,
  );
}

// On a voucher type's list, the key that opens the screen starts a new
// voucher of it (the shell would only open the list again). A key pressed
// in a dialog is the dialog's.
export function useOwnKeyStartsNew(ownKey: string | undefined, onNew: () => void): void {
  useWindowKeys(
    ownKey !== undefined,
    (event) => {
      if (!ownKey || event.isComposing || !isShortcut(event, ownKey)) return;
      if (event.target instanceof Element && event.target.closest('.modal-backdrop, .quick-find-overlay, .overlay')) return;
      event.preventDefault();
      event.stopPropagation();
      onNew();
    },
    true,
  );
}
