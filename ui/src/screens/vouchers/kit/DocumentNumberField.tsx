// The voucher number: "Automatic" shows the number the next voucher would
// get (the core assigns it only on saving, so another voucher saved first may
// take it), "Manual" takes the user's own. The screen keeps the mode and text.
import { forwardRef } from 'react';

export type NumberingMode = 'AUTO' | 'MANUAL';

export interface DocumentNumberFieldProps {
  label: string;
  mode: NumberingMode;
  onModeChange: (mode: NumberingMode) => void;
  manualValue: string;
  onManualValueChange: (text: string) => void;
  previewNumber?: string | null;
}

export const DocumentNumberField = forwardRef<HTMLInputElement, DocumentNumberFieldProps>(function DocumentNumberField(
  { label, mode, onModeChange, manualValue, onManualValueChange, previewNumber },
  ref,
) {
  const modeButton = (value: NumberingMode, text: string) => (
    <button
      type="button"
      className={mode === value ? 'period-btn active' : 'period-btn'}
      aria-pressed={mode === value}
      onClick={() => onModeChange(value)}
    >
      {text}
    </button>
  );
  return (
    <div className="document-number-field">
      <div className="document-number-label-row">
        <span>{label}</span>
        <div className="period-selector" role="radiogroup" aria-label={`${label} numbering mode`}>
          {modeButton('AUTO', 'Automatic')}
          {modeButton('MANUAL', 'Manual')}
        </div>
      </div>
      {mode === 'AUTO' ? (
        <input aria-label={label} disabled value={previewNumber || 'Assigned when saved'} title="Assigned automatically when this is saved" readOnly />
      ) : (
        <input ref={ref} aria-label={label} required placeholder="Enter number" value={manualValue} onChange={(e) => onManualValueChange(e.target.value)} />
      )}
    </div>
  );
});
