// The logged-in user's own password change. The two checks the page can make
// run before the core is asked; the core's refusal is shown as it comes and
// the fields keep their contents for another try.
import { useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { ErrorLine, Field, FormActions } from '../forms';
import { Modal } from '../Modal';

export interface ChangePasswordDialogProps {
  userId: string;
  onClose: () => void;
}

const MIN_PASSWORD_CHARACTERS = 8;

// The reason the page refuses the new password, before the core sees it.
export function newPasswordProblem(newPassword: string, confirmation: string): string | null {
  if ([...newPassword].length < MIN_PASSWORD_CHARACTERS) return 'New password must be at least 8 characters';
  if (newPassword !== confirmation) return 'New password and confirmation do not match';
  return null;
}

export function ChangePasswordDialog({ userId, onClose }: ChangePasswordDialogProps) {
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState(false);

  const save = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    const problem = newPasswordProblem(next, confirmation);
    if (problem) {
      setError(problem);
      return;
    }
    setBusy(true);
    try {
      await commandApi.changePassword(userId, current, next);
      setDone(true);
    } catch (reason) {
      setError(String(reason));
    } finally {
      setBusy(false);
    }
  };

  return (
    // The shared dialog: the first field takes the focus, Escape closes.
    <Modal label="Change Password" onClose={onClose}>
      <div className="change-password">
        <h2>Change Password</h2>
        {done ? (
          <>
            <p>Your password has been updated.</p>
            <div className="actions">
              <button type="button" className="primary" onClick={onClose}>
                Close
              </button>
            </div>
          </>
        ) : (
          <form onSubmit={(event) => void save(event)}>
            <Field label="Current Password">
              <input type="password" autoComplete="current-password" value={current} onChange={(e) => setCurrent(e.target.value)} />
            </Field>
            <Field label="New Password">
              <input type="password" autoComplete="new-password" value={next} onChange={(e) => setNext(e.target.value)} />
            </Field>
            <Field label="Confirm New Password">
              <input type="password" autoComplete="new-password" value={confirmation} onChange={(e) => setConfirmation(e.target.value)} />
            </Field>
            <ErrorLine error={error} />
            <FormActions submit="Save" busy={busy} onCancel={onClose} />
          </form>
        )}
      </div>
    </Modal>
  );
}
