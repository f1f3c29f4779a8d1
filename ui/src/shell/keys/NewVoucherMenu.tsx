// "+ New" (Ctrl+N): the nine voucher types in a small panel. Picking one asks
// the menu's own guard first, so unsaved voucher changes are never lost
// silently; the guard's dialog outlives the panel, which closes on the pick.
import { useNavigationGuard } from '../navigation/useNavigationGuard';
import type { ScreenEntry } from '../navigation/screenRegistry';
import { voucherSwitcherEntries } from './switcherEntries';
import { GuardDialog } from './UnsavedChangesDialog';
import { useMenuKeys } from './useMenuKeys';

export interface NewVoucherMenuProps {
  open: boolean;
  onClose: () => void;
  onNavigate: (entry: ScreenEntry) => void;
}

export function NewVoucherMenu({ open, onClose, onNavigate }: NewVoucherMenuProps) {
  const guard = useNavigationGuard(onNavigate);
  const keys = useMenuKeys(open, onClose);

  return (
    <>
      {open && (
        <div
          className="overlay"
          onMouseDown={(event) => {
            if (event.target === event.currentTarget) onClose();
          }}
        >
          <div ref={keys.ref} className="modal-card new-voucher-menu" role="dialog" aria-modal="true" aria-label="+ New" onKeyDown={keys.onKeyDown}>
            <h2>+ New</h2>
            <div className="new-voucher-list">
              {voucherSwitcherEntries.map((entry) => (
                <button
                  key={entry.id}
                  type="button"
                  data-menu-item
                  onClick={() => {
                    onClose();
                    guard.requestNavigate(entry.item);
                  }}
                >
                  {entry.label}
                </button>
              ))}
            </div>
            <p className="muted small">↑↓ to move · Enter to open · Esc to close</p>
          </div>
        </div>
      )}
      <GuardDialog guard={guard} />
    </>
  );
}
