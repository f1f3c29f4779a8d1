// The keyboard-shortcuts help: every row of the shortcut table, searchable,
// grouped by category. The shell keeps it mounted, so the query stays as it
// was between openings; Escape reaches the shell's key rule, which closes it.
import { useEffect, useRef, useState } from 'react';
import { searchShortcuts, shortcutCategories } from './shortcuts';

export interface KeyboardShortcutsPanelProps {
  open: boolean;
  onClose: () => void;
}

export function KeyboardShortcutsPanel({ open, onClose }: KeyboardShortcutsPanelProps) {
  const [query, setQuery] = useState('');
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (open) input.current?.focus();
  }, [open]);

  if (!open) return null;
  const rows = searchShortcuts(query);
  const groups = shortcutCategories
    .map(({ category, title }) => ({ title, rows: rows.filter((row) => row.category === category) }))
    .filter((group) => group.rows.length > 0);

  return (
    <div
      className="overlay quick-find-overlay shortcuts-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="quick-find shortcuts-panel" role="dialog" aria-modal="true" aria-label="Keyboard Shortcuts">
        <div className="panel-head">
          <h2>Keyboard Shortcuts</h2>
          <button type="button" onClick={onClose}>
            Close
          </button>
        </div>
        <input
          ref={input}
          className="quick-find-input"
          placeholder="Search shortcuts…"
          aria-label="Search shortcuts…"
          value={query}
          onChange={(event) => setQuery(event.target.value)}
        />
        <div className="shortcuts-groups">
          {groups.length === 0 && <p className="muted">No matching shortcut.</p>}
          {groups.map((group) => (
            <section key={group.title}>
              <h3>{group.title}</h3>
              <table className="shortcuts-table">
                <tbody>
                  {group.rows.map((row) => (
                    <tr key={row.id}>
                      <td className="shortcut-keys">
                        <b>{row.keys}</b>
                      </td>
                      <td>
                        <div>{row.label}</div>
                        <div className="muted small">{row.description}</div>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </section>
          ))}
        </div>
        <p className="quick-find-hint muted">
          Every shortcut here has a visible button/menu equivalent — none is required to use the app. A keyboard shortcut always goes through the
          exact same validation and confirmation as clicking the matching button; it can never skip a check.
        </p>
      </div>
    </div>
  );
}
