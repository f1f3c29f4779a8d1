// The life of a trade document's entry form: open or closed (full-window
// while open), its state, its fields' errors and the core's refusal, the save in flight, and the "Discard
// changes?" question when a form holding unsaved typing is closed. Whether
// the form tells the shell about its unsaved state is the screen's choice.
import { useRef, useState } from 'react';
import { useAction } from '../../shared/useAction';
import { useVoucherFormRegistration, useVoucherWorkspace } from '../../shell/contexts/VoucherContexts';
import { useFieldErrors } from '../../shell/forms';
import type { DocumentFormState } from './DocumentLinesForm';
import type { DocumentField } from './documentLines';

export interface DocumentFormOptions {
  initialOpen: boolean;
  initialForm: () => DocumentFormState;
  // Whether closing this form would lose typing.
  isDirty: (form: DocumentFormState) => boolean;
  // Whether the shell's leave guard asks about it too.
  registers: boolean;
}

export function useDocumentForm({ initialOpen, initialForm, isDirty, registers }: DocumentFormOptions) {
  const [open, setOpen] = useState(initialOpen);
  const [form, setForm] = useState(initialForm);
  // The core's refusal of a save; the screen clears it before it checks the fields.
  const { error, setError, busy: saving, run } = useAction({ clearsError: false });
  const fields = useFieldErrors<DocumentField>();
  const [asking, setAsking] = useState(false);
  const savingNow = useRef(false);
  const dirty = open && isDirty(form);

  useVoucherWorkspace(open);
  useVoucherFormRegistration(open && registers, { isDirty: dirty });

  const start = (next: DocumentFormState) => {
    setForm(next);
    setError(null);
    fields.clear();
    setOpen(true);
  };
  const close = () => {
    setAsking(false);
    setOpen(false);
    setError(null);
    fields.clear();
  };
  // Cancel, × and Escape: at once when nothing would be lost, else asked.
  const requestClose = () => (dirty ? setAsking(true) : close());

  // One save at a time; a refusal from the core shows on the form.
  const runSave = async (save: () => Promise<void>) => {
    if (savingNow.current) return;
    savingNow.current = true;
    try {
      await run(save);
    } finally {
      savingNow.current = false;
    }
  };

  const change = (patch: Partial<DocumentFormState>) => setForm((f) => ({ ...f, ...patch }));

  return { open, form, setForm, change, error, setError, fields, saving, asking, setAsking, start, close, requestClose, runSave };
}
