// The shipping and freight charge of an invoice. The whole value goes to
// onChange on every change; the form checks the amount (an emptied amount is
// no freight), the core the rest.
import type { Ledger } from '../../../api/records';
import { Field } from '../../../shell/forms';
import { selectOnFocus } from './keys';
import type { FreightValue } from './linePreview';
import { ledgerOption, MasterPicker } from './MasterPicker';
import type { MasterRecords } from './masterRecords';

export const freightGstRates: readonly number[] = [500, 1200, 1800, 2800];

export interface FreightFieldsetProps {
  value: FreightValue;
  // The active ledgers that are not parties.
  ledgers: MasterRecords<Ledger>;
  onChange: (value: FreightValue) => void;
  // The amount's problem, shown beside it.
  amountError?: string;
}

export function FreightFieldset({ value, ledgers, onChange, amountError }: FreightFieldsetProps) {
  const set = (patch: Partial<FreightValue>) => onChange({ ...value, ...patch });
  return (
    <fieldset className="freight-fieldset">
      <legend>Shipping / Freight</legend>
      <Field label="Amount" error={amountError}>
        <input inputMode="decimal" placeholder="0" value={value.amount} onFocus={selectOnFocus} onChange={(e) => set({ amount: e.target.value })} />
      </Field>
      <Field label="Ledger">
        <MasterPicker
          master={ledgers}
          toOption={ledgerOption}
          value={value.ledgerId}
          onChange={(ledgerId) => set({ ledgerId })}
          ariaLabel="Freight ledger"
          placeholder="Select freight ledger"
          emptyLabel="No ledgers yet"
        />
      </Field>
      <Field label="GST Treatment">
        <select value={value.taxable ? 'TAXABLE' : 'NON_TAXABLE'} onChange={(e) => set({ taxable: e.target.value === 'TAXABLE' })}>
          <option value="NON_TAXABLE">Non-Taxable</option>
          <option value="TAXABLE">Taxable</option>
        </select>
      </Field>
      <Field label="SAC">
        <input inputMode="numeric" maxLength={8} aria-label="Freight SAC" value={value.sacCode} onChange={(e) => set({ sacCode: e.target.value })} />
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
