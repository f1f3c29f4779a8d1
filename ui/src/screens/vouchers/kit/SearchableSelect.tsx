// The type-to-search picker of parties, items and ledgers. Typing ranks the
// options (the label equal to the query, then starting with it, then the
// label or sublabel containing it; ties keep their given order). While the
// list is open, Enter, Escape and Tab belong to the picker; while it is
// closed they are left to the form. A name typed and left that matches no
// option is never dropped: the box keeps it, the choice is cleared and an
// error beside the box says so (a name equal to one option's is taken).
// While the options for the text are still on their way (`searching`), the
// list says so, and a name left meanwhile is judged once they are in: never
// "Nothing matches" before the answer.
//
// The picker takes only what the user chose. An empty box opens with
// nothing highlighted (a chosen one with its choice), so an Enter through it
// leaves it as it was and moves on; Tab takes the highlighted option only
// after something was typed or the highlight was moved: a Tab or an Enter
// past an empty line or an empty freight ledger books nothing. Enter takes
// the first match of the text as typed: pressed while its answer is still
// out, it waits for that answer (never a match of an earlier, shorter text),
// and when nothing matches the list says so and the focus stays in the box.
import {
  forwardRef,
  useEffect,
  useId,
  useImperativeHandle,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent,
} from 'react';
import { focusNextField } from './keys';

export interface PickerOption {
  id: string;
  label: string;
  sublabel?: string;
}

export function matchRank(option: PickerOption, query: string): number | null {
  const label = option.label.toLowerCase();
  if (label === query) return 0;
  if (label.startsWith(query)) return 1;
  if (label.includes(query) || (option.sublabel ?? '').toLowerCase().includes(query)) return 2;
  return null;
}

// The options shown for the box's text. A query equal to the selected label
// (the box still showing the choice) shows everything.
export function filterOptions(options: readonly PickerOption[], text: string, selectedLabel: string | null): PickerOption[] {
  const query = text.trim().toLowerCase();
  if (query === '' || (selectedLabel !== null && query === selectedLabel.toLowerCase())) return [...options];
  return options
    .map((option, at) => ({ option, at, rank: matchRank(option, query) }))
    .filter((o): o is { option: PickerOption; at: number; rank: number } => o.rank !== null)
    .sort((a, b) => a.rank - b.rank || a.at - b.at)
    .map((o) => o.option);
}

export const CLOSE_AFTER_BLUR_MS = 120;

export function unmatchedText(typed: string): string {
  return `Nothing matches "${typed}" — choose one from the list`;
}

export const SEARCHING_TEXT = 'Searching…';

export interface SearchableSelectProps {
  options: readonly PickerOption[];
  value: string;
  onChange: (id: string) => void;
  placeholder?: string;
  ariaLabel?: string;
  emptyLabel?: string;
  disabled?: boolean;
  required?: boolean;
  className?: string;
  style?: CSSProperties;
  onKeyDownCapture?: (event: KeyboardEvent<HTMLInputElement>) => void;
  onSelectFocusNext?: () => void;
  onFocus?: () => void;
  // Told each text typed, for a picker that reads its options as the user types.
  onTextChange?: (text: string) => void;
  // The options for the text typed are not in yet (a search or the first
  // list still on its way).
  searching?: boolean;
}

// A text whose answer is awaited, and what to do with it: take it only as a
// whole name (it was left), or take its first match (Tab), moving on (Enter).
interface Awaited {
  text: string;
  how: 'name' | 'tab' | 'enter';
}

export interface SearchableSelectHandle {
  focus: () => void;
}

