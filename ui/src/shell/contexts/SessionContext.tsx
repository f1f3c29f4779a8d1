// Who is at the keyboard, as the core reports it. The session is asked for
// once when the page mounts and again after every login, logout, lock, unlock
// and completed set-up.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { SessionInfo } from '../../api/records';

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
  const [session, setSession] = useState<SessionInfo | null>(null);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let live = true;
    void askSession().then((answer) => {
      if (!live) return;
      setSession(answer);
      setLoading(false);
    });
    return () => {
      live = false;
    };
  }, []);

  const refresh = useCallback(async () => {
    setSession(await askSession());
  }, []);

  const value = useMemo(() => ({ session, loading, refresh }), [session, loading, refresh]);
  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}

export function useSession(): SessionContextValue {
  const value = useContext(SessionContext);
  if (!value) throw new Error('useSession must be used within SessionProvider');
  return value;
}
