import { describe, expect, it } from 'vitest';
import { emptyNewRoleForm, grantSetOf, grantsToSave, MODULE_GROUPS, newRoleArgs, newRoleProblem, PERMISSION_ACTIONS, setGroup, toggleGrant } from './roles';

describe('the module groups', () => {
  it('hold each of the 45 modules once', () => {
    const modules = MODULE_GROUPS.flatMap((group) => group.modules);
    expect(modules).toHaveLength(45);
    expect(new Set(modules).size).toBe(45);
    expect(PERMISSION_ACTIONS).toHaveLength(10);
  });
});

describe('the checked grants', () => {
  const masters = MODULE_GROUPS.find((group) => group.name === 'Masters')!;

  it('toggle one pair and fill or empty one group, leaving the others', () => {
    let grants = grantSetOf([{ module: 'SALES', action: 'POST' }]);
    grants = toggleGrant(grants, 'ITEMS', 'EDIT');
    grants = toggleGrant(grants, 'SALES', 'POST');
    expect(grantsToSave(grants)).toEqual([{ module: 'ITEMS', action: 'EDIT' }]);

    grants = setGroup(toggleGrant(grants, 'SALES', 'VIEW'), masters, true);
    expect(grantsToSave(grants)).toHaveLength(1 + 20);
    grants = setGroup(grants, masters, false);
    expect(grantsToSave(grants)).toEqual([{ module: 'SALES', action: 'VIEW' }]);
  });

  it('are saved in table order, and only pairs the tables show', () => {
    const grants = grantSetOf([
      { module: 'TAX_SETTINGS', action: 'VIEW' },
      { module: 'BOGUS', action: 'VIEW' },
      { module: 'SALES', action: 'FILE' },
      { module: 'SALES', action: 'post' },
      { module: 'SALES', action: 'VIEW' },
    ]);
    expect(grantsToSave(grants)).toEqual([
      { module: 'SALES', action: 'VIEW' },
      { module: 'SALES', action: 'FILE' },
      { module: 'TAX_SETTINGS', action: 'VIEW' },
    ]);
  });
});

describe('the new-role form', () => {
  it.each([
    ['an empty name', '', 'Role name is required'],
    ['a blank name', ' \t ', 'Role name is required'],
    ['a name', 'Store Manager', null],
  ])('with %s', (_, name, expected) => {
    expect(newRoleProblem({ ...emptyNewRoleForm, name })).toBe(expected);
  });

  it('sends the trimmed texts, no description when it is blank, and no grants', () => {
    expect(newRoleArgs({ name: ' Store Manager ', description: '  Runs the godown ' })).toEqual(['Store Manager', 'Runs the godown', []]);
    expect(newRoleArgs({ name: 'Clerk', description: '   ' })).toEqual(['Clerk', null, []]);
  });
});
