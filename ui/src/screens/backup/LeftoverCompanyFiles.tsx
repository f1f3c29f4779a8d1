// The files of company creations that never finished (a full Tally import
// into a new company stopped half-way), which the program set aside at its
// next start: each with its date and size, and removed when the user asks
// (a second click confirms; nothing else removes them). Shown on the
// recovery screen and on Backup & Restore; nothing shows while there are
// none, or when they cannot be listed (no right to, no master database).
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import { formatDateTime } from '../../shell/format/dates';
import { ErrorLine } from '../../shell/forms';
import { useAction } from '../../shared/useAction';
import { formatBytes } from './backupFolder';
import './backup.css';

export function LeftoverCompanyFiles() {
  const [reloads, setReloads] = useState(0);
  const listing = useCommand(() => commandApi.listLeftoverCompanyFiles(), [reloads]);
  const action = useAction<string>();
  const [confirming, setConfirming] = useState<string | null>(null);
  const leftovers = listing.data ?? [];
  if (leftovers.length === 0 && !action.error) return null;

  const remove = (id: string) =>
    action.run(async () => {
      setConfirming(null);
      try {
        await commandApi.removeLeftoverCompanyFiles(id);
      } finally {
        setReloads((n) => n + 1);
      }
    }, id);

  return (
    <section className="card" aria-labelledby="leftover-files-heading">
      <h2 id="leftover-files-heading">Leftovers of Interrupted Imports</h2>
      <p className="muted">
        Files of company imports that stopped before they finished. They belong to no company and can be removed to free
        the space.
      </p>
      <ErrorLine error={action.error} />
      <ul className="backup-list" aria-label="Leftover files">
        {leftovers.map((l) => (
          <li key={l.id}>
            <div>
              <strong>{formatDateTime(l.modified_at)}</strong>
              <div className="muted">
                {formatBytes(l.size_bytes)} · {l.id}
              </div>
            </div>
            <button
              type="button"
              disabled={action.busy}
              onClick={() => (confirming === l.id ? void remove(l.id) : setConfirming(l.id))}
            >
              {action.what === l.id ? 'Removing...' : confirming === l.id ? 'Confirm Remove' : 'Remove'}
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
