// The screen lock: the session stays; only the logged-in user's password
// opens it again.
import { useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import './users.css';

export function UnlockScreen({ onUnlocked }: { onUnlocked: () => Promise<void> | void }) {
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setBusy(true);
    setError(null);
    try {
      await commandApi.unlockSession(password);
    } catch (e) {
      setError(String(e));
      setBusy(false);
      return;
    }
    setBusy(false);
    await onUnlocked();
  };

  return (
    <main className="gate-page">
      <form className="gate-card" onSubmit={(e) => void submit(e)} aria-label="Unlock">
        <h1>Locked</h1>
        <label className="field">
          <span>Password</span>
          <input type="password" autoFocus autoComplete="current-password" value={password} onChange={(e) => setPassword(e.target.value)} />
        </label>
        <button type="submit" className="primary" disabled={busy}>
          Unlock
        </button>
        {error && (
          <p className="error" role="alert">
            {error}
          </p>
        )}
      </form>
    </main>
  );
}
