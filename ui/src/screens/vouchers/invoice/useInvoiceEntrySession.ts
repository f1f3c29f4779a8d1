// The life of an invoice-style entry form, shared by the sales, purchase,
// note and simple voucher screens: whether the form or the list is shown,
// which posted voucher is being edited, the form's error, the save in flight,
// and the "unsaved changes" question when the user leaves a dirty form. The
// screen supplies how its form is reset, whether it is dirty and, where
// drafts exist, how a draft is saved when the shell asks before switching screens.
import { useCallback, useRef, useState } from 'react';
import { useVoucherFormRegistration, useVoucherWorkspace } from '../../../shell/contexts/VoucherContexts';

export interface EditedVoucher {
  id: string;
  number: string;
  financialYearId: string;
}

export interface InvoiceEntrySessionOptions<E extends EditedVoucher> {
  // Puts a fresh form in place (what carries over to the next voucher is the screen's choice).
  resetForm: () => void;
  // Whether the form holds unsaved work; an edit may count differently from a new voucher.
  isDirty: (editing: E | null) => boolean;
  // Saves the form as a draft for the shell's leave guard; absent where there are no drafts.
  saveDraft?: () => Promise<boolean>;
  // The screen opens on its list rather than on a new voucher.
  startOnList?: boolean;
}

export function useInvoiceEntrySession<E extends EditedVoucher>({ resetForm, isDirty: dirtyWhen, saveDraft, startOnList = false }: InvoiceEntrySessionOptions<E>) {
  const [formOpen, setFormOpen] = useState(!startOnList);
  const [editing, setEditing] = useState<E | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [asking, setAsking] = useState(false);
  const isDirty = dirtyWhen(editing);

  // Whenever a form is started afresh an edit ends, so the next save creates.
  const startNew = () => {
    resetForm();
    setEditing(null);
    setError(null);
  };

  const closeForm = () => {
    setAsking(false);
    startNew();
    setFormOpen(false);
  };

  const openNew = () => {
    startNew();
    setFormOpen(true);
  };

  const openEdit = (voucher: E) => {
    setEditing(voucher);
    setError(null);
    setFormOpen(true);
  };

  // Cancel leaves an edit at once (the stored voucher is unchanged); anything
  // else asks first when the form holds unsaved work.
  const requestLeave = (how: 'cancel' | 'escape') => {
    if (how === 'cancel' && editing) closeForm();
    else if (isDirty) setAsking(true);
    else closeForm();
  };

  // One save at a time; a refusal from the core shows on the form.
  const runSave = async (save: () => Promise<void>): Promise<boolean> => {
    if (saving) return false;
    setSaving(true);
    try {
      await save();
      return true;
    } catch (e) {
      setError(String(e));
      return false;
    } finally {
      setSaving(false);
    }
  };

  // The shell keeps the callback it was given; it always reaches the latest form.
  const draftRef = useRef(saveDraft);
  draftRef.current = saveDraft;
  const saveDraftForShell = useCallback(() => draftRef.current?.() ?? Promise.resolve(false), []);
  useVoucherWorkspace(formOpen);
  useVoucherFormRegistration(formOpen, saveDraft ? { isDirty, onSaveDraft: saveDraftForShell } : { isDirty });

  // What the frame's "unsaved changes" question and the entry form take from the session.
  const frameProps = {
    asking,
    onStay: () => setAsking(false),
    onDiscard: closeForm,
    ...(saveDraft && {
      onSaveDraft: () => {
        setAsking(false);
        void saveDraft();
      },
    }),
  };
  const formProps = { editingNumber: editing?.number ?? null, error, saving, onLeave: requestLeave, keysPaused: asking };

  return { formOpen, editing, setError, startNew, closeForm, openNew, openEdit, runSave, frameProps, formProps };
}
