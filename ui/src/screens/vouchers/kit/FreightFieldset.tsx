// The shipping and freight charge of an invoice. The whole value goes to
// onChange on every change; the form checks the amount, the core the rest.
import type { Ledger } from '../../../api/records';
import { Field } from '../../../shell/forms';
import type { FreightValue } from './linePreview';

export const freightGstRates: readonly number[] = [500, 1200, 1800, 2800];

export interface FreightFieldsetProps {
  value: FreightValue;
  ledgers: readonly Pick<Ledger, 'id' | 'name' | 'status' | 'party_type'>[];
  onChange: (value: FreightValue) => void;
  // The amount's problem, shown beside it.
  amountError?: string;
}

export function FreightFieldset({ value, ledgers, onChange, amountError }: FreightFieldsetProps) {
  const set = (patch: Partial<FreightValue>) => onChange({ ...value, ...patch });
  const choices = ledgers.filter((l) => l.status === 'ACTIVE' && l.party_type === 'NONE');
  return (
    <fieldset className="freight-fieldset">
      <legend>Shipping / Freight</legend>
      <Field label="Amount" error={amountError}>
        <input inputMode="decimal" placeholder="0" value={value.amount} onChange={(e) => set({ amount: e.target.value })} />
      </Field>
      <Field label="Ledger">
        <select value={value.ledgerId} onChange={(e) => set({ ledgerId: e.target.value })}>
          <option value="">Select freight ledger</option>
          {choices.map((l) => (
            <option key={l.id} value={l.id}>
              {l.name}
            </option>
          ))}
        </select>
      </Field>
      <Field label="GST Treatment">
        <select value={value.taxable ? 'TAXABLE' : 'NON_TAXABLE'} onChange={(e) => set({ taxable: e.target.value === 'TAXABLE' })}>
          <option value="NON_TAXABLE">Non-Taxable</option>
          <option value="TAXABLE">Taxable</option>
        </select>
      </Field>
      {value.taxable && (
        <Field label="GST Rate">
          <select value={value.gstRateBasisPoints} onChange={(e) => set({ gstRateBasisPoints: Number(e.target.value) })}>
            <option value={0}>Select rate</option>
            {freightGstRates.map((bp) => (
              <option key={bp} value={bp}>
                {bp / 100}%
              </option>
            ))}
          </select>
        </Field>
      )}
    </fieldset>
  );
}
