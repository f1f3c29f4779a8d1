// The row under a form: its submit button and, where the form can be left,
// the button that leaves it. While the form is busy the submit button is
// disabled and may say what is happening.
export interface FormActionsProps {
  submit: string;
  busy?: boolean;
  busyLabel?: string;
  // The submit button is the primary one unless said otherwise.
  primary?: boolean;
  onCancel?: () => void;
  cancel?: string;
  // Where going back is the way out (a wizard's Back), it comes first.
  cancelFirst?: boolean;
  // Leaving is refused while the form is busy.
  holdCancelWhileBusy?: boolean;
  // More classes beside "actions", such as "wide".
  className?: string;
}

export function FormActions({
  submit,
  busy,
  busyLabel,
  primary = true,
  onCancel,
  cancel = 'Cancel',
  cancelFirst = false,
  holdCancelWhileBusy = false,
  className,
}: FormActionsProps) {
  const leave = onCancel && (
    <button type="button" onClick={onCancel} disabled={holdCancelWhileBusy ? busy : undefined}>
      {cancel}
    </button>
  );
  return (
    <div className={className ? `actions ${className}` : 'actions'}>
      {cancelFirst && leave}
      <button type="submit" className={primary ? 'primary' : undefined} disabled={busy}>
        {busy && busyLabel ? busyLabel : submit}
      </button>
      {!cancelFirst && leave}
    </div>
  );
}
