import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { screenEntryById, type ScreenEntry } from '../navigation/screenRegistry';

// Each placeholder records the props it was given.
const given: Record<string, unknown>[] = [];
vi.mock('./Placeholder', () => ({
  Placeholder: (props: Record<string, unknown>) => {
    given.push(props);
    return <p>{String(props.title)}</p>;
  },
}));

// Every area's table, registered as the page's root does.
await import('../../screens/register');
const { freshTabs, ScreenSwitch } = await import('../ScreenSwitch');
const { composeScreens } = await import('./screenTable');

afterEach(() => {
  cleanup();
  given.length = 0;
});

function propsOf(entry: ScreenEntry, previous: ScreenEntry = entry, onNavigate = vi.fn()) {
  render(<ScreenSwitch entry={entry} previous={previous} companyId="c1" onNavigate={onNavigate} />);
  return given[given.length - 1];
}

describe('the screens the areas register', () => {
  it('start afresh on every navigation exactly for the tabs whose params change what they show', () => {
    expect([...freshTabs].sort()).toEqual(['delivery-receipt', 'einvoice', 'ewaybill', 'import-data', 'presales', 'print-center', 'reports', 'settings-center']);
  });

  it('hand the placeholders the props their screens will take', () => {
    expect(propsOf(screenEntryById('notifications')!)).toEqual({ title: 'Communications & Notifications' });
  });

  it('refuse a tab that two areas claim', () => {
    const screen = { render: () => null };
    expect(() => composeScreens({ users: screen }, { items: screen }, { users: screen })).toThrow('Two screens claim the tab users');
  });
});
