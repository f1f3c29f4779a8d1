// A list's filter by one value of a closed set: "All" (the empty value) first,
// then each value as the core names it.
import { Field } from './Field';

interface ChoiceFilterProps {
  label: string;
  value: string;
  choices: readonly string[];
  onChange: (value: string) => void;
}

export function ChoiceFilter({ label, value, choices, onChange }: ChoiceFilterProps) {
  return (
    <Field label={label}>
      <select value={value} onChange={(e) => onChange(e.target.value)}>
        <option value="">All</option>
        {choices.map((c) => (
          <option key={c} value={c}>
            {c}
          </option>
        ))}
      </select>
    </Field>
  );
}
