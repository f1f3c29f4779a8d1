// An amount typed in rupees. The text stays as typed; each change also says
// what it is in paise, read by the one arithmetic module, or null while the
// text is not a valid amount.
import type { InputHTMLAttributes } from 'react';
import { isValidAmount, parseAmountPaise, type Paise } from '../format/numbers';

export interface MoneyInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type'> {
  value: string;
  onChange: (text: string, paise: Paise | null) => void;
}

export function readMoney(text: string): Paise | null {
  return isValidAmount(text) ? parseAmountPaise(text) : null;
}

export function MoneyInput({ value, onChange, ...rest }: MoneyInputProps) {
  return <input inputMode="decimal" {...rest} value={value} onChange={(e) => onChange(e.target.value, readMoney(e.target.value))} />;
}
