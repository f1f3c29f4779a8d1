// The keys that save a master's form, as its Save button does (the checks of
// the form and of the browser included): Ctrl+S, as it keeps a voucher's
// draft, and Enter from any field, a select or a check box included (the
// browser saves on Enter from a text box only, so a ledger whose status was
// just changed did not save).
import type { KeyboardEvent } from 'react';

export function submitOnSaveKeys(event: KeyboardEvent<HTMLFormElement>): void {
  if (event.altKey || event.metaKey || event.nativeEvent.isComposing) return;
  const target = event.target as HTMLElement;
  const ctrlS = event.ctrlKey && !event.shiftKey && event.key.toLowerCase() === 's';
  const enterOnChoice =
    event.key === 'Enter' &&
    !event.ctrlKey &&
    !event.shiftKey &&
    (target.tagName === 'SELECT' || (target instanceof HTMLInputElement && (target.type === 'checkbox' || target.type === 'radio')));
  if (!ctrlS && !enterOnChoice) return;
  // The browser's own Ctrl+S saves the page, never wanted here.
  event.preventDefault();
  event.currentTarget.requestSubmit();
}
