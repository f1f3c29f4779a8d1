// The screen lock: the session stays; only the logged-in user's password
// opens it again.
import { useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { ErrorLine, Field } from '../../shell/forms';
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
        <Field label="Password">
          <input type="password" autoFocus autoComplete="current-password" value={password} onChange={(e) => setPassword(e.target.value)} />
        </Field>
        <button type="submit" className="primary" disabled={busy}>
          Unlock
        </button>
        <ErrorLine error={error} />
      </form>
    </main>
  );
}
