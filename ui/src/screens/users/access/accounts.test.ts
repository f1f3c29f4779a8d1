import { describe, expect, it } from 'vitest';
import { emptyNewUserForm, formatLocalDate, newUserArgs, newUserProblem, resetPasswordProblem } from './accounts';

const filled = { ...emptyNewUserForm, fullName: ' Ravi ', email: ' ravi@example.in ', mobile: ' 91234 56780 ', password: 'sales1234', confirmPassword: 'sales1234' };
const REQUIRED = 'Full name, email, mobile, and a password of at least 8 characters are required';

describe('the add-user form', () => {
  it.each([
    ['a blank name', { fullName: '  ' }, REQUIRED],
    ['a blank e-mail', { email: ' ' }, REQUIRED],
    ['a blank mobile', { mobile: '\t' }, REQUIRED],
    ['a short password', { password: 'short12', confirmPassword: 'short12' }, REQUIRED],
    ['a short password that also differs', { password: 'short12' }, REQUIRED],
    ['a differing confirmation', { confirmPassword: 'sales12345' }, 'Password and confirmation do not match'],
    ['a complete form', {}, null],
  ])('refuses %s', (_, change, expected) => {
    expect(newUserProblem({ ...filled, ...change })).toBe(expected);
  });

  it('sends trimmed texts, the password as typed and no blank designation', () => {
    expect(newUserArgs({ ...filled, password: ' pass 1234 ', designation: '   ' })).toEqual(['Ravi', 'ravi@example.in', '91234 56780', 'VIEWER', ' pass 1234 ', null]);
    expect(newUserArgs({ ...filled, role: 'ADMIN', designation: ' Clerk ' })).toEqual(['Ravi', 'ravi@example.in', '91234 56780', 'ADMIN', 'sales1234', 'Clerk']);
  });
});

describe('the reset-password dialog', () => {
  it('checks the length first, then the confirmation', () => {
    expect(resetPasswordProblem('short', 'other')).toBe('New password must be at least 8 characters');
    expect(resetPasswordProblem('long enough', 'long enougH')).toBe('Password and confirmation do not match');
    expect(resetPasswordProblem('long enough', 'long enough')).toBeNull();
  });
});

describe('dates of stored moments', () => {
  it('shows the workstation date, not the UTC date', () => {
    // 20:00 UTC is already the next day in India.
    expect(formatLocalDate('2025-03-31T20:00:00+00:00')).toBe('01-04-2025');
    expect(formatLocalDate(null)).toBe('—');
  });
});
