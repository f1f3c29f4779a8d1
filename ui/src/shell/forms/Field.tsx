// A labelled control and the error lines of forms. The label wraps its
// control, so the control is found by its label text; an error line is an
// alert, read out as soon as it shows.
import { useId, type ReactNode } from 'react';

// The error of a form, or nothing while there is none.
export function ErrorLine({ error, inline = false }: { error: string | null | undefined; inline?: boolean }) {
  if (!error) return null;
  return inline ? (
    <span className="error" role="alert">
      {error}
    </span>
  ) : (
    <p className="error" role="alert">
      {error}
    </p>
  );
}

export interface FieldProps {
  label: ReactNode;
  children: ReactNode;
  // More classes beside "field", such as "wide".
  className?: string;
  // A problem of this field alone, shown under its control; the field is
  // then marked so that the form's first field in error can take the focus.
  error?: string | null;
  // A field that holds more than one control (a picker with its buttons) is
  // a group rather than a label; its controls name themselves.
  group?: boolean;
}

export function Field({ label, children, className, error, group = false }: FieldProps) {
  const classes = ['field', className, error ? 'field-invalid' : null].filter(Boolean).join(' ');
  const labelId = useId();
  const Tag = group ? 'div' : 'label';
  return (
    <Tag className={classes} role={group ? 'group' : undefined} aria-labelledby={group ? labelId : undefined}>
      <span id={group ? labelId : undefined}>{label}</span>
      {children}
      <ErrorLine error={error} inline />
    </Tag>
  );
}

// A control that is not a labelled Field (a picker with its own name, a cell
// of a line grid), marked and followed by its error while it has one, so the
// form's first field in error takes the focus as a Field's would.
export function CheckedControl({ error, children }: { error: string | null | undefined; children: ReactNode }) {
  return (
    <span className={error ? 'checked-control field-invalid' : 'checked-control'}>
      {children}
      <ErrorLine error={error} inline />
    </span>
  );
}
