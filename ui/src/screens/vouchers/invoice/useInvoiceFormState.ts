// The state every invoice-like screen keeps for its form, and the number the
// core would give the next document.
import { useEffect, useRef, useState } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import type { FinancialYear } from '../../../api/records';
import { defaultDateInYear } from '../../../shell/format';
import type { InvoiceFormState } from './invoiceForm';

// The form, with a change that handlers called by a dialog after later
// renders apply to the latest form. The year and the company's state arrive
// after the first render; an untouched new form takes them up.
export function useInvoiceFormState(initial: () => InvoiceFormState, year: FinancialYear | null, companyState: string) {
  const [form, setForm] = useState<InvoiceFormState>(initial);
  const started = useRef(false);
  useEffect(() => {
    if (started.current || !year) return;
    started.current = true;
    setForm((f) => ({ ...f, date: defaultDateInYear(year), placeOfSupply: companyState }));
  }, [year, companyState]);

  const formNow = useRef(form);
  formNow.current = form;
  // Returns the form as it was before the change.
  const change = (patch: Partial<InvoiceFormState>): InvoiceFormState => {
    const before = formNow.current;
    const next = { ...before, ...patch };
    formNow.current = next;
    setForm(next);
    return before;
  };
  const setLineItem = (at: number, itemId: string) => change({ lines: formNow.current.lines.map((l, i) => (i === at ? { ...l, item_id: itemId } : l)) });
  return { form, setForm, formNow, change, setLineItem };
}

// The number the next document of the type would get while `active`, asked
// again whenever `asked` changes; null when unknown.
export function usePreviewNumber(companyId: string | null, year: FinancialYear | null, voucherType: string, active: boolean, asked: number): string | null {
  const [number, setNumber] = useState<string | null>(null);
  useEffect(() => {
    if (!companyId || !year || !active) return;
    let live = true;
    commandApi.peekNextVoucherNumber(companyId, year.id, voucherType).then(
      (n) => live && setNumber(n),
      () => live && setNumber(null),
    );
    return () => {
      live = false;
    };
  }, [companyId, year, voucherType, active, asked]);
  return number;
}
