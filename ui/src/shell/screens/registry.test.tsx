import { describe, expect, it } from 'vitest';

// Every area's table, registered as the page's root does.
await import('../../screens/register');
const { freshTabs } = await import('../ScreenSwitch');
const { composeScreens } = await import('./screenTable');

describe('the screens the areas register', () => {
  it('start afresh on every navigation exactly for the tabs whose params change what they show', () => {
    expect([...freshTabs].sort()).toEqual(['delivery-receipt', 'einvoice', 'ewaybill', 'import-data', 'presales', 'print-center', 'reports', 'settings-center']);
  });

  it('refuse a tab that two areas claim', () => {
    const screen = { render: () => null };
    expect(() => composeScreens({ users: screen }, { items: screen }, { users: screen })).toThrow('Two screens claim the tab users');
  });
});
