// The seam through which navigators that a voucher form may be open under
// (Quick Find, the shortcuts, the voucher switcher) ask before leaving. Until
// the unsaved-changes guard is built it lets every navigation through at once.
import { useCallback } from 'react';
import type { ScreenEntry } from './screenRegistry';

export interface NavigationGuard {
  pending: ScreenEntry | null;
  canSaveDraft: boolean;
  requestNavigate: (entry: ScreenEntry) => void;
  saveDraftAndSwitch: () => Promise<void>;
  discardAndSwitch: () => void;
  cancelPending: () => void;
}

export function useNavigationGuard(navigate: (entry: ScreenEntry) => void): NavigationGuard {
  const requestNavigate = useCallback((entry: ScreenEntry) => navigate(entry), [navigate]);
  return {
    pending: null,
    canSaveDraft: false,
    requestNavigate,
    saveDraftAndSwitch: async () => {},
    discardAndSwitch: () => {},
    cancelPending: () => {},
  };
}
