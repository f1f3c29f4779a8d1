// A calendar date typed day first: it shows DD-MM-YYYY and reads the short
// forms people type ("1-4-26", "1/4/2026", "1-4") through the one date
// module. A date without a year is read within the given financial year, else
// the active company's current one, else the April year of today.
//
// The value is "YYYY-MM-DD"; while the text is cleared or not a date it is
// empty text, and the problem is handed on beside it (a form refuses to go on
// with it) and shown under the field once the field is left.
import { useEffect, useId, useRef, useState, type InputHTMLAttributes } from 'react';
import { useAppDataIfAny } from '../contexts/AppDataContext';
import { aprilYearOf, currentFinancialYear, formatDate, readTypedDate, todayIso, type YearRange } from '../format/dates';

export interface DateInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type'> {
  value: string;
  onChange: (isoDate: string, problem: string | null) => void;
  // The financial year that a date typed without its year falls in.
  year?: YearRange | null;
}

const shown = (iso: string) => (iso === '' ? '' : formatDate(iso));

export function DateInput({ value, onChange, year, onBlur, onKeyDown, ...rest }: DateInputProps) {
  const appData = useAppDataIfAny();
  const within = year ?? currentFinancialYear(appData?.financialYears ?? []) ?? aprilYearOf(todayIso());
  const [text, setText] = useState(() => shown(value));
  const [problem, setProblem] = useState<string | null>(null);
  const [showProblem, setShowProblem] = useState(false);
  const problemId = useId();
  // The value this field last handed on; another value comes from outside
  // (a reset, a default) and replaces the text.
  const handed = useRef(value);

  useEffect(() => {
    if (value === handed.current) return;
    handed.current = value;
    setText(shown(value));
    setProblem(null);
  }, [value]);

  const read = (typed: string) => {
    setText(typed);
    setShowProblem(false);
    const reading = typed.trim() === '' ? { date: '' } : readTypedDate(typed, within);
    const date = reading.date ?? '';
    setProblem(reading.error ?? null);
    handed.current = date;
    onChange(date, reading.error ?? null);
  };

  // Leaving the field shows the date in full, or what is wrong with it.
  const settle = () => {
    if (problem === null) setText(shown(handed.current));
    else setShowProblem(true);
  };

  return (
    <>
      <input
        type="text"
        autoComplete="off"
        placeholder="DD-MM-YYYY"
        {...rest}
        value={text}
        aria-invalid={showProblem && problem !== null ? true : undefined}
        aria-describedby={showProblem && problem !== null ? problemId : undefined}
        onChange={(e) => read(e.target.value)}
        onBlur={(e) => {
          settle();
          onBlur?.(e);
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter') settle();
          onKeyDown?.(e);
        }}
      />
      {showProblem && problem !== null && (
        <span id={problemId} className="error small" role="alert">
          {problem}
        </span>
      )}
    </>
  );
}
