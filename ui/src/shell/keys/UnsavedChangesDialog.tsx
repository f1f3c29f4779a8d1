// The one question asked before unsaved voucher changes are left behind. The
// stay button takes the focus, so Enter keeps the user where they are; a
// click on the dimmed window does nothing.
import { useEffect, useId, useRef } from 'react';

export interface UnsavedChangesDialogProps {
  open: boolean;
  canSaveDraft: boolean;
  onStay: () => void;
  onSaveDraftAndSwitch: () => void;
  onDiscardAndSwitch: () => void;
  title?: string;
  message?: string;
  stayLabel?: string;
  saveDraftLabel?: string;
  discardLabel?: string;
}

export function UnsavedChangesDialog({
  open,
  canSaveDraft,
  onStay,
  onSaveDraftAndSwitch,
  onDiscardAndSwitch,
  title = 'Unsaved changes',
  message = 'You have changes in this voucher.',
  stayLabel = 'Stay Here',
  saveDraftLabel = 'Save Draft & Switch',
  discardLabel = 'Discard & Switch',
}: UnsavedChangesDialogProps) {
  const stay = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  const messageId = useId();

  useEffect(() => {
    if (open) stay.current?.focus();
  }, [open]);

  if (!open) return null;
  return (
    <div className="overlay unsaved-overlay">
      <div
        className="modal-card unsaved-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={messageId}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.stopPropagation();
            onStay();
          }
        }}
      >
        <h2 id={titleId}>{title}</h2>
        <p id={messageId}>{message}</p>
        <div className="actions">
          <button ref={stay} type="button" onClick={onStay}>
            {stayLabel}
          </button>
          {canSaveDraft && (
            <button type="button" onClick={onSaveDraftAndSwitch}>
              {saveDraftLabel}
            </button>
          )}
          <button type="button" className="primary" onClick={onDiscardAndSwitch}>
            {discardLabel}
          </button>
        </div>
      </div>
    </div>
  );
}

interface GuardLike {
  pending: unknown;
  canSaveDraft: boolean;
  saveDraftAndSwitch: () => Promise<boolean>;
  discardAndSwitch: () => Promise<boolean>;
  cancelPending: () => void;
}

// The dialog of one guard, open exactly while the guard holds a request.
// `afterSwitch` runs once "Save Draft & Switch" or "Discard & Switch" has
// moved the user on.
export function GuardDialog({ guard, afterSwitch }: { guard: GuardLike; afterSwitch?: () => void }) {
  return (
    <UnsavedChangesDialog
      open={guard.pending !== null}
      canSaveDraft={guard.canSaveDraft}
      onStay={guard.cancelPending}
      onSaveDraftAndSwitch={() => void guard.saveDraftAndSwitch().then((moved) => moved && afterSwitch?.())}
      onDiscardAndSwitch={() => void guard.discardAndSwitch().then((moved) => moved && afterSwitch?.())}
    />
  );
}
