// Who is at the keyboard, as the core reports it. The session is asked for
// once when the page mounts and again after every login, logout, lock, unlock
// and completed set-up.
import { createContext, useContext, useMemo, type ReactNode } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { SessionInfo } from '../../api/records';
import { useCommand } from '../../api/useCommand';

export interface SessionContextValue {
  session: SessionInfo | null;
  // True until the first answer has settled; never true again.
  loading: boolean;
  refresh: () => Promise<void>;
}

// When the core cannot say who is logged in, nobody is: the gate shows the
// login screen rather than letting an unknown user through.
export const failedSession: SessionInfo = { logged_in: false, locked: false, user: null, setup_state: 'LOGIN_REQUIRED' };

const SessionContext = createContext<SessionContextValue | null>(null);

async function askSession(): Promise<SessionInfo> {
  try {
    return await commandApi.getSessionInfo();
  } catch {
    return failedSession;
  }
}

export function SessionProvider({ children }: { children: ReactNode }) {
  const asked = useCommand(askSession, []);
  const session = asked.data ?? null;
  // askSession never fails, so only the first answer ends the loading.
  const loading = asked.data === undefined;
  const refresh = asked.reload;

  const value = useMemo(() => ({ session, loading, refresh }), [session, loading, refresh]);
  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}

export function useSession(): SessionContextValue {
  const value = useContext(SessionContext);
  if (!value) throw new Error('useSession must be used within SessionProvider');
  return value;
}
