// The errors of a form's fields, shown all at once beside their fields. A
// form checks every field, hands the problems found to `show`, and the first
// field in the page's order that has one takes the focus, so the user starts
// at the top of what is wrong. A field's error goes when it is changed.
import { useCallback, useEffect, useRef, useState } from 'react';

export type FieldErrors<K extends string = string> = Partial<Record<K, string>>;

export function hasFieldErrors(errors: FieldErrors): boolean {
  return Object.values(errors).some((e) => typeof e === 'string' && e !== '');
}

// A field with an error is marked by Field (class "field-invalid") or, for a
// control outside a Field, by its own aria-invalid.
const INVALID_CONTROL =
  '.field-invalid input:not([type="hidden"]), .field-invalid select, .field-invalid textarea, [aria-invalid="true"]';

// Focuses the first control in error under `root`, in document order; false when there is none.
export function focusFirstInvalid(root: ParentNode | null | undefined): boolean {
  const control = root?.querySelector<HTMLElement>(INVALID_CONTROL);
  if (!control) return false;
  control.focus();
  return true;
}

export function useFieldErrors<K extends string = string>() {
  const [errors, setErrors] = useState<FieldErrors<K>>({});
  const formRef = useRef<HTMLFormElement>(null);
  // Counts the showings, so that showing the same errors again focuses again.
  const [shown, setShown] = useState(0);
  // After the page's own focus moves of the same turn (an error line that
  // takes the focus as it shows, a picker moving on), so the field ends up with it.
  useEffect(() => {
    if (shown === 0) return undefined;
    const timer = setTimeout(() => focusFirstInvalid(formRef.current), 0);
    return () => clearTimeout(timer);
  }, [shown]);

  // Replaces the errors; true when there is any, and then the first takes the focus.
  const show = useCallback((next: FieldErrors<K>) => {
    setErrors(next);
    const any = hasFieldErrors(next);
    if (any) setShown((n) => n + 1);
    return any;
  }, []);

  // Drops one field's error (the field was changed), or all of them.
  const clear = useCallback((key?: K) => {
    setErrors((current) => {
      if (key === undefined) return Object.keys(current).length === 0 ? current : {};
      if (current[key] === undefined) return current;
      const rest = { ...current };
      delete rest[key];
      return rest;
    });
  }, []);

  return { errors, show, clear, formRef };
}

export type FieldErrorState<K extends string = string> = ReturnType<typeof useFieldErrors<K>>;
