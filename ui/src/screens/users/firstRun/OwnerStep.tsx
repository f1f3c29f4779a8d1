// The Owner of the installation: checked here first, then created (and logged
// in) by the core.
import { useState, type FormEvent } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import { ErrorLine, Field, FormActions } from '../../../shell/forms';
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
        <Field label="Full Name *">
          <input autoFocus autoComplete="name" value={form.fullName} onChange={set('fullName')} />
        </Field>
        <Field label="Email Address *">
          <input type="email" autoComplete="email" value={form.email} onChange={set('email')} />
        </Field>
        <Field label="Mobile Number *">
          <input type="tel" autoComplete="tel" placeholder="98765 43210" value={form.mobile} onChange={set('mobile')} />
        </Field>
        <Field label="Password *">
          <input type="password" autoComplete="new-password" value={form.password} onChange={set('password')} />
        </Field>
        <Field label="Confirm Password *">
          <input type="password" autoComplete="new-password" value={form.confirmPassword} onChange={set('confirmPassword')} />
        </Field>
        <Field label="Designation (optional)">
          <input placeholder="e.g. Proprietor, Director" value={form.designation} onChange={set('designation')} />
        </Field>
      </div>
      <ErrorLine error={error} />
      <FormActions submit="Continue" busy={busy} busyLabel="Creating..." />
    </form>
  );
}
