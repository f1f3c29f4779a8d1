// The line under a GSTIN field: the state its first two digits name, and when
// the form's State says otherwise, a warning with the usual "Use this" link to
// take the GSTIN's state. Every form with both fields shows it; nothing is
// refused and the state never changes without the click. The link goes away
// once the states agree, so the focus moves on to the State field rather than
// falling out of the form with it.
import { gstinStateConflict, stateFromGstin } from '../format/states';

export interface GstinStateWarningProps {
  gstin: string;
  state: string;
  onUseState: (state: string) => void;
}

export function GstinStateWarning({ gstin, state, onUseState }: GstinStateWarningProps) {
  const named = gstinStateConflict(gstin, state);
  if (named === undefined) {
    const detected = stateFromGstin(gstin);
    return detected === undefined ? null : <span className="muted small">State detected from GSTIN: {detected}</span>;
  }
  return (
    <span className="gstin-state-warning small" role="status">
      {state.trim() === '' ? `This GSTIN is registered in ${named}.` : `This GSTIN is registered in ${named}, not ${state.trim()}.`}{' '}
      <button
        type="button"
        className="link-button"
        onClick={(e) => {
          const from = e.currentTarget;
          onUseState(named);
          focusStateField(from);
        }}
      >
        Use this
      </button>
    </span>
  );
}

// After a "Use this" link set the state: the focus goes to the State field of
// the link's form (the link itself is about to disappear).
export function focusStateField(link: Element): void {
  const form = link.closest('form');
  setTimeout(() => form?.querySelector<HTMLSelectElement>('select[data-state-select]')?.focus(), 0);
}
