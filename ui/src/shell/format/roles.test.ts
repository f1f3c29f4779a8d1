import { describe, expect, it } from 'vitest';
import { roleLabel, roleRecordLabel } from './roles';

describe('roleLabel', () => {
  it.each([
    ['OWNER', 'Owner'],
    ['SALES_USER', 'Sales User'],
    ['STORE_MANAGER', 'Store Manager'],
    [null, ''],
  ])('%j reads %j', (role, words) => {
    expect(roleLabel(role)).toBe(words);
  });
});

describe('roleRecordLabel', () => {
  it.each([
    [{ name: 'PURCHASE_USER', is_builtin: true }, 'Purchase User'],
    [{ name: 'ACCOUNTANT', is_builtin: true }, 'Accountant'],
    [{ name: 'Godown IN_CHARGE', is_builtin: false }, 'Godown IN_CHARGE'],
  ])('%j reads %j', (role, words) => {
    expect(roleRecordLabel(role)).toBe(words);
  });
});
