// The open voucher form's unsaved state (read by the navigation guards and
// the exit flow) and the full-window voucher mode (the shell hides its sidebar
// and top bar while it is on).
import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';

export interface VoucherFormInfo {
  isDirty: boolean;
  // Forms that can keep a draft: resolves true when the draft was saved.
  onSaveDraft?: () => Promise<boolean>;
}

export interface VoucherEntryContextValue {
  info: VoucherFormInfo | null;
  setInfo: (info: VoucherFormInfo | null) => void;
}

export interface VoucherWorkspaceContextValue {
  active: boolean;
  setActive: (active: boolean) => void;
}

const VoucherEntryContext = createContext<VoucherEntryContextValue | null>(null);
const VoucherWorkspaceContext = createContext<VoucherWorkspaceContextValue | null>(null);

export function VoucherEntryProvider({ children }: { children: ReactNode }) {
  const [info, setInfo] = useState<VoucherFormInfo | null>(null);
  const value = useMemo(() => ({ info, setInfo }), [info]);
  return <VoucherEntryContext.Provider value={value}>{children}</VoucherEntryContext.Provider>;
}

export function VoucherWorkspaceProvider({ children }: { children: ReactNode }) {
  const [active, setActive] = useState(false);
  const value = useMemo(() => ({ active, setActive }), [active]);
  return <VoucherWorkspaceContext.Provider value={value}>{children}</VoucherWorkspaceContext.Provider>;
}

export function useVoucherEntryContext(): VoucherEntryContextValue {
  const value = useContext(VoucherEntryContext);
  if (!value) throw new Error('useVoucherEntryContext must be used within VoucherEntryProvider');
  return value;
}

export function useVoucherWorkspaceContext(): VoucherWorkspaceContextValue {
  const value = useContext(VoucherWorkspaceContext);
  if (!value) throw new Error('useVoucherWorkspaceContext must be used within VoucherWorkspaceProvider');
  return value;
}

// Registers an open voucher form while `active` is true; one form is open at
// a time and the latest registration wins.
export function useVoucherFormRegistration(active: boolean, form: VoucherFormInfo): void {
  const { setInfo } = useVoucherEntryContext();
  const { isDirty, onSaveDraft } = form;
  useEffect(() => {
    if (!active) {
      setInfo(null);
      return;
    }
    setInfo(onSaveDraft ? { isDirty, onSaveDraft } : { isDirty });
    return () => setInfo(null);
  }, [active, isDirty, onSaveDraft, setInfo]);
}

// Holds full-window mode at `active` while the caller is shown.
export function useVoucherWorkspace(active: boolean): void {
  const { setActive } = useVoucherWorkspaceContext();
  useEffect(() => {
    setActive(active);
  }, [active, setActive]);
  useEffect(() => () => setActive(false), [setActive]);
}
