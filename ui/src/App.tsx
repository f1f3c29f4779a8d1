import { useEffect, useState } from 'react';
import { commandApi } from './api/commandApi.gen';
import type { StartupRecovery } from './api/records';

type StartupView = { kind: 'checking' } | { kind: 'ready'; recovery: StartupRecovery | null } | { kind: 'failed'; message: string };

// The start-up check; the real gates (recovery, first run, login, company)
// sit behind it.
export function App() {
  const [view, setView] = useState<StartupView>({ kind: 'checking' });

  useEffect(() => {
    let live = true;
    commandApi
      .getStartupRecovery()
      .then((recovery) => live && setView({ kind: 'ready', recovery }))
      .catch((error: unknown) => live && setView({ kind: 'failed', message: String(error) }));
    return () => {
      live = false;
    };
  }, []);

  if (view.kind === 'checking') return <div className="startup-screen">Checking application data...</div>;
  if (view.kind === 'failed') return <div className="startup-screen startup-error">{view.message}</div>;
  return (
    <main className="startup-screen" data-testid="startup-ready">
      <img src="/korva-logo.jpg" alt="KORVA ERP" className="startup-logo" />
      {view.recovery ? <p className="startup-error">{view.recovery.message}</p> : <p>KORVA ERP is ready.</p>}
    </main>
  );
}
