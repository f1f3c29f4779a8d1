// The line under a GSTIN field when its first two digits name another state
// than the form's State field, with the usual "Use this" link to take the
// GSTIN's state. Every form with both fields shows it; nothing is refused.
import { gstinStateConflict } from '../format/states';

export interface GstinStateWarningProps {
  gstin: string;
  state: string;
  onUseState: (state: string) => void;
}

export function GstinStateWarning({ gstin, state, onUseState }: GstinStateWarningProps) {
  const named = gstinStateConflict(gstin, state);
  if (named === undefined) return null;
  return (
    <span className="gstin-state-warning small" role="status">
      {state.trim() === '' ? `This GSTIN is registered in ${named}.` : `This GSTIN is registered in ${named}, not ${state.trim()}.`}{' '}
      <button type="button" className="link-button" onClick={() => onUseState(named)}>
        Use this
      </button>
    </span>
  );
}
