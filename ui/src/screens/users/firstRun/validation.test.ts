import { describe, expect, it } from 'vitest';
import { company } from '../../../test/fakeCore';
import { financialYearRange, logoExtension, newCompanyForm, newCompanyInput, updateCompanyInput } from './companyForm';
import { singleCompanyRefusal, BACKUP_MEMBER_REFUSAL, MASTER_DB_REFUSAL } from './RestoreCompanyStep';
import { checkOwnerForm, defaultFyStartYear, isValidMobile, type OwnerForm } from './validation';

const good: OwnerForm = {
  fullName: 'Asha Rao',
  email: 'asha@example.in',
  mobile: '98765 43210',
  password: 'secret123',
  confirmPassword: 'secret123',
  designation: '',
};

describe('the owner form', () => {
  it.each<[string, Partial<OwnerForm>, string | null]>([
    ['a complete form', {}, null],
    ['a blank name', { fullName: '   ' }, 'Full name is required.'],
    ['a blank e-mail', { email: ' ' }, 'Email address is required.'],
    ['an e-mail with a space', { email: 'asha rao@example.in' }, 'Enter a valid email address.'],
    ['two at signs', { email: 'a@b@example.in' }, 'Enter a valid email address.'],
    ['no dot in the domain', { email: 'asha@example' }, 'Enter a valid email address.'],
    ['a domain ending in a dot', { email: 'asha@example.' }, 'Enter a valid email address.'],
    ['a domain starting with a dot', { email: 'asha@.example.in' }, 'Enter a valid email address.'],
    ['nothing before the at sign', { email: '@example.in' }, 'Enter a valid email address.'],
    ['a blank mobile', { mobile: '' }, 'Mobile number is required.'],
    ['a mobile starting with 5', { mobile: '5876543210' }, 'Enter a valid 10-digit mobile number.'],
    ['a seven-character password', { password: 'abc1234', confirmPassword: 'abc1234' }, 'Password must be at least 8 characters.'],
    ['a password of letters only', { password: 'abcdefgh', confirmPassword: 'abcdefgh' }, 'Password must include at least one letter and one number.'],
    ['a password of digits only', { password: '12345678', confirmPassword: '12345678' }, 'Password must include at least one letter and one number.'],
    ['a different confirmation', { confirmPassword: 'secret124' }, 'Passwords do not match.'],
    // The first failure wins: name before e-mail before password.
    ['several faults', { fullName: '', email: 'x', password: '1' }, 'Full name is required.'],
  ])('%s', (_, change, expected) => {
    expect(checkOwnerForm({ ...good, ...change })).toBe(expected);
  });

  it('counts the password in UTF-16 code units', () => {
    // Four emoji are eight code units.
    expect(checkOwnerForm({ ...good, password: '😀😀😀a1', confirmPassword: '😀😀😀a1' })).toBeNull();
    expect(checkOwnerForm({ ...good, password: '😀😀a1', confirmPassword: '😀😀a1' })).toBe('Password must be at least 8 characters.');
  });

  it.each([
    ['9876543210', true],
    ['98765 43210', true],
    ['+91 98765 43210', true],
    ['919876543210', true],
    ['09876543210', true],
    ['+44 20 7946 0958', true],
    ['+1234567', false],
    ['12345', false],
    ['5876543210', false],
    ['98765432100', false],
  ])('mobile %j is valid: %s', (mobile, valid) => {
    expect(isValidMobile(mobile)).toBe(valid);
  });
});

describe('the company form', () => {
  it.each([
    ['2025-03-31', 2024],
    ['2025-04-01', 2025],
    ['2025-12-31', 2025],
    ['2026-01-01', 2025],
  ])('on %s the year starts in %i', (today, year) => {
    expect(defaultFyStartYear(today)).toBe(year);
    expect(newCompanyForm(today)).toMatchObject({ fyStartMonth: 4, fyStartYear: year, booksBeginning: `${year}-04-01` });
  });

  it('sends trimmed texts, blanks as null, and the GSTIN only when registered', () => {
    const form = {
      ...newCompanyForm('2025-06-01'),
      name: '  Acme Traders ',
      pan: 'AAACA1234A',
      gstin: '27AAACA1234A1Z5',
      state: 'Maharashtra',
      address: '  ',
      phone: ' 022 1234 ',
      useOwnerContact: false,
    };
    expect(newCompanyInput(form, null)).toEqual({
      name: 'Acme Traders',
      gstin: null,
      pan: 'AAACA1234A',
      address: null,
      state: 'Maharashtra',
      country: 'India',
      fy_start_month: 4,
      fy_start_year: 2025,
      phone: '022 1234',
      email: null,
      pincode: null,
      business_type: null,
      books_beginning_date: '2025-04-01',
    });
    expect(newCompanyInput({ ...form, gstRegistered: true }, null).gstin).toBe('27AAACA1234A1Z5');
    expect(newCompanyInput({ ...form, gstRegistered: true, gstin: ' ' }, null).gstin).toBeNull();
  });

  it("uses the owner's contact when asked to", () => {
    const owner = { name: 'Asha', email: 'asha@example.in', mobile: '9876543210' };
    const form = { ...newCompanyForm('2025-06-01'), name: 'A', phone: '1', email: 'x@y.in' };
    expect(newCompanyInput(form, owner)).toMatchObject({ phone: '9876543210', email: 'asha@example.in' });
    expect(newCompanyInput({ ...form, useOwnerContact: false }, owner)).toMatchObject({ phone: '1', email: 'x@y.in' });
  });

  it('corrects a company made in this run without touching what the form does not hold', () => {
    const made = company('c1', 'Acme', { legal_name: 'Acme Pvt Ltd', website: 'acme.in', currency: 'INR' });
    const form = { ...newCompanyForm('2025-06-01'), name: 'Acme Traders', useOwnerContact: false };
    expect(updateCompanyInput(made, form, null)).toMatchObject({
      id: 'c1',
      name: 'Acme Traders',
      legal_name: 'Acme Pvt Ltd',
      website: 'acme.in',
      country: 'India',
      currency: 'INR',
    });
  });

  it.each([
    [4, 2024, '2024-04-01', '2025-03-31'],
    [1, 2025, '2025-01-01', '2025-12-31'],
    [3, 2023, '2023-03-01', '2024-02-29'],
  ])('a year starting in month %i of %i runs from %s to %s', (month, y, start, end) => {
    expect(financialYearRange(month, y)).toEqual({ start, end });
  });

  it.each([
    ['logo.PNG', 'png'],
    ['logo.jpeg', 'jpeg'],
    ['logo.webp', 'webp'],
    ['logo.gif', null],
  ])('takes the extension of %s', (name, extension) => {
    expect(logoExtension(new File([''], name))).toBe(extension);
  });
});

describe('single-company restore', () => {
  it.each([
    ['master.db', 'MASTER.DB', MASTER_DB_REFUSAL],
    ['backups/backup-20250101-101010/companies/abc.db', 'abc.db', BACKUP_MEMBER_REFUSAL],
    ['C:\\KORVA\\Backups\\auto-1\\Companies\\abc.DB', 'abc.DB', BACKUP_MEMBER_REFUSAL],
    ['acme.korvabackup', 'acme.korvabackup', null],
    ['old/companies/abc.db', 'abc.db', null],
  ])('%s is refused with %j', (path, name, refusal) => {
    expect(singleCompanyRefusal(path, name)).toBe(refusal);
  });
});
