// Pieces the import screens share: the screen without its company, the file
// input that reads a CSV file, and the table of rows a run refused.
import type { ImportRowError } from '../../api/records';
import { Field } from '../../shell/forms';
import { readCsvFile, type ChosenCsv } from './importLogic';

export function Unavailable({ heading, message = 'Select or create a company first.' }: { heading: string; message?: string }) {
  return (
    <div className="screen">
      <h1>{heading}</h1>
      <p className="muted">{message}</p>
    </div>
  );
}

// A file input for one CSV file. Each choice hands on the file's name and
// text, or its name without text, and the reason it was refused or null.
export function CsvFileInput({
  label,
  chosen,
  onChosen,
  onError,
}: {
  label: string;
  chosen: ChosenCsv;
  onChosen: (chosen: ChosenCsv) => void;
  onError: (error: string | null) => void;
}) {
  return (
    <>
      <Field label={label}>
        <input
          type="file"
          accept=".csv,text/csv"
          onChange={async (e) => {
            const input = e.target;
            const { chosen: read, error } = await readCsvFile(input.files?.[0]);
            onChosen(read);
            onError(error);
            // The same file chosen again reads it again.
            input.value = '';
          }}
        />
      </Field>
      {chosen.name && <span className="muted">{chosen.name}</span>}
    </>
  );
}

export function RowErrorTable({ errors }: { errors: readonly ImportRowError[] }) {
  if (errors.length === 0) return null;
  return (
    <table className="data-table" aria-label="Row errors">
      <thead>
        <tr>
          <th>Row</th>
          <th>Field</th>
          <th>Value</th>
          <th>Reason</th>
        </tr>
      </thead>
      <tbody>
        {errors.map((e, i) => (
          <tr key={i}>
            <td>{e.row}</td>
            <td>{e.field}</td>
            <td>{e.value}</td>
            <td>{e.reason}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
