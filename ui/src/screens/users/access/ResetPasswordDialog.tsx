// An administrator sets a new password for a user; the old one is not asked
// for. A success only closes the dialog.
import { useState, type FormEvent } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import { ErrorLine, Field, FormActions } from '../../../shell/forms';
import { Modal } from '../../../shell/Modal';
import { resetPasswordProblem } from './accounts';

export interface ResetPasswordDialogProps {
  userId: string;
  displayName: string;
  onClose: () => void;
}

export function ResetPasswordDialog({ userId, displayName, onClose }: ResetPasswordDialogProps) {
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const title = `Reset Password — ${displayName}`;

  const save = async (event: FormEvent) => {
    event.preventDefault();
    const problem = resetPasswordProblem(password, confirmation);
    setError(problem);
    if (problem) return;
    setBusy(true);
    try {
      await commandApi.resetPassword(userId, password);
    } catch (e) {
      setError(String(e));
      setBusy(false);
      return;
    }
    onClose();
  };

  return (
    <Modal label={title} onClose={onClose}>
      <form onSubmit={(e) => void save(e)} noValidate>
        <h2>{title}</h2>
        <p className="muted small">The current password is not required. The user is not notified of the change here.</p>
        <Field label="New Password">
          <input type="password" autoFocus autoComplete="new-password" value={password} onChange={(e) => setPassword(e.target.value)} />
        </Field>
        <Field label="Confirm New Password">
          <input type="password" autoComplete="new-password" value={confirmation} onChange={(e) => setConfirmation(e.target.value)} />
        </Field>
        <ErrorLine error={error} />
        <FormActions submit="Save" busy={busy} onCancel={onClose} />
      </form>
    </Modal>
  );
}
