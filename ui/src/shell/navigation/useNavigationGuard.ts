// The one safeguard before leaving a voucher form with unsaved changes. Each
// navigator that a voucher form may be open under (the shell's shortcuts,
// Quick Find, the voucher switcher, the "+ New" voucher menu, the top bar's
// company menu) holds its own guard: a request passes at once when nothing is
// unsaved, and otherwise waits as `pending` until the user chooses in
// `UnsavedChangesDialog`.
import { useCallback, useRef, useState } from 'react';
import { useVoucherEntryContext } from '../contexts/VoucherContexts';
import type { ScreenEntry } from './screenRegistry';

export interface Guard<T> {
  pending: T | null;
  canSaveDraft: boolean;
  // True when the move happened at once, false when it waits for a choice.
  request: (target: T) => boolean;
  // Both resolve to whether the move happened.
  saveDraftAndSwitch: () => Promise<boolean>;
  discardAndSwitch: () => Promise<boolean>;
  cancelPending: () => void;
}

// The state machine both guards share. The form's state is read through a
// reference, so a request made from a listener subscribed long ago still sees
// the form as it is now.
function useGuard<T>(perform: (target: T) => void | Promise<void>): Guard<T> {
  const { info } = useVoucherEntryContext();
  const infoRef = useRef(info);
  infoRef.current = info;
  const performRef = useRef(perform);
  performRef.current = perform;
  const [pending, setPendingState] = useState<{ target: T } | null>(null);
  const pendingRef = useRef(pending);
  const saving = useRef(false);

  const setPending = useCallback((value: { target: T } | null) => {
    pendingRef.current = value;
    setPendingState(value);
  }, []);

  const request = useCallback(
    (target: T) => {
      if (infoRef.current?.isDirty) {
        setPending({ target });
        return false;
      }
      void performRef.current(target);
      return true;
    },
    [setPending],
  );

  const saveDraftAndSwitch = useCallback(async () => {
    const save = infoRef.current?.onSaveDraft;
    if (!pendingRef.current || !save || saving.current) return false;
    saving.current = true;
    let saved = false;
    try {
      saved = await save();
    } catch {
      saved = false;
    } finally {
      saving.current = false;
    }
    // A failed save keeps the dialog open; the form shows its own error.
    // The user may have chosen to stay, or asked for another screen, while
    // the draft was being saved: the target is the one pending now.
    const now = pendingRef.current;
    if (!saved || !now) return false;
    setPending(null);
    await performRef.current(now.target);
    return true;
  }, [setPending]);

  const discardAndSwitch = useCallback(async () => {
    const now = pendingRef.current;
    if (!now) return false;
    setPending(null);
    await performRef.current(now.target);
    return true;
  }, [setPending]);

  const cancelPending = useCallback(() => setPending(null), [setPending]);

  return {
    pending: pending?.target ?? null,
    canSaveDraft: info?.onSaveDraft !== undefined,
    request,
    saveDraftAndSwitch,
    discardAndSwitch,
    cancelPending,
  };
}

export interface NavigationGuard {
  pending: ScreenEntry | null;
  canSaveDraft: boolean;
  requestNavigate: (entry: ScreenEntry) => boolean;
  saveDraftAndSwitch: () => Promise<boolean>;
  discardAndSwitch: () => Promise<boolean>;
  cancelPending: () => void;
}

export function useNavigationGuard(navigate: (entry: ScreenEntry) => void): NavigationGuard {
  const { request, ...rest } = useGuard<ScreenEntry>(navigate);
  return { ...rest, requestNavigate: request };
}

// The target of a switch back to the company selector.
export const RETURN_TO_COMPANY_SELECTOR = '__return_to_company_selector__';

export interface CompanySwitchGuard {
  pending: string | null;
  canSaveDraft: boolean;
  requestSwitch: (companyId: string) => boolean;
  saveDraftAndSwitch: () => Promise<boolean>;
  discardAndSwitch: () => Promise<boolean>;
  cancelPending: () => void;
}

// The switch is awaited: selecting a company or returning to the selector.
export function useCompanySwitchGuard(switchCompany: (companyId: string) => Promise<void>): CompanySwitchGuard {
  const { request, ...rest } = useGuard<string>(switchCompany);
  return { ...rest, requestSwitch: request };
}
