// Checks the wizard makes before it calls the core, in the order the user
// reads the form; the first failure is shown. The core checks again and its
// own text is shown as it comes back.

export interface OwnerForm {
  fullName: string;
  email: string;
  mobile: string;
  password: string;
  confirmPassword: string;
  designation: string;
}

function isValidEmail(text: string): boolean {
  if (/\s/.test(text)) return false;
  const parts = text.split('@');
  if (parts.length !== 2) return false;
  const [local, domain] = parts;
  return local !== '' && domain.includes('.') && !domain.startsWith('.') && !domain.endsWith('.');
}

// Ten digits beginning with 6 to 9 (after a leading 91 of twelve digits or a
// leading 0 of eleven), or an international number: a plus sign and 8 to 15 digits.
export function isValidMobile(text: string): boolean {
  let digits = text.replace(/\D/g, '');
  if (digits.length === 12 && digits.startsWith('91')) digits = digits.slice(2);
  else if (digits.length === 11 && digits.startsWith('0')) digits = digits.slice(1);
  if (/^[6-9]\d{9}$/.test(digits)) return true;
  const all = text.replace(/\D/g, '').length;
  return text.startsWith('+') && all >= 8 && all <= 15;
}

export function checkOwnerForm(form: OwnerForm): string | null {
  if (form.fullName.trim() === '') return 'Full name is required.';
  const email = form.email.trim();
  if (email === '') return 'Email address is required.';
  if (!isValidEmail(email)) return 'Enter a valid email address.';
  const mobile = form.mobile.trim();
  if (mobile === '') return 'Mobile number is required.';
  if (!isValidMobile(mobile)) return 'Enter a valid 10-digit mobile number.';
  // Length in UTF-16 code units, as the page counts text.
  if (form.password.length < 8) return 'Password must be at least 8 characters.';
  if (!/[A-Za-z]/.test(form.password) || !/[0-9]/.test(form.password))
    return 'Password must include at least one letter and one number.';
  if (form.confirmPassword !== form.password) return 'Passwords do not match.';
  return null;
}

// A financial year that starts in April belongs to this calendar year from
// April on, and to the previous one before.
export function defaultFyStartYear(today: string): number {
  const year = Number(today.slice(0, 4));
  const month = Number(today.slice(5, 7));
  return month >= 4 ? year : year - 1;
}
