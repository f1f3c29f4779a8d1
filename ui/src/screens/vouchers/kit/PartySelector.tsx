// The party picker of invoices and notes: the parties by name (GSTIN and
// phone beside), a button and Alt+C to add one on the spot, and what is on
// file for the chosen party.
import { forwardRef, useImperativeHandle, useRef, useState } from 'react';
import type { Ledger } from '../../../api/records';
import type { PartyKind } from '../../masters/partyForm';
import { PartyQuickCreateDialog } from './PartyQuickCreateDialog';
import { MasterPicker, partyOption } from './MasterPicker';
import type { MasterRecords } from './masterRecords';
import type { SearchableSelectHandle } from './SearchableSelect';

export interface PartySelectorProps {
  label: string;
  partyType: PartyKind;
  companyId: string;
  parties: MasterRecords<Ledger>;
  value: string;
  onChange: (id: string) => void;
  onPartyCreated: (ledger: Ledger) => void;
  onSelectFocusNext?: () => void;
  // Told whether the quick-create dialog is open, so the screen's Escape leaves it alone.
  onDialogOpenChange?: (open: boolean) => void;
}

export const PartySelector = forwardRef<SearchableSelectHandle, PartySelectorProps>(function PartySelector(
  { label, partyType, companyId, parties, value, onChange, onPartyCreated, onSelectFocusNext, onDialogOpenChange },
  ref,
) {
  const [adding, setAdding] = useState(false);
  const picker = useRef<SearchableSelectHandle>(null);
  useImperativeHandle(ref, () => ({ focus: () => picker.current?.focus() }), []);
  const lower = label.toLowerCase();
  const chosen = parties.records.find((p) => p.id === value);
  const openDialog = (open: boolean) => {
    setAdding(open);
    onDialogOpenChange?.(open);
  };

  return (
    <div className="party-selector">
      <div className="party-selector-row">
        <MasterPicker
          ref={picker}
          master={parties}
          toOption={partyOption}
          value={value}
          onChange={onChange}
          ariaLabel={label}
          required
          emptyLabel={`No ${lower}s yet`}
          placeholder={`Search ${lower}…`}
          onSelectFocusNext={onSelectFocusNext}
          onKeyDownCapture={(e) => {
            if (e.altKey && e.key.toLowerCase() === 'c') {
              e.preventDefault();
              openDialog(true);
            }
          }}
        />
        {/* Out of the Enter order: Alt+C reaches it from the picker. */}
        <button type="button" className="link-button" tabIndex={-1} title="Alt+C" onClick={() => openDialog(true)}>
          + Add {label}
        </button>
      </div>
      {chosen && (
        <div className="party-summary muted small">
          {chosen.gstin || chosen.state || chosen.address ? (
            <>
              {chosen.gstin && <span>GSTIN: {chosen.gstin} </span>}
              {chosen.state && <span>State: {chosen.state} </span>}
              {chosen.address && <span>{chosen.address}</span>}
            </>
          ) : (
            <span>No GSTIN, state, or address on file for this {lower}.</span>
          )}
        </div>
      )}
      <PartyQuickCreateDialog
        open={adding}
        partyType={partyType}
        companyId={companyId}
        onClose={() => {
          openDialog(false);
          picker.current?.focus();
        }}
        onCreated={(ledger) => {
          onPartyCreated(ledger);
          onChange(ledger.id);
          openDialog(false);
          if (onSelectFocusNext) setTimeout(onSelectFocusNext, 0);
        }}
      />
    </div>
  );
});
