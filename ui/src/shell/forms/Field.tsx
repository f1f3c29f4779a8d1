// A labelled control and the error lines of forms. The label wraps its
// control, so the control is found by its label text; an error line is an
// alert, read out as soon as it shows.
import type { ReactNode } from 'react';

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
  // A problem of this field alone, shown under its control.
  error?: string | null;
}

export function Field({ label, children, className, error }: FieldProps) {
  return (
    <label className={className ? `field ${className}` : 'field'}>
      <span>{label}</span>
      {children}
      <ErrorLine error={error} inline />
    </label>
  );
}
