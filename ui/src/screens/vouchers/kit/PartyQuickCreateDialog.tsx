// Adds a customer or supplier without leaving the voucher: the party form's
// own defaults and checks, the ledger under the company's Sundry Debtors or
// Sundry Creditors group.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { createPortal } from 'react-dom';
import { commandApi } from '../../../api/commandApi.gen';
import type { Ledger } from '../../../api/records';
import { panAfterGstinChange, stateAfterGstinChange, stateFromGstin } from '../../../shell/format';
import { ErrorLine, Field, StateSelect, focusStateField } from '../../../shell/forms';
import { defaultPartyGroup, newPartyForm, partyFormToInput, validatePartyForm, type PartyForm, type PartyKind } from '../../masters/partyForm';

export interface PartyQuickCreateDialogProps {
  open: boolean;
  partyType: PartyKind;
  companyId: string;
  onClose: () => void;
  onCreated: (ledger: Ledger) => void;
}

export function PartyQuickCreateDialog({ open, partyType, companyId, onClose, onCreated }: PartyQuickCreateDialogProps) {
  const word = partyType === 'CUSTOMER' ? 'Customer' : 'Supplier';
  const [form, setForm] = useState<PartyForm>(() => newPartyForm(partyType));
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const name = useRef<HTMLInputElement>(null);

  // Every opening starts from the party form's defaults.
  useEffect(() => {
    if (!open) return;
    setForm(newPartyForm(partyType));
    setError(null);
    name.current?.focus();
  }, [open]);

  if (!open) return null;
  const set = (patch: Partial<PartyForm>) => setForm((f) => ({ ...f, ...patch }));
  const setGstin = (gstin: string) =>
    setForm((f) => ({ ...f, gstin, pan: panAfterGstinChange(f.pan, f.gstin, gstin), state: stateAfterGstinChange(f.state, f.gstin, gstin) }));
  const detected = form.gstin.trim().length >= 2 ? stateFromGstin(form.gstin) : undefined;

  const save = async (event: FormEvent) => {
    event.preventDefault();
    event.stopPropagation();
    const problem = validatePartyForm(form, partyType);
    setError(problem);
    if (problem) return;
    setBusy(true);
    try {
      const groupName = defaultPartyGroup[partyType];
      const group = (await commandApi.listAccountGroups(companyId)).find((g) => g.name === groupName);
      if (!group) throw `Could not find the default ${groupName} group for this company.`;
      onCreated(await commandApi.createLedger(companyId, partyFormToInput(form, group.id, partyType)));
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  return createPortal(
    <div
      className="overlay quick-find-overlay"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
      onKeyDown={(e) => {
        // The dialog's keys stay in it: the voucher under it must not move
        // the focus, post or close on them.
        e.stopPropagation();
        if (e.key === 'Escape') onClose();
      }}
    >
      <form className="modal-card quick-find-panel form-grid" role="dialog" aria-modal="true" aria-label={`Add ${word}`} onSubmit={save}>
        <h2 className="wide">Add {word}</h2>
        <Field label={`${word} Name *`}>
          <input ref={name} value={form.name} onChange={(e) => set({ name: e.target.value })} />
        </Field>
        <label className="field checkbox">
          <input type="checkbox" checked={form.gstRegistered} onChange={(e) => set({ gstRegistered: e.target.checked })} />
          <span>GST Registered</span>
        </label>
        {form.gstRegistered && (
          <Field label="GSTIN">
            <input maxLength={15} value={form.gstin} onChange={(e) => setGstin(e.target.value.toUpperCase())} />
          </Field>
        )}
        {detected && (
          <span className="muted small wide">
            State detected: {detected}{' '}
            {detected !== form.state && (
              <button
                type="button"
                className="link-button"
                onClick={(e) => {
                  set({ state: detected });
                  focusStateField(e.currentTarget);
                }}
              >
                Use this
              </button>
            )}
          </span>
        )}
        <Field label="Phone">
          <input value={form.phone} onChange={(e) => set({ phone: e.target.value })} />
        </Field>
        <Field label="State">
          <StateSelect value={form.state} onChange={(state) => set({ state: state })} blankLabel="Not set" />
        </Field>
        <Field label="Billing Address" className="wide">
          <textarea rows={2} value={form.address} onChange={(e) => set({ address: e.target.value })} />
        </Field>
        <Field label="Email">
          <input type="email" value={form.email} onChange={(e) => set({ email: e.target.value })} />
        </Field>
        <details className="wide">
          <summary>More details</summary>
          <label className="field checkbox">
            <input type="checkbox" checked={form.shippingSameAsBilling} onChange={(e) => set({ shippingSameAsBilling: e.target.checked })} />
            <span>Shipping address same as billing</span>
          </label>
          {!form.shippingSameAsBilling && (
            <Field label="Shipping Address">
              <textarea rows={2} value={form.shippingAddress} onChange={(e) => set({ shippingAddress: e.target.value })} />
            </Field>
          )}
          <Field label="PAN">
            <input maxLength={10} value={form.pan} onChange={(e) => set({ pan: e.target.value.toUpperCase() })} />
          </Field>
          <Field label="Credit Days">
            <input inputMode="numeric" value={form.creditDays} onChange={(e) => set({ creditDays: e.target.value })} />
          </Field>
        </details>
        <div className="wide">
          <ErrorLine error={error} />
        </div>
        <div className="actions wide">
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="primary" disabled={busy}>
            {busy ? 'Saving...' : 'Save & Select'}
          </button>
        </div>
      </form>
    </div>,
    document.body,
  );
}
