// Decides, from the core's set-up state, between the first-run wizard, the
// login, the unlock screen and the application. It reads `locked` only for
// "READY" and never reads `logged_in`.
import type { ReactNode } from 'react';
import { FirstRunWizard } from '../../screens/users/FirstRunWizard';
import { LoginScreen } from '../../screens/users/LoginScreen';
import { UnlockScreen } from '../../screens/users/UnlockScreen';
import { useSession } from '../contexts/SessionContext';
import { WaitingPage } from './WaitingPage';

export function SetupGate({ children }: { children: ReactNode }) {
  const { session, loading, refresh } = useSession();
  if (loading || !session) return <WaitingPage text="Loading..." />;
  switch (session.setup_state) {
    case 'FIRST_RUN':
    case 'SETUP_INCOMPLETE_OWNER':
    case 'SETUP_INCOMPLETE_COMPANY':
      return <FirstRunWizard setupState={session.setup_state} onSetupComplete={refresh} />;
    case 'LOGIN_REQUIRED':
      return <LoginScreen onLoggedIn={refresh} />;
    case 'READY':
      return session.locked ? <UnlockScreen onUnlocked={refresh} /> : <>{children}</>;
    default:
      return null;
  }
}
