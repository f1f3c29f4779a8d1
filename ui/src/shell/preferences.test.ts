import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { applyUiPreferences, defaultUiPreferences, readUiPreferences, saveUiPreferences, UI_PREFERENCES_KEY } from './preferences';

const root = document.documentElement;

describe('UI preferences', () => {
  beforeEach(() => {
    localStorage.clear();
    root.removeAttribute('data-theme');
    root.removeAttribute('data-density');
  });
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ['nothing stored', null, defaultUiPreferences],
    ['only a theme', '{"theme":"dark"}', { ...defaultUiPreferences, theme: 'dark' }],
    ['a member of another name', '{"density":"compact","extra":1}', { ...defaultUiPreferences, density: 'compact', extra: 1 }],
    ['text that is not JSON', '{theme', defaultUiPreferences],
    ['JSON that is not an object', '[1,2]', defaultUiPreferences],
  ])('reads %s', (_, stored, expected) => {
    if (stored !== null) localStorage.setItem(UI_PREFERENCES_KEY, stored);
    expect(readUiPreferences()).toEqual(expected);
  });

  it('reads the defaults when storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(readUiPreferences()).toEqual(defaultUiPreferences);
  });

  it('sets the theme and density attributes only for explicit choices', () => {
    applyUiPreferences({ ...defaultUiPreferences, theme: 'dark', density: 'compact' });
    expect(root.getAttribute('data-theme')).toBe('dark');
    expect(root.getAttribute('data-density')).toBe('compact');
    applyUiPreferences({ ...defaultUiPreferences, theme: 'sepia' });
    expect(root.getAttribute('data-theme')).toBe('sepia');
    applyUiPreferences(defaultUiPreferences);
    expect(root.hasAttribute('data-theme')).toBe(false);
    expect(root.hasAttribute('data-density')).toBe(false);
  });

  it('applies a saved record even when it cannot be stored', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    saveUiPreferences({ ...defaultUiPreferences, theme: 'light' });
    expect(root.getAttribute('data-theme')).toBe('light');
    expect(localStorage.getItem(UI_PREFERENCES_KEY)).toBeNull();
  });

  it('stores the whole record', () => {
    saveUiPreferences({ ...defaultUiPreferences, startPage: 'items' });
    expect(JSON.parse(localStorage.getItem(UI_PREFERENCES_KEY)!)).toEqual({ ...defaultUiPreferences, startPage: 'items' });
  });
});
