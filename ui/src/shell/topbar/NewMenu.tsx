// "+ New" of the top bar: seven frequent screens, opened straight away (the
// top bar is not drawn while a voucher form is open, so nothing is unsaved).
// Only what the role may create is offered; with nothing, there is no menu.
import { useEffect, useRef, useState } from 'react';
import { useMenuKeys } from '../keys/useMenuKeys';
import { usePermissions } from '../contexts/PermissionsContext';
import { screenEntryById, type ScreenEntry } from '../navigation/screenRegistry';
import { canCreateAt } from '../navigation/visibility';

export const newMenuEntries: readonly { id: string; label: string }[] = [
  { id: 'sales-invoice', label: 'Sales Invoice' },
  { id: 'purchase-invoice', label: 'Purchase Invoice' },
  { id: 'receipt', label: 'Receipt' },
  { id: 'payment', label: 'Payment' },
  { id: 'parties', label: 'Party' },
  { id: 'items', label: 'Item' },
  { id: 'journal', label: 'Journal' },
];

export function NewMenu({ onNavigate }: { onNavigate: (entry: ScreenEntry) => void }) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const keys = useMenuKeys(open, () => setOpen(false));
  const permissions = usePermissions();
  const offered = newMenuEntries
    .map(({ id, label }) => ({ id, label, entry: screenEntryById(id) }))
    .filter(({ entry }) => entry === undefined || canCreateAt(entry, permissions));

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  if (offered.length === 0) return null;
  return (
    <div ref={root} className="top-bar-menu new-menu">
      <button type="button" className="primary" aria-expanded={open} onClick={() => setOpen((was) => !was)}>
        + New
      </button>
      {open && (
        <div ref={keys.ref} className="menu menu-right new-menu-list" role="menu" aria-label="+ New" onKeyDown={keys.onKeyDown}>
          {offered.map(({ id, label, entry }) => {
            return (
              <button
                key={id}
                type="button"
                role="menuitem"
                disabled={!entry}
                onClick={() => {
                  setOpen(false);
                  if (entry) onNavigate(entry);
                }}
              >
                {label}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
