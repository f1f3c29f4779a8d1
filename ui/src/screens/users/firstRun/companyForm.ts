// The wizard's company form and what it sends to the core: trimmed texts,
// blanks as null, the GSTIN only for a registered business.
import type { Company, NewCompanyInput, UpdateCompanyInput } from '../../../api/records';
import { daysInMonth, padTwoDigits } from '../../../shell/format';
import type { CreatedOwner } from './OwnerStep';
import { defaultFyStartYear } from './validation';

export const businessTypes = ['Proprietorship', 'Partnership', 'LLP', 'Private Limited', 'Public Limited', 'Individual', 'Other'];

export const monthNames = [
  'January', 'February', 'March', 'April', 'May', 'June',
  'July', 'August', 'September', 'October', 'November', 'December',
];

export interface CompanyForm {
  name: string;
  businessType: string;
  state: string;
  gstRegistered: boolean;
  gstin: string;
  pan: string;
  fyStartMonth: number;
  fyStartYear: number;
  booksBeginning: string;
  useOwnerContact: boolean;
  phone: string;
  email: string;
  pincode: string;
  address: string;
  logo: File | null;
}

export function newCompanyForm(today: string): CompanyForm {
  const year = defaultFyStartYear(today);
  return {
    name: '',
    businessType: '',
    state: '',
    gstRegistered: false,
    gstin: '',
    pan: '',
    fyStartMonth: 4,
    fyStartYear: year,
    booksBeginning: `${year}-04-01`,
    useOwnerContact: true,
    phone: '',
    email: '',
    pincode: '',
    address: '',
    logo: null,
  };
}

const text = (value: string): string | null => (value.trim() === '' ? null : value.trim());

function contact(form: CompanyForm, owner: CreatedOwner | null): { phone: string | null; email: string | null } {
  if (owner && form.useOwnerContact) return { phone: owner.mobile, email: owner.email };
  return { phone: text(form.phone), email: text(form.email) };
}

export function newCompanyInput(form: CompanyForm, owner: CreatedOwner | null): NewCompanyInput {
  return {
    name: form.name.trim(),
    gstin: form.gstRegistered ? text(form.gstin) : null,
    pan: text(form.pan),
    address: text(form.address),
    state: text(form.state),
    country: 'India',
    fy_start_month: form.fyStartMonth,
    fy_start_year: form.fyStartYear,
    ...contact(form, owner),
    pincode: text(form.pincode),
    business_type: text(form.businessType),
    books_beginning_date: text(form.booksBeginning),
  };
}

// Corrections to a company made earlier in this run; the financial year is
// fixed once the company exists.
export function updateCompanyInput(company: Company, form: CompanyForm, owner: CreatedOwner | null): UpdateCompanyInput {
  const input = newCompanyInput(form, owner);
  return {
    id: company.id,
    name: input.name,
    legal_name: company.legal_name,
    gstin: input.gstin ?? null,
    pan: input.pan ?? null,
    address: input.address ?? null,
    state: input.state ?? null,
    country: company.country,
    currency: company.currency,
    phone: input.phone ?? null,
    email: input.email ?? null,
    pincode: input.pincode ?? null,
    business_type: input.business_type ?? null,
    books_beginning_date: input.books_beginning_date ?? null,
    website: company.website,
  };
}

// First and last day of the financial year that starts in this month and year.
export function financialYearRange(month: number, year: number): { start: string; end: string } {
  const endMonth = month === 1 ? 12 : month - 1;
  const endYear = month === 1 ? year : year + 1;
  return {
    start: `${year}-${padTwoDigits(month)}-01`,
    end: `${endYear}-${padTwoDigits(endMonth)}-${padTwoDigits(daysInMonth(endYear, endMonth))}`,
  };
}

export function logoExtension(file: File): string | null {
  const match = /\.(png|jpe?g|webp)$/i.exec(file.name);
  return match ? match[1].toLowerCase() : null;
}
