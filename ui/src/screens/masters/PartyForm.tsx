// The add/edit form of a customer or supplier. It checks the form, finds the
// kind's default group for a new party, saves through the core and, for a
// customer, sets the default price list. Every refusal is shown above the
// buttons and the form keeps what was typed.
import { useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import type { Ledger, PriceList } from '../../api/records';
import { formatRupees, panAfterGstinChange, stateAfterGstinChange } from '../../shell/format';
import { ErrorLine, Field, GstinStateWarning, MoneyInput, StateSelect, firstFieldRef } from '../../shell/forms';
import {
  defaultPartyGroup,
  ledgerToPartyForm,
  newPartyForm,
  partyFormToInput,
  partyUpdateInput,
  validatePartyForm,
  type PartyForm as PartyFormState,
  type PartyKind,
} from './partyForm';

const noLists: PriceList[] = [];
const kindName: Record<PartyKind, string> = { CUSTOMER: 'Customer', SUPPLIER: 'Supplier' };

export interface PartyFormProps {
  companyId: string;
  kind: PartyKind;
  // The party being edited; none when adding.
  ledger?: Ledger;
  // Told the saved party's id; `again` after "Save & New".
  onSaved: (ledgerId: string, again: boolean) => void | Promise<void>;
  onCancel: () => void;
}

export function PartyForm({ companyId, kind, ledger, onSaved, onCancel }: PartyFormProps) {
  const [form, setForm] = useState<PartyFormState>(() => (ledger ? ledgerToPartyForm(ledger) : newPartyForm(kind)));
  const [priceListId, setPriceListId] = useState(ledger?.default_price_list_id ?? '');
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  // A failed listing leaves the choice at "None" only.
  const lists = useCommand(() => commandApi.listPriceLists(companyId), [companyId]);
  const priceLists = lists.data ?? noLists;

  const set = <K extends keyof PartyFormState>(key: K, value: PartyFormState[K]) => setForm((f) => ({ ...f, [key]: value }));
  const setGstin = (gstin: string) =>
    setForm((f) => ({ ...f, gstin, pan: panAfterGstinChange(f.pan, f.gstin, gstin), state: stateAfterGstinChange(f.state, f.gstin, gstin) }));

  const save = async (again: boolean) => {
    const invalid = validatePartyForm(form, kind);
    if (invalid) {
      setError(invalid);
      return;
    }
    setError(null);
    setSaving(true);
    try {
      let saved: Ledger;
      if (ledger) {
        saved = await commandApi.updateLedger(companyId, partyUpdateInput(ledger, form));
      } else {
        const groupName = defaultPartyGroup[kind];
        const groups = await commandApi.listAccountGroups(companyId);
        const group = groups.find((g) => g.name === groupName);
        if (!group) {
          setError(`Could not find the default ${groupName} group.`);
          return;
        }
        saved = await commandApi.createLedger(companyId, partyFormToInput(form, group.id, kind));
      }
      if (kind === 'CUSTOMER') await commandApi.setCustomerDefaultPriceList(companyId, saved.id, priceListId === '' ? null : priceListId);
      if (again) {
        setForm(newPartyForm(kind));
        setPriceListId('');
      }
      await onSaved(saved.id, again);
    } catch (e) {
      setError(String(e));
    } finally {
      setSaving(false);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void save(false);
  };

  return (
    <form ref={firstFieldRef} className="card party-form" onSubmit={submit} aria-label={`${ledger ? 'Edit' : 'Add'} ${kindName[kind]}`}>
      <h2>
        {ledger ? 'Edit' : 'Add'} {kindName[kind]}
      </h2>

      <h3 className="form-section-label">Basic</h3>
      <div className="form-grid">
        <Field label={`${kindName[kind]} Name *`} className="wide">
          <input value={form.name} onChange={(e) => set('name', e.target.value)} />
        </Field>
        <Field label="Phone">
          <input value={form.phone} onChange={(e) => set('phone', e.target.value)} />
        </Field>
        <Field label="Email">
          <input value={form.email} onChange={(e) => set('email', e.target.value)} />
        </Field>
      </div>

      <h3 className="form-section-label">GST &amp; Address</h3>
      <div className="form-grid">
        <Field label="GST Registered" className="checkbox wide">
          <input type="checkbox" checked={form.gstRegistered} onChange={(e) => set('gstRegistered', e.target.checked)} />
        </Field>
        {form.gstRegistered && (
          <Field label="GSTIN">
            <input value={form.gstin} maxLength={15} onChange={(e) => setGstin(e.target.value.toUpperCase())} />
          </Field>
        )}
        <Field label="State">
          <StateSelect value={form.state} onChange={(state) => set('state', state)} blankLabel="Not set" />
        </Field>
        <p className="wide">
          <GstinStateWarning gstin={form.gstin} state={form.state} onUseState={(state) => set('state', state)} />
        </p>
        <Field label="Billing Address" className="wide">
          <textarea value={form.address} onChange={(e) => set('address', e.target.value)} />
        </Field>
        <Field label="Shipping address same as billing" className="checkbox wide">
          <input type="checkbox" checked={form.shippingSameAsBilling} onChange={(e) => set('shippingSameAsBilling', e.target.checked)} />
        </Field>
        {!form.shippingSameAsBilling && (
          <Field label="Shipping Address" className="wide">
            <textarea value={form.shippingAddress} onChange={(e) => set('shippingAddress', e.target.value)} />
          </Field>
        )}
      </div>

      <h3 className="form-section-label">Credit &amp; Balance</h3>
      <div className="form-grid">
        {ledger ? (
          <p className="muted small wide">
            Opening Balance: {formatRupees(ledger.opening_balance_paise)} ({ledger.opening_balance_type}) — set at creation, not editable here.
          </p>
        ) : (
          <>
            <Field label="Opening Balance">
              <MoneyInput value={form.openingBalance} onChange={(text) => set('openingBalance', text)} />
            </Field>
            <Field label="Balance Type">
              <select value={form.openingBalanceType} onChange={(e) => set('openingBalanceType', e.target.value === 'CREDIT' ? 'CREDIT' : 'DEBIT')}>
                <option value="DEBIT">Debit (they owe us)</option>
                <option value="CREDIT">Credit (we owe them)</option>
              </select>
            </Field>
          </>
        )}
        <Field label="Credit Limit">
          <MoneyInput value={form.creditLimit} onChange={(text) => set('creditLimit', text)} />
        </Field>
        <Field label="Payment Terms (Days)">
          <input inputMode="numeric" value={form.creditDays} onChange={(e) => set('creditDays', e.target.value)} />
        </Field>
      </div>

      {kind === 'CUSTOMER' && (
        <>
          <h3 className="form-section-label">Pricing</h3>
          <div className="form-grid">
            <Field label="Default Price List">
              <select value={priceListId} onChange={(e) => setPriceListId(e.target.value)}>
                <option value="">None</option>
                {priceLists.map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.name}
                  </option>
                ))}
              </select>
            </Field>
          </div>
        </>
      )}

      <h3 className="form-section-label">More Details</h3>
      <div className="form-grid">
        <Field label="PAN">
          <input value={form.pan} maxLength={10} onChange={(e) => set('pan', e.target.value.toUpperCase())} />
        </Field>
      </div>

      <h3 className="form-section-label">Notifications</h3>
      <div className="form-grid">
        <Field label="WhatsApp Notifications" className="checkbox">
          <input type="checkbox" checked={form.whatsappNotificationsEnabled} onChange={(e) => set('whatsappNotificationsEnabled', e.target.checked)} />
        </Field>
        <Field label="Email Notifications" className="checkbox">
          <input type="checkbox" checked={form.emailNotificationsEnabled} onChange={(e) => set('emailNotificationsEnabled', e.target.checked)} />
        </Field>
        <Field label="Payment Reminders" className="checkbox">
          <input type="checkbox" checked={form.paymentReminderEnabled} onChange={(e) => set('paymentReminderEnabled', e.target.checked)} />
        </Field>
      </div>

      <ErrorLine error={error} />
      <div className="actions">
        <button type="submit" className="primary" disabled={saving}>
          {saving ? 'Saving...' : 'Save'}
        </button>
        {!ledger && (
          <button type="button" disabled={saving} onClick={() => void save(true)}>
            Save &amp; New
          </button>
        )}
        <button type="button" disabled={saving} onClick={onCancel}>
          Cancel
        </button>
      </div>
    </form>
  );
}
