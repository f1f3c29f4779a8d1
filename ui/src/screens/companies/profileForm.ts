// The business profile's form and the update it sends.
//
// The update starts from the stored company and replaces only what the form
// shows, and only where the user changed it: a text left as it was loaded
// goes back exactly as stored (a stored blank stays blank rather than
// turning into null), so saving without changes writes the record back as
// it was. Country and currency are not on the form and travel as stored.
import type { Company, UpdateCompanyInput } from '../../api/records';

export const profileBusinessTypes = ['Proprietorship', 'Partnership', 'LLP', 'Private Limited', 'Public Limited', 'Other'];

// The texts the form edits, as the user sees them ('' for an absent value).
export interface ProfileForm {
  name: string;
  legal_name: string;
  business_type: string;
  gstin: string;
  pan: string;
  state: string;
  phone: string;
  email: string;
  pincode: string;
  website: string;
  address: string;
  books_beginning_date: string;
  default_bank_ledger_id: string;
}

type FormText = Exclude<keyof ProfileForm, 'name' | 'default_bank_ledger_id'>;
const optionalTexts: readonly FormText[] = [
  'legal_name',
  'business_type',
  'gstin',
  'pan',
  'state',
  'phone',
  'email',
  'pincode',
  'website',
  'address',
  'books_beginning_date',
];

export function profileFormOf(company: Company): ProfileForm {
  const form = { name: company.name, default_bank_ledger_id: company.default_bank_ledger_id ?? '' } as ProfileForm;
  for (const key of optionalTexts) form[key] = company[key] ?? '';
  return form;
}

// A blank field is absent; anything else goes as typed.
const typed = (value: string): string | null => (value.trim() === '' ? null : value);

export function profileUpdate(stored: Company, form: ProfileForm): UpdateCompanyInput {
  const loaded = profileFormOf(stored);
  const overlay = (key: FormText): string | null => (form[key] === loaded[key] ? (stored[key] ?? null) : typed(form[key]));
  return {
    id: stored.id,
    name: form.name.trim(),
    legal_name: overlay('legal_name'),
    gstin: overlay('gstin'),
    pan: overlay('pan'),
    address: overlay('address'),
    state: overlay('state'),
    country: stored.country || 'India',
    currency: stored.currency || 'INR',
    phone: overlay('phone'),
    email: overlay('email'),
    pincode: overlay('pincode'),
    business_type: overlay('business_type'),
    books_beginning_date: overlay('books_beginning_date'),
    website: overlay('website'),
  };
}

// The default invoice bank to store: the chosen ledger, or none.
export function profileBankLedger(form: ProfileForm): string | null {
  return form.default_bank_ledger_id === '' ? null : form.default_bank_ledger_id;
}

// The choices of a select, with a stored value that is not among them kept
// as a choice of its own, so that showing the record cannot change it.
export function choicesWith(choices: readonly string[], stored: string): readonly string[] {
  return stored === '' || choices.includes(stored) ? choices : [...choices, stored];
}

// The form after the stored record changed under it (a save, a picture, a
// refresh): each field the user left as loaded takes the new value, each
// edited field keeps the edit.
export function rebaseProfileForm(previous: Company, next: Company, form: ProfileForm): ProfileForm {
  const before = profileFormOf(previous);
  const after = profileFormOf(next);
  const rebased = { ...form };
  for (const key of Object.keys(form) as (keyof ProfileForm)[]) {
    if (form[key] === before[key]) rebased[key] = after[key];
  }
  return rebased;
}
