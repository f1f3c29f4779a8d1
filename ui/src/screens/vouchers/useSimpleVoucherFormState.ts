// The state a simple voucher's form keeps: the form itself, whether the
// narration is opened wide, and the journal line the user is on. They start
// afresh together; an edit loads them from the stored voucher.
import { useState } from 'react';
import type { Voucher } from '../../api/records';
import { todayIso } from '../../shell/format';
import { focusIndexAfterDelete } from './kit/keys';
import { blankJournalLines, emptySimpleForm, formFromVoucher, type JournalLine, type SimpleForm, type SimpleVoucherType } from './simpleVoucher';

export function useSimpleVoucherFormState(voucherType: SimpleVoucherType) {
  const [form, setForm] = useState<SimpleForm>(() => emptySimpleForm(todayIso()));
  const [narrationOpen, setNarrationOpen] = useState(false);
  const [activeLine, setActiveLine] = useState<number | null>(null);

  const setField = (patch: Partial<SimpleForm>) => setForm((f) => ({ ...f, ...patch }));
  const setLine = (at: number, patch: Partial<JournalLine>) => setForm((f) => ({ ...f, lines: f.lines.map((l, i) => (i === at ? { ...l, ...patch } : l)) }));
  const addLine = () => setField({ lines: [...form.lines, { ...blankJournalLines()[0] }] });

  // A journal keeps two lines at least. Returns the line that becomes the
  // active one, or null when nothing was removed.
  const removeLine = (at: number): number | null => {
    if (form.lines.length <= 2) return null;
    const n = form.lines.length;
    setForm((f) => ({ ...f, lines: f.lines.filter((_, i) => i !== at) }));
    const to = focusIndexAfterDelete(at, n);
    setActiveLine(to);
    return to;
  };

  // A fresh form; the date carries over to the next voucher.
  const reset = () => {
    setForm((f) => emptySimpleForm(f.date));
    setNarrationOpen(false);
    setActiveLine(null);
  };

  const load = (voucher: Voucher) => {
    setForm(formFromVoucher(voucher, voucherType));
    setNarrationOpen((voucher.narration ?? '') !== '');
  };

  return { form, setForm, setField, setLine, addLine, removeLine, narrationOpen, setNarrationOpen, activeLine, setActiveLine, reset, load };
}

export type SimpleVoucherFormState = ReturnType<typeof useSimpleVoucherFormState>;
