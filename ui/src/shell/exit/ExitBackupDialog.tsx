// The offer of a backup when the window is closed. The shell drives its
// phases (see useExitFlow); the dialog only shows them. Escape cancels,
// except while the backup is being made.
import { useEffect, useId, useRef } from 'react';

export interface ExitBackupDialogProps {
  open: boolean;
  phase: 'idle' | 'creating' | 'failed';
  companyName: string | null;
  backupLocation: string | null;
  errorMessage: string | null;
  onBackupAndClose: () => void;
  onCloseWithoutBackup: () => void;
  onRetry: () => void;
  onCancel: () => void;
}

export function ExitBackupDialog({
  open,
  phase,
  companyName,
  backupLocation,
  errorMessage,
  onBackupAndClose,
  onCloseWithoutBackup,
  onRetry,
  onCancel,
}: ExitBackupDialogProps) {
  const primary = useRef<HTMLButtonElement>(null);
  const card = useRef<HTMLDivElement>(null);
  const titleId = useId();

  useEffect(() => {
    if (!open) return;
    if (phase === 'creating') card.current?.focus();
    else primary.current?.focus();
  }, [open, phase]);

  if (!open) return null;
  return (
    <div className="overlay exit-overlay">
      <div
        ref={card}
        tabIndex={-1}
        className="modal-card exit-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onKeyDown={(event) => {
          if (event.key !== 'Escape') return;
          event.stopPropagation();
          if (phase !== 'creating') onCancel();
        }}
      >
        <h2 id={titleId}>Exit KORVA ERP</h2>
        {phase === 'idle' && (
          <>
            <p>Would you like to create a backup before closing?</p>
            <p>
              Current Company: {companyName !== null ? <b>{companyName}</b> : 'None selected'}
            </p>
            <p className="exit-location">Backup Location: {backupLocation ?? 'Unavailable'}</p>
          </>
        )}
        {phase === 'creating' && <p>Creating backup...</p>}
        {phase === 'failed' && (
          <>
            <p className="error">Backup could not be completed.</p>
            {errorMessage && <p className="exit-reason">{errorMessage}</p>}
          </>
        )}
        {phase !== 'creating' && (
          <div className="actions">
            <button ref={primary} type="button" className="primary" onClick={phase === 'idle' ? onBackupAndClose : onRetry}>
              {phase === 'idle' ? 'Backup & Close' : 'Retry'}
            </button>
            <button type="button" onClick={onCloseWithoutBackup}>
              Close Without Backup
            </button>
            <button type="button" onClick={onCancel}>
              Cancel
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
