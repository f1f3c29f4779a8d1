// The picker of a party, a ledger or an item on the voucher and trade forms.
// It offers the master's first page; in a book with more records than that,
// what is typed is searched in the core (after a short pause in the typing)
// and the records found are offered. The chosen record stays offered, so the
// box shows its name whatever was searched since. Until the answer for the
// text typed is in (or, with nothing typed, the first page), the box is
// searching: it never says nothing matches before it knows.
import { forwardRef, useEffect, useMemo, useRef, useState, type ForwardedRef, type ReactElement } from 'react';
import type { Item } from '../../../api/records';
import { formatRatePercent } from './linePreview';
import type { MasterRecords } from './masterRecords';
import { SearchableSelect, type PickerOption, type SearchableSelectHandle, type SearchableSelectProps } from './SearchableSelect';

export const SEARCH_PAUSE_MS = 150;

export interface MasterPickerProps<R extends { id: string }> extends Omit<SearchableSelectProps, 'options' | 'onTextChange'> {
  master: MasterRecords<R>;
  toOption: (record: R) => PickerOption;
}

function MasterPickerInner<R extends { id: string }>(
  { master, toOption, ...rest }: MasterPickerProps<R>,
  ref: ForwardedRef<SearchableSelectHandle>,
) {
  // The records found for the text typed; null for the first page.
  const [found, setFound] = useState<R[] | null>(null);
  // A search for the latest text is waiting for its pause or its answer.
  const [pending, setPending] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const asked = useRef(0);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const onTextChange = (text: string) => {
    if (timer.current) clearTimeout(timer.current);
    const mine = ++asked.current;
    if (master.complete || text.trim() === '') {
      setFound(null);
      setPending(false);
      return;
    }
    setPending(true);
    const answer = (rows: R[]) => {
      if (mine !== asked.current) return;
      setFound(rows);
      setPending(false);
    };
    timer.current = setTimeout(() => {
      // A failure finds nothing: the first page stays offered and the box says "No matches".
      master.find(text).then(answer, () => answer([]));
    }, SEARCH_PAUSE_MS);
  };

  const { records } = master;
  const options = useMemo(() => {
    const shown = found ?? records;
    const chosen = rest.value === '' || shown.some((r) => r.id === rest.value) ? undefined : records.find((r) => r.id === rest.value);
    return (chosen ? [chosen, ...shown] : shown).map(toOption);
  }, [found, records, rest.value, toOption]);

  return (
    <SearchableSelect
      ref={ref}
      {...rest}
      options={options}
      onTextChange={onTextChange}
      searching={pending || (found === null && master.loading && !master.loaded)}
      onChange={(id) => {
        // A choice ends the search; a choice cleared for a text still being
        // looked up leaves it running.
        if (id !== '') {
          if (timer.current) clearTimeout(timer.current);
          asked.current++;
          setFound(null);
          setPending(false);
        }
        rest.onChange(id);
      }}
    />
  );
}

export const MasterPicker = forwardRef(MasterPickerInner) as <R extends { id: string }>(
  props: MasterPickerProps<R> & { ref?: ForwardedRef<SearchableSelectHandle> },
) => ReactElement;

// How the pickers name the masters: a party with its GSTIN and phone, an item
// with its code, a ledger by its name.
export const partyOption = (p: { id: string; name: string; gstin?: string | null; phone?: string | null }): PickerOption => {
  const sub = [p.gstin, p.phone].filter((t): t is string => !!t).join(' · ');
  return sub ? { id: p.id, label: p.name, sublabel: sub } : { id: p.id, label: p.name };
};

export const itemOption = (it: Item): PickerOption => {
  const gst = it.gst_rate_type === 'TAXABLE' ? `GST ${formatRatePercent(it.gst_rate_basis_points ?? 0)}` : null;
  const sub = [it.item_code, it.barcode, it.unit_code, gst].filter((t): t is string => !!t).join(' · ');
  return sub ? { id: it.id, label: it.name, sublabel: sub } : { id: it.id, label: it.name };
};

export const ledgerOption = (l: { id: string; name: string }): PickerOption => ({ id: l.id, label: l.name });
