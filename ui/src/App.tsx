// The whole page: the session and the start-up check are asked for at once;
// then the recovery gate, the set-up gate (first run, login, unlock), the
// company selector and finally the shell. A lock, a logout or a company switch
// unmounts everything below the set-up gate; the two values held here outlive
// them, so the shell reopens directly after an unlock or a new login.
//
// The start-up pages are in the page's first script; the company selector,
// the shell and the screens (ApplicationPart) load apart, asked for as soon as
// the page is up, so the first form does not wait for them.
import { lazy, Suspense, useEffect, useState } from 'react';
import type { OpenedCompany } from './ApplicationPart';
import { SessionProvider, useSession } from './shell/contexts/SessionContext';
import { SetupGate } from './shell/gates/SetupGate';
import { StartupRecoveryGate } from './shell/gates/StartupRecoveryGate';
import { WaitingPage } from './shell/gates/WaitingPage';
// The start-up pages register themselves with the gates as this module loads.
import './screens/registerGates';

const loadApplication = () => import('./ApplicationPart');
const ApplicationPart = lazy(() => loadApplication().then((m) => ({ default: m.ApplicationPart })));

// Fetches the application part while the user reads the first form: once the
// session is known (the form is drawn then), when the page is next idle. Not
// before: its parsing would hold the form up.
function FetchApplicationLater() {
  const { session } = useSession();
  const known = session !== null;
  useEffect(() => {
    if (!known) return;
    const idle = window.requestIdleCallback ?? ((run: () => void) => window.setTimeout(run, 300));
    idle(() => void loadApplication());
  }, [known]);
  return null;
}

export function App() {
  const [company, setCompany] = useState<OpenedCompany>({ opened: false, initialItemId: null });
  return (
    <SessionProvider>
      <FetchApplicationLater />
      <StartupRecoveryGate>
        <SetupGate>
          <Suspense fallback={<WaitingPage text="Loading..." />}>
            <ApplicationPart state={company} onChange={setCompany} />
          </Suspense>
        </SetupGate>
      </StartupRecoveryGate>
    </SessionProvider>
  );
}
