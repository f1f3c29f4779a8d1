import { describe, expect, it } from 'vitest';
import { screenRegistry } from '../navigation/screenRegistry';
import { shellScreens } from '../navigation/screens';
import type { ScreenTable } from './screenTable';

// Every area's table, registered as the page's root does.
await import('../../screens/register');
const { freshTabs } = await import('../ScreenSwitch');
const { composeScreens } = await import('./screenTable');

describe('the screens the areas register', () => {
  it('start afresh on every navigation exactly for the tabs whose params change what they show', () => {
    expect([...freshTabs].sort()).toEqual(['delivery-receipt', 'einvoice', 'ewaybill', 'import-data', 'presales', 'print-center', 'reports', 'settings-center']);
  });

  it('draw the tab of every entry a user can open, each in an area of its own', () => {
    // Every area's own table, whether it is loaded at once or on demand.
    const modules = import.meta.glob<Record<string, ScreenTable>>('../../screens/*/screens.tsx', { eager: true });
    const drawn = new Set(Object.keys(shellScreens));
    for (const module of Object.values(modules)) for (const table of Object.values(module)) for (const tab of Object.keys(table)) drawn.add(tab);
    expect(Object.keys(modules).length).toBeGreaterThan(20);
    expect(screenRegistry.filter((entry) => !drawn.has(entry.tab)).map((entry) => entry.id)).toEqual([]);
  });

  it('refuse a tab that two areas claim', () => {
    const screen = { render: () => null };
    expect(() => composeScreens({ users: screen }, { items: screen }, { users: screen })).toThrow('Two screens claim the tab users');
  });
});
