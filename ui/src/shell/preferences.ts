// The workstation's display preferences: one record in local storage, shared
// by every user and company of this workstation. The core never sees it.
import { readStored, writeStored } from './storage';

export const UI_PREFERENCES_KEY = 'korva.ui-preferences.v1';

export interface UiPreferences {
  theme: 'system' | 'light' | 'dark' | (string & {});
  density: 'comfortable' | 'compact' | (string & {});
  startPage: string;
  defaultNumberingMode: 'AUTO' | 'MANUAL' | (string & {});
  defaultValuationMethod: 'WEIGHTED_AVERAGE' | 'FIFO' | (string & {});
  voucherSwitcherCollapsed: boolean;
  // Members of other names are carried along unchanged.
  [member: string]: unknown;
}

export const defaultUiPreferences: Readonly<UiPreferences> = {
  theme: 'system',
  density: 'comfortable',
  startPage: 'dashboard',
  defaultNumberingMode: 'AUTO',
  defaultValuationMethod: 'WEIGHTED_AVERAGE',
  voucherSwitcherCollapsed: false,
};

// Stored members are laid over the defaults, as stored: no validation.
export function readUiPreferences(): UiPreferences {
  const text = readStored(UI_PREFERENCES_KEY);
  if (text === null) return { ...defaultUiPreferences };
  try {
    const stored: unknown = JSON.parse(text);
    if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return { ...defaultUiPreferences };
    return { ...defaultUiPreferences, ...(stored as Partial<UiPreferences>) };
  } catch {
    return { ...defaultUiPreferences };
  }
}

export function applyUiPreferences(preferences: UiPreferences): void {
  const root = document.documentElement;
  if (preferences.theme === 'system') root.removeAttribute('data-theme');
  else root.setAttribute('data-theme', String(preferences.theme));
  if (preferences.density === 'compact') root.setAttribute('data-density', 'compact');
  else root.removeAttribute('data-density');
}

// The look follows the record even when the write failed.
export function saveUiPreferences(preferences: UiPreferences): void {
  writeStored(UI_PREFERENCES_KEY, JSON.stringify(preferences));
  applyUiPreferences(preferences);
}
