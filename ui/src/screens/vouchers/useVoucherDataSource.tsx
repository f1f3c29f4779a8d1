// A screen's voucher data source: made on first use for the active company
// and kept with it, made afresh when the company changes (and when the
// screen opens again, so changed team settings reach it then). The screen
// renders `dialog`, where the team source asks for the server's sign-in.
import { useCallback, useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { ErrorLine, Field, FormActions } from '../../shell/forms';
import { Modal } from '../../shell/Modal';
import { createVoucherDataSource, unreachableReason, type TeamCredentials, type TeamSignIn, type VoucherDataSource } from './dataSource';

interface SignInRequest {
  attempt: (credentials: TeamCredentials) => Promise<void>;
  done: () => void;
  cancel: () => void;
}

export interface VoucherDataSourceHandle {
  // The source for the active company (a failure of the team settings' read
  // rejects, and the next use tries again).
  get: () => Promise<VoucherDataSource>;
  // "LOCAL" or "TEAM" once known; null before.
  mode: string | null;
  // Why the company cannot be worked on from this workstation (a team
  // client opened another company than the one it joined); null otherwise.
  unreachable: string | null;
  dialog: ReactNode;
}

export function useVoucherDataSource(companyId: string | null): VoucherDataSourceHandle {
  const [request, setRequest] = useState<SignInRequest | null>(null);
  const [mode, setMode] = useState<string | null>(null);
  const [unreachable, setUnreachable] = useState<string | null>(null);
  const kept = useRef<{ companyId: string; source: Promise<VoucherDataSource> } | null>(null);

  const signIn: TeamSignIn = useCallback(
    (attempt) =>
      new Promise<void>((resolve, reject) =>
        setRequest({
          attempt,
          done: () => {
            setRequest(null);
            resolve();
          },
          cancel: () => {
            setRequest(null);
            reject('AUTH_REQUIRED');
          },
        }),
      ),
    [],
  );

  const get = useCallback((): Promise<VoucherDataSource> => {
    if (!companyId) return Promise.reject('Select a company first.');
    if (kept.current?.companyId !== companyId) {
      const source = createVoucherDataSource(companyId, { signIn });
      const entry = { companyId, source };
      kept.current = entry;
      source.catch(() => {
        if (kept.current === entry) kept.current = null;
      });
    }
    return kept.current.source;
  }, [companyId, signIn]);

  useEffect(() => {
    let live = true;
    setMode(null);
    setUnreachable(null);
    if (companyId)
      get().then(
        (source) => {
          if (!live) return;
          setMode(source.mode);
          setUnreachable(unreachableReason(source));
        },
        () => undefined,
      );
    return () => {
      live = false;
    };
  }, [companyId, get]);

  return { get, mode, unreachable, dialog: request && <TeamSignInDialog request={request} /> };
}

// The dialog comes up over a form being typed; when it closes the focus goes
// back to the field that had it, so the keys go on where they were.
function TeamSignInDialog({ request }: { request: SignInRequest }) {
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [returnTo] = useState(() => document.activeElement);

  useEffect(
    () => () => {
      if (returnTo instanceof HTMLElement && returnTo.isConnected) returnTo.focus();
    },
    [returnTo],
  );

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setBusy(true);
    setError(null);
    try {
      await request.attempt({ username, password });
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
      setBusy(false);
      return;
    }
    request.done();
  };

  return (
    <Modal label="Sign in to the Team Server" onClose={request.cancel}>
      <form onSubmit={(e) => void submit(e)} noValidate>
        <h2>Sign in to the Team Server</h2>
        <Field label="Username">
          <input autoFocus autoComplete="username" value={username} onChange={(e) => setUsername(e.target.value)} />
        </Field>
        <Field label="Password">
          <input type="password" autoComplete="current-password" value={password} onChange={(e) => setPassword(e.target.value)} />
        </Field>
        <ErrorLine error={error} />
        <FormActions submit="Sign In" busy={busy} onCancel={request.cancel} />
      </form>
    </Modal>
  );
}
