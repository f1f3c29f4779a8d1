// A form or dialog opens with the focus in its first field (else its first
// button), so typing reaches it at once.
const FIELDS = 'input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled])';
const FOCUSABLE = 'button:not([disabled]), [href], [tabindex]:not([tabindex="-1"])';

export function focusFirstField(root: HTMLElement | null): void {
  (root?.querySelector<HTMLElement>(FIELDS) ?? root?.querySelector<HTMLElement>(FOCUSABLE) ?? root)?.focus();
}

// As a form's ref: its first field takes the focus when the form appears.
// One function for every form, so React calls it only on mount and unmount.
export function firstFieldRef(form: HTMLElement | null): void {
  if (form) focusFirstField(form);
}
