// A calendar date, as the browser's own date control gives it. The value is
// "YYYY-MM-DD", read by the one date module; anything else (a half-typed or
// cleared date) comes out as empty text.
import type { InputHTMLAttributes } from 'react';
import { parseIsoDate } from '../format/dates';

export interface DateInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type'> {
  value: string;
  onChange: (isoDate: string) => void;
}

export function DateInput({ value, onChange, ...rest }: DateInputProps) {
  return <input type="date" {...rest} value={value} onChange={(e) => onChange(parseIsoDate(e.target.value) ?? '')} />;
}
