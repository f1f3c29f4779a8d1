import { describe, expect, it } from 'vitest';
import { roleLabel } from './roles';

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
