// What the Users tab checks before it asks the core, and how it shows the
// values it gets back. The core checks everything again; its text is shown
// as it comes.
import { formatDate, formatDateTime, toIsoDate } from '../../../shell/format';

// The global roles, in the order the selectors offer them.
export const GLOBAL_ROLES = ['OWNER', 'ADMIN', 'ACCOUNTANT', 'SALES_USER', 'PURCHASE_USER', 'VIEWER'] as const;

export const NONE = '—';

export interface NewUserForm {
  fullName: string;
  email: string;
  mobile: string;
  designation: string;
  role: string;
  password: string;
  confirmPassword: string;
}

export const emptyNewUserForm: NewUserForm = {
  fullName: '',
  email: '',
  mobile: '',
  designation: '',
  role: 'VIEWER',
  password: '',
  confirmPassword: '',
};

// Lengths count UTF-16 code units, as the page counts text.
const MIN_PASSWORD_LENGTH = 8;

export function newUserProblem(form: NewUserForm): string | null {
  if (form.fullName.trim() === '' || form.email.trim() === '' || form.mobile.trim() === '' || form.password.length < MIN_PASSWORD_LENGTH)
    return 'Full name, email, mobile, and a password of at least 8 characters are required';
  if (form.password !== form.confirmPassword) return 'Password and confirmation do not match';
  return null;
}

// The arguments of create_user: trimmed texts, the password as typed, and no
// designation when it is blank.
export function newUserArgs(form: NewUserForm): [string, string, string, string, string, string | null] {
  const designation = form.designation.trim();
  return [form.fullName.trim(), form.email.trim(), form.mobile.trim(), form.role, form.password, designation === '' ? null : designation];
}

export function resetPasswordProblem(password: string, confirmation: string): string | null {
  if (password.length < MIN_PASSWORD_LENGTH) return 'New password must be at least 8 characters';
  if (password !== confirmation) return 'Password and confirmation do not match';
  return null;
}

export function orNone(value: string | null | undefined): string {
  return value == null || value === '' ? NONE : value;
}

// The workstation's calendar date of a stored moment (stored times are UTC).
export function formatLocalDate(text: string | null | undefined): string {
  if (!text) return NONE;
  const at = new Date(text);
  return Number.isNaN(at.getTime()) ? NONE : formatDate(toIsoDate(at));
}

export { formatDateTime };
