// Quick Find: a search over the screens the user may use. It stays reachable while a
// voucher form fills the window, so it asks its own navigation guard first;
// the guard's dialog outlives the panel, which closes on the pick.
import { Fragment, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { usePermissions } from '../contexts/PermissionsContext';
import { screenRegistry, type ScreenEntry } from './screenRegistry';
import { isOffered } from './visibility';
import { quickFindList, readRecentScreens } from './search';
import { GuardDialog } from '../keys/UnsavedChangesDialog';
import { stepIndex } from '../keys/useMenuKeys';
import { useNavigationGuard } from './useNavigationGuard';

export interface QuickFindProps {
  open: boolean;
  onClose: () => void;
  onNavigate: (entry: ScreenEntry) => void;
}

export function QuickFind({ open, onClose, onNavigate }: QuickFindProps) {
  const guard = useNavigationGuard(onNavigate);
  const [query, setQuery] = useState('');
  // The selected row is held by its entry, not its place: the rows change
  // under the user when the permissions arrive (everything is offered while
  // they load), and Enter must open the row that was shown selected.
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [recentIds, setRecentIds] = useState<string[]>([]);
  const input = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLUListElement>(null);

  // Reset while rendering the opening itself, so the field is never drawn
  // with the last query: keys typed at once land in an empty field.
  const [shownOpen, setShownOpen] = useState(false);
  if (open !== shownOpen) {
    setShownOpen(open);
    if (open) {
      setQuery('');
      setSelectedId(null);
      setRecentIds(readRecentScreens());
    }
  }

  useEffect(() => {
    if (open) input.current?.focus();
  }, [open]);

  const permissions = usePermissions();
  const offered = useMemo(() => screenRegistry.filter((entry) => isOffered(entry, permissions)), [permissions]);
  const { rows, recentCount } = useMemo(() => quickFindList(query, recentIds, offered), [query, recentIds, offered]);
  const selected = Math.max(0, rows.findIndex((entry) => entry.id === selectedId));

  useEffect(() => {
    const row = listRef.current?.querySelector<HTMLElement>(`[data-row="${selected}"]`);
    row?.scrollIntoView?.({ block: 'nearest' });
  }, [selected]);

  const dialog = <GuardDialog guard={guard} />;
  if (!open) return dialog;

  const choose = (entry: ScreenEntry | undefined) => {
    if (!entry) return;
    onClose();
    guard.requestNavigate(entry);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Escape') {
      // Handled here, so the shell's Escape rule does not close a second panel.
      event.preventDefault();
      event.stopPropagation();
      onClose();
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      setSelectedId(rows[stepIndex(event.key, selected, rows.length) ?? 0]?.id ?? null);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      choose(rows[selected]);
    }
  };

  return (
    <>
      <div
        className="overlay quick-find-overlay"
        onMouseDown={(event) => {
          if (event.target === event.currentTarget) onClose();
        }}
      >
        <div className="quick-find" role="dialog" aria-modal="true" aria-label="Quick Find">
          <input
            ref={input}
            className="quick-find-input"
            placeholder="Search screens, reports, tools…"
            aria-label="Search screens, reports, tools…"
            value={query}
            onChange={(event) => {
              setQuery(event.target.value);
              setSelectedId(null);
            }}
            onKeyDown={onKeyDown}
          />
          <ul ref={listRef} className="quick-find-list" role="listbox" aria-label="Screens">
            {rows.length === 0 && <li className="muted quick-find-empty">No matching screen.</li>}
            {rows.map((entry, index) => (
              <Fragment key={entry.id}>
                {recentCount > 0 && index === 0 && <li className="quick-find-heading">Recently Opened</li>}
                {recentCount > 0 && index === recentCount && <li className="quick-find-heading">All Screens</li>}
                <li
                  data-row={index}
                  role="option"
                  aria-selected={index === selected}
                  className={`quick-find-row${index === selected ? ' selected' : ''}`}
                  onMouseMove={() => setSelectedId(entry.id)}
                  onClick={() => choose(entry)}
                >
                  <span>{entry.title}</span>
                  <span className="muted">{entry.category}</span>
                </li>
              </Fragment>
            ))}
          </ul>
          <p className="quick-find-hint muted">↑↓ to navigate · Enter to open · Esc to close</p>
        </div>
      </div>
      {dialog}
    </>
  );
}
