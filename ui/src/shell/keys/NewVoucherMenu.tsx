// "+ New" (Ctrl+N): the nine voucher types in a small panel. Picking one asks
// the menu's own guard first, so unsaved voucher changes are never lost
// silently; the guard's dialog outlives the panel, which closes on the pick.
import { useEffect, useRef } from 'react';
import { useNavigationGuard } from '../navigation/useNavigationGuard';
import type { ScreenEntry } from '../navigation/screenRegistry';
import { voucherSwitcherEntries } from './switcherEntries';
import { GuardDialog } from './UnsavedChangesDialog';

export interface NewVoucherMenuProps {
  open: boolean;
  onClose: () => void;
  onNavigate: (entry: ScreenEntry) => void;
}

export function NewVoucherMenu({ open, onClose, onNavigate }: NewVoucherMenuProps) {
  const guard = useNavigationGuard(onNavigate);
  const first = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (open) first.current?.focus();
  }, [open]);

  return (
    <>
      {open && (
        <div
          className="overlay"
          onMouseDown={(event) => {
            if (event.target === event.currentTarget) onClose();
          }}
        >
          <div className="modal-card new-voucher-menu" role="dialog" aria-modal="true" aria-label="+ New">
            <h2>+ New</h2>
            <div className="new-voucher-list">
              {voucherSwitcherEntries.map((entry, index) => (
                <button
                  key={entry.id}
                  ref={index === 0 ? first : undefined}
                  type="button"
                  onClick={() => {
                    onClose();
                    guard.requestNavigate(entry.item);
                  }}
                >
                  {entry.label}
                </button>
              ))}
            </div>
            <p className="muted small">Enter to open · Esc to close</p>
          </div>
        </div>
      )}
      <GuardDialog guard={guard} />
    </>
  );
}
