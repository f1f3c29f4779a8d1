// Decides, from the core's set-up state, between the first-run wizard, the
// login, the unlock screen and the application. It reads `locked` only for
// "READY" and never reads `logged_in`. The pages are the areas' own, found
// through gatePages.ts.
import type { ReactNode } from 'react';
import { useSession } from '../contexts/SessionContext';
import { gatePages } from './gatePages';
import { WaitingPage } from './WaitingPage';

export function SetupGate({ children }: { children: ReactNode }) {
  const { session, loading, refresh } = useSession();
  if (loading || !session) return <WaitingPage text="Loading..." />;
  const { FirstRun, Login, Unlock } = gatePages();
  switch (session.setup_state) {
    case 'FIRST_RUN':
    case 'SETUP_INCOMPLETE_OWNER':
    case 'SETUP_INCOMPLETE_COMPANY':
      return <FirstRun setupState={session.setup_state} onSetupComplete={refresh} />;
    case 'LOGIN_REQUIRED':
      return <Login onLoggedIn={refresh} />;
    case 'READY':
      return session.locked ? <Unlock onUnlocked={refresh} /> : <>{children}</>;
    default:
      return null;
  }
}
