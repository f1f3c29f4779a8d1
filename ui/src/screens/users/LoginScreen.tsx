// Sign-in with a local account: username, e-mail or mobile number and the
// password. The core's error text is shown as it comes back.
import { useId, useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { ErrorLine, Field } from '../../shell/forms';
import { openExternal, SUPPORT_URL } from '../../shell/externalLinks';
import { takeSignInNotice } from '../../shell/gates/signInNotice';
import './users.css';

export function LoginScreen({ onLoggedIn }: { onLoggedIn: () => Promise<void> | void }) {
  // What ended the last session, when a screen left word of it.
  const [notice] = useState(takeSignInNotice);
  return (
    <main className="gate-page">
      <LoginForm onLoggedIn={onLoggedIn} notice={notice} />
    </main>
  );
}

// The sign-in card; the first-run wizard shows it too when set-up must go on
// under an existing Owner's account.
export function LoginForm({ onLoggedIn, notice = null }: { onLoggedIn: () => Promise<void> | void; notice?: string | null }) {
  const [identifier, setIdentifier] = useState('');
  const [password, setPassword] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [helpOpen, setHelpOpen] = useState(false);
  const passwordId = useId();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setBusy(true);
    setError(null);
    try {
      await commandApi.login(identifier, password);
    } catch (e) {
      setError(String(e));
      setBusy(false);
      return;
    }
    setBusy(false);
    await onLoggedIn();
  };

  return (
    <form className="gate-card" onSubmit={(e) => void submit(e)} aria-label="Sign in">
      <img src="/korva-logo.jpg" alt="KORVA ERP" className="gate-logo" />
      <h1>Sign in to KORVA ERP</h1>
      <p className="muted">Use your local KORVA ERP Owner or Staff account.</p>
      {notice !== null && <p role="status">{notice}</p>}
      <Field label="Local User / Email / Mobile">
        <input autoFocus autoComplete="username" value={identifier} onChange={(e) => setIdentifier(e.target.value)} />
      </Field>
      <div className="field">
        <label htmlFor={passwordId}>Password</label>
        <span className="password-row">
          <input
            id={passwordId}
            type={showPassword ? 'text' : 'password'}
            autoComplete="current-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
          <button type="button" className="link-button" onClick={() => setShowPassword((s) => !s)}>
            {showPassword ? 'Hide' : 'Show'}
          </button>
        </span>
      </div>
      <button type="submit" className="primary" disabled={busy}>
        {busy ? 'Signing in...' : 'Login'}
      </button>
      <ErrorLine error={error} />
      <button type="button" className="link-button" onClick={() => setHelpOpen((o) => !o)}>
        Forgot local ERP password?
      </button>
      {helpOpen && (
        <div className="muted login-help">
          <p>
            Ask your company’s KORVA ERP Owner or a user with User Management access to reset your password from
            Settings › User Management.
          </p>
          <p>
            If you are the Owner and cannot sign in,{' '}
            <button type="button" className="link-button" onClick={() => void openExternal(SUPPORT_URL).catch(() => {})}>
              contact KORVA Support
            </button>
            .
          </p>
        </div>
      )}
    </form>
  );
}
