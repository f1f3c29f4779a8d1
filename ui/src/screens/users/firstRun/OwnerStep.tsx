// The Owner of the installation: checked here first, then created (and logged
// in) by the core.
import { useState, type FormEvent } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import { checkOwnerForm, type OwnerForm } from './validation';

export interface CreatedOwner {
  name: string;
  email: string;
  mobile: string;
}

const empty: OwnerForm = { fullName: '', email: '', mobile: '', password: '', confirmPassword: '', designation: '' };

export function OwnerStep({ secureExisting, onCreated }: { secureExisting: boolean; onCreated: (owner: CreatedOwner) => Promise<void> | void }) {
  const [form, setForm] = useState<OwnerForm>(empty);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const set = (key: keyof OwnerForm) => (event: { target: { value: string } }) => setForm((f) => ({ ...f, [key]: event.target.value }));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const problem = checkOwnerForm(form);
    setError(problem);
    if (problem) return;
    setBusy(true);
    try {
      const designation = form.designation.trim();
      const user = await commandApi.bootstrapOwner(
        form.fullName.trim(),
        form.email.trim(),
        form.mobile.trim(),
        form.password,
        designation === '' ? null : designation,
      );
      await onCreated({ name: user.display_name, email: user.email ?? form.email.trim().toLowerCase(), mobile: user.phone ?? form.mobile.trim() });
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form onSubmit={(e) => void submit(e)} aria-label="Owner account" noValidate>
      <h1>{secureExisting ? 'Secure Your Company' : 'Create Owner Account'}</h1>
      <p className="muted">
        {secureExisting
          ? 'This installation has a company but no Owner account yet. Create one to continue.'
          : 'The account you create here becomes the Owner of this installation.'}
      </p>
      <div className="form-grid">
        <label className="field">
          <span>Full Name *</span>
          <input autoFocus autoComplete="name" value={form.fullName} onChange={set('fullName')} />
        </label>
        <label className="field">
          <span>Email Address *</span>
          <input type="email" autoComplete="email" value={form.email} onChange={set('email')} />
        </label>
        <label className="field">
          <span>Mobile Number *</span>
          <input type="tel" autoComplete="tel" placeholder="98765 43210" value={form.mobile} onChange={set('mobile')} />
        </label>
        <label className="field">
          <span>Password *</span>
          <input type="password" autoComplete="new-password" value={form.password} onChange={set('password')} />
        </label>
        <label className="field">
          <span>Confirm Password *</span>
          <input type="password" autoComplete="new-password" value={form.confirmPassword} onChange={set('confirmPassword')} />
        </label>
        <label className="field">
          <span>Designation (optional)</span>
          <input placeholder="e.g. Proprietor, Director" value={form.designation} onChange={set('designation')} />
        </label>
      </div>
      {error && (
        <p className="error" role="alert">
          {error}
        </p>
      )}
      <div className="actions">
        <button type="submit" className="primary" disabled={busy}>
          {busy ? 'Creating...' : 'Continue'}
        </button>
      </div>
    </form>
  );
}
