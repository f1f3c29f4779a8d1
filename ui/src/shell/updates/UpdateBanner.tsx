// The offer of a newer version in the window's lower right corner: the
// release notes, then the download with its progress, then the restart.
// Nothing here touches the update preferences.
import { useState } from 'react';
import {
  downloadAndInstall,
  nextProgress,
  NO_PROGRESS,
  restartApplication,
  updateErrorText,
  type AvailableUpdate,
} from './updateClient';
import './updates.css';

type Phase = { kind: 'prompt' } | { kind: 'downloading' } | { kind: 'ready' } | { kind: 'error'; text: string };

export interface UpdateBannerProps {
  update: AvailableUpdate;
  onDismiss: () => void;
}

export function UpdateBanner({ update, onDismiss }: UpdateBannerProps) {
  const [phase, setPhase] = useState<Phase>({ kind: 'prompt' });
  const [progress, setProgress] = useState(NO_PROGRESS);

  const start = async () => {
    setProgress(NO_PROGRESS);
    setPhase({ kind: 'downloading' });
    try {
      await downloadAndInstall(update, (event) => setProgress((now) => nextProgress(now, event)));
      setPhase({ kind: 'ready' });
    } catch (failure) {
      setPhase({ kind: 'error', text: updateErrorText(failure) });
    }
  };

  return (
    <section className="update-banner" role="status" aria-label="Software update">
      {phase.kind === 'prompt' && (
        <>
          <p className="update-banner-title">KORVA ERP {update.version} is available.</p>
          {update.body && <p className="update-banner-notes">{update.body}</p>}
          <div className="update-banner-actions">
            <button type="button" className="primary" onClick={() => void start()}>
              Update Now
            </button>
            <button type="button" onClick={onDismiss}>
              Later
            </button>
          </div>
        </>
      )}
      {phase.kind === 'downloading' && <p>Downloading update{progress.percent > 0 ? ` — ${progress.percent}%` : '...'}</p>}
      {phase.kind === 'ready' && (
        <>
          <p>Update downloaded. Restart to complete installation.</p>
          <div className="update-banner-actions">
            <button type="button" className="primary" onClick={() => void restartApplication().catch(() => {})}>
              Restart Now
            </button>
            <button type="button" onClick={onDismiss}>
              Later
            </button>
          </div>
        </>
      )}
      {phase.kind === 'error' && (
        <>
          <p className="error">{phase.text}</p>
          <div className="update-banner-actions">
            <button type="button" onClick={onDismiss}>
              Close
            </button>
          </div>
        </>
      )}
    </section>
  );
}
