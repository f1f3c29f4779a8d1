// The states and union territories as a select, led by a blank option whose
// text each form chooses ("Not set", "Select state", ...). A required select
// offers its blank option only as the prompt.
import type { Ref } from 'react';
import { indianStates } from '../format/states';

export type StateSelectProps = {
  value: string;
  onChange: (state: string) => void;
  blankLabel: string;
  required?: boolean;
  selectRef?: Ref<HTMLSelectElement>;
};

export function StateSelect({ value, onChange, blankLabel, required, selectRef }: StateSelectProps) {
  return (
    <select ref={selectRef} data-state-select="" required={required} value={value} onChange={(e) => onChange(e.target.value)}>
      <option value="" disabled={required}>
        {blankLabel}
      </option>
      {indianStates.map((s) => (
        <option key={s} value={s}>
          {s}
        </option>
      ))}
    </select>
  );
}