export const SearchableSelect = forwardRef<SearchableSelectHandle, SearchableSelectProps>(function SearchableSelect(
  { options, value, onChange, placeholder, ariaLabel, emptyLabel = 'None available', disabled, required, className, style, onKeyDownCapture, onSelectFocusNext, onFocus, onTextChange, searching = false },
  ref,
) {
  const selected = options.find((o) => o.id === value) ?? null;
  const selectedLabel = selected?.label ?? '';
  const [text, setText] = useState(selectedLabel);
  const [open, setOpen] = useState(false);
  // The text left in the box that matches nothing; the box keeps showing it.
  const [unmatched, setUnmatched] = useState<string | null>(null);
  const unmatchedNow = useRef(unmatched);
  unmatchedNow.current = unmatched;
  // The text left in the box, or picked with Tab or Enter, while its search
  // was out, judged when the answer is in; the box keeps showing it meanwhile.
  // A name left is taken only when it is an option's whole name; a Tab or an
  // Enter takes the first match, and an Enter moves on if the focus is still
  // in the box.
  const awaiting = useRef<Awaited | null>(null);
  // The box shows a text of its own rather than the choice.
  const holdsText = () => unmatchedNow.current !== null || awaiting.current !== null;
  // Whether the text was typed since the box last showed a choice: only a
  // typed text is read when the box is left.
  const typed = useRef(false);
  // Whether the highlight was moved with the arrows since the box was entered
  // or typed in: a Tab then takes the option the user moved to.
  const navigated = useRef(false);
  // The highlighted position; -1 for none.
  const [highlight, setHighlight] = useState(-1);
  const input = useRef<HTMLInputElement>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const listId = useId();

  useImperativeHandle(ref, () => ({ focus: () => input.current?.focus() }), []);

  // The box shows the choice again on every close and whenever the choice
  // changes (a form reset for the next voucher clears it while open).
  useEffect(() => {
    if (!open && !holdsText()) setText(selectedLabel);
  }, [open]);
  useEffect(() => {
    typed.current = false;
    if (selectedLabel !== '') {
      setUnmatched(null);
      awaiting.current = null;
    }
    if (!holdsText() || selectedLabel !== '') setText(selectedLabel);
  }, [selectedLabel]);
  useEffect(() => () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
  }, []);

  // Only a box still showing the choice lists everything: the choice's name
  // typed again is searched like any other text.
  const shown = open ? filterOptions(options, text, selected && !typed.current ? selected.label : null) : [];
  // A text typed highlights its first match at least.
  const lowest = typed.current && text.trim() !== '' ? 0 : -1;
  const clamped = shown.length === 0 ? -1 : Math.max(lowest, Math.min(highlight, shown.length - 1));
  useEffect(() => {
    if (clamped !== highlight) setHighlight(clamped);
  }, [clamped, highlight]);

  // The timer's close runs after later renders: it reads the choice then.
  const labelNow = useRef(selectedLabel);
  labelNow.current = selectedLabel;
  const textNow = useRef(text);
  textNow.current = text;
  const optionsNow = useRef(options);
  optionsNow.current = options;
  const valueNow = useRef(value);
  valueNow.current = value;
  const searchingNow = useRef(searching);
  searchingNow.current = searching;
  // Escape: the choice stands and the box shows it again.
  const close = () => {
    typed.current = false;
    navigated.current = false;
    awaiting.current = null;
    setOpen(false);
    setUnmatched(null);
    setText(labelNow.current);
  };
  // Leaving the box: what was typed is taken, or kept and flagged, never dropped.
  const leave = () => {
    setOpen(false);
    navigated.current = false;
    const wait = awaiting.current;
    if (wait !== null) {
      // A Tab or an Enter before the answer: its pick is made when the answer
      // is in, without moving the focus the user has since moved.
      awaiting.current = { text: wait.text, how: wait.how === 'enter' ? 'tab' : wait.how };
      typed.current = false;
      if (valueNow.current !== '') onChange('');
      return;
    }
    if (!typed.current) {
      if (!holdsText()) setText(labelNow.current);
      return;
    }
    typed.current = false;
    const text = textNow.current.trim();
    if (text === '' || text.toLowerCase() === labelNow.current.toLowerCase()) {
      setUnmatched(null);
      setText(labelNow.current);
      return;
    }
    if (take(text)) return;
    // The former choice does not stay behind a text still being looked up.
    if (searchingNow.current) {
      awaiting.current = { text, how: 'name' };
      if (valueNow.current !== '') onChange('');
      return;
    }
    flag(text);
  };
  // A name equal to one option's label is that option.
  const take = (text: string) => {
    const key = text.toLowerCase();
    const same = optionsNow.current.filter((o) => o.label.toLowerCase() === key);
    if (same.length !== 1) return false;
    setUnmatched(null);
    onChange(same[0].id);
    setText(same[0].label);
    return true;
  };
  const flag = (text: string) => {
    unmatchedNow.current = text;
    setUnmatched(text);
    if (valueNow.current !== '') onChange('');
  };
  // The answer for a text left or picked while it was out: taken or flagged
  // now; an Enter that finds nothing leaves the list saying so.
  useEffect(() => {
    const wait = awaiting.current;
    if (searching || wait === null) return;
    awaiting.current = null;
    if (wait.how === 'name') {
      if (!take(wait.text)) flag(wait.text);
      return;
    }
    const first = filterOptions(options, wait.text, null)[0];
    const stillHere = document.activeElement === input.current;
    if (first) choose(first, wait.how === 'enter' && stillHere);
    else if (wait.how !== 'enter' || !stillHere) flag(wait.text);
  }, [searching, options]);

  const choose = (option: PickerOption, moveOn: boolean) => {
    typed.current = false;
    navigated.current = false;
    awaiting.current = null;
    setUnmatched(null);
    onChange(option.id);
    setText(option.label);
    setOpen(false);
    if (!moveOn) return;
    const from = input.current;
    // After this event: the parent's state from the choice applies first.
    setTimeout(() => (onSelectFocusNext ? onSelectFocusNext() : focusNextField(from)), 0);
  };

  // Opening on a choice highlights it, so an Enter with nothing typed keeps
  // it; opening on an empty box highlights nothing.
  const openList = () => {
    setOpen(true);
    setHighlight(optionsNow.current.findIndex((o) => o.id === valueNow.current));
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    onKeyDownCapture?.(event);
    if (event.defaultPrevented) return;
    // Something typed asks for its matches; nothing typed asks for nothing.
    const query = text.trim();
    const asked = typed.current && query !== '';
    switch (event.key) {
      case 'ArrowDown':
        event.preventDefault();
        if (!open) openList();
        else {
          navigated.current = true;
          setHighlight(Math.min(clamped + 1, Math.max(0, shown.length - 1)));
        }
        return;
      case 'ArrowUp':
        if (!open) return;
        event.preventDefault();
        navigated.current = true;
        setHighlight(Math.max(0, clamped - 1));
        return;
      case 'Enter':
        // Ctrl+Enter posts the voucher, from a picker as from any field.
        if (event.ctrlKey || !open) return;
        if (asked && searching) {
          event.preventDefault();
          event.stopPropagation();
          awaiting.current = { text: query, how: 'enter' };
          return;
        }
        if (clamped < 0) {
          // A text that matches nothing stays to be put right; an empty box
          // with nothing highlighted is left to the form, which moves on.
          if (asked) {
            event.preventDefault();
            event.stopPropagation();
          }
          return;
        }
        event.preventDefault();
        event.stopPropagation();
        choose(shown[clamped], true);
        return;
      case 'Escape':
        if (!open) return;
        event.preventDefault();
        event.stopPropagation();
        close();
        return;
      case 'Tab':
        // The browser moves the focus on in every case.
        if (!open) return;
        if (asked && searching) awaiting.current = { text: query, how: 'tab' };
        else if ((asked || navigated.current) && clamped >= 0) choose(shown[clamped], false);
        return;
    }
  };

  const shownPlaceholder = placeholder ?? (options.length === 0 && !searching ? emptyLabel : 'Type to search…');

  return (
    <div className={className ? `searchable-select ${className}` : 'searchable-select'} style={style}>
      <input
        ref={input}
        type="text"
        role="combobox"
        aria-expanded={open}
        aria-autocomplete="list"
        aria-controls={listId}
        aria-label={ariaLabel}
        required={required}
        disabled={disabled}
        autoComplete="off"
        placeholder={shownPlaceholder}
        value={text}
        aria-invalid={unmatched !== null ? true : undefined}
        onChange={(e) => {
          typed.current = true;
          navigated.current = false;
          awaiting.current = null;
          setText(e.target.value);
          onTextChange?.(e.target.value);
          setUnmatched(null);
          setOpen(true);
          setHighlight(0);
        }}
        onFocus={() => {
          if (closeTimer.current) clearTimeout(closeTimer.current);
          // Back in the box before its answer: the next leave judges the text.
          if (awaiting.current !== null) {
            awaiting.current = null;
            typed.current = true;
            setOpen(true);
          } else openList();
          navigated.current = false;
          onFocus?.();
        }}
        onBlur={() => {
          if (closeTimer.current) clearTimeout(closeTimer.current);
          closeTimer.current = setTimeout(leave, CLOSE_AFTER_BLUR_MS);
        }}
        onKeyDown={onKeyDown}
      />
      {unmatched !== null && !open && (
        <span className="error small" role="alert">
          {unmatchedText(unmatched)}
        </span>
      )}
      {open && (
        <ul className="searchable-select-results" role="listbox" id={listId} aria-label={ariaLabel}>
          {shown.length === 0 ? (
            <li className="searchable-select-empty" aria-busy={searching || undefined}>
              {searching ? SEARCHING_TEXT : 'No matches'}
            </li>
          ) : (
            shown.map((option, at) => (
              <li
                key={option.id}
                role="option"
                aria-selected={at === clamped}
                className={at === clamped ? 'highlighted' : undefined}
                onMouseDown={(e) => {
                  // Chosen before the box loses focus.
                  e.preventDefault();
                  choose(option, true);
                }}
                onMouseEnter={() => setHighlight(at)}
              >
                {option.sublabel ? `${option.label} · ${option.sublabel}` : option.label}
              </li>
            ))
          )}
        </ul>
      )}
    </div>
  );
});
