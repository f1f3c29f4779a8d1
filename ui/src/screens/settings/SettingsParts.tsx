// The building blocks the settings sections share: a row that opens another
// screen, a status badge, and the card of a section whose subsystem has not
// arrived yet.
import type { ReactNode } from 'react';
import { screenEntryById, type ScreenEntry } from '../../shell/navigation/screenRegistry';

export type Navigate = (entry: ScreenEntry) => void;

export function SettingsRow({ title, description, children }: { title: string; description?: ReactNode; children?: ReactNode }) {
  return (
    <div className="settings-row">
      <div className="settings-row-text">
        <div>{title}</div>
        {description && <div className="muted small">{description}</div>}
      </div>
      {children !== undefined && <div className="settings-row-action">{children}</div>}
    </div>
  );
}

// "Open" is disabled when the target names no screen.
export function SettingsLinkRow({ title, description, targetId, onNavigate }: { title: string; description: string; targetId: string; onNavigate: Navigate }) {
  const target = screenEntryById(targetId);
  return (
    <SettingsRow title={title} description={description}>
      <button type="button" disabled={!target} onClick={() => target && onNavigate(target)} aria-label={`Open ${title}`}>
        Open
      </button>
    </SettingsRow>
  );
}

const MUTED_STATUSES = new Set(['Not Configured', 'Setup Required']);

export function SettingsStatusBadge({ status }: { status: string }) {
  const tone = MUTED_STATUSES.has(status) ? ' status-badge-muted' : status === 'Error' ? ' status-badge-danger' : '';
  return <span className={`status-badge${tone}`}>{status}</span>;
}

export function SettingsCard({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="card settings-card">
      <h2>{title}</h2>
      {children}
    </section>
  );
}

export function DeferredRow({ title, description }: { title: string; description: string }) {
  return (
    <SettingsRow title={title} description={description}>
      <span className="muted small deferred">DEFERRED — ENGINE SUPPORT REQUIRED</span>
    </SettingsRow>
  );
}
