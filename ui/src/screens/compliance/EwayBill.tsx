// Data Exchange › e-Way Bill: generate a bill for a posted sales or purchase
// voucher, chosen by its number, with its transport details, and list, refresh and cancel the
// company's bills.
//
// The error line shows any command's error text as received; the message
// line the last generated number. Generating clears both first
// (useComplianceDocuments holds the list, both lines and the actions).
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { EwayBillRecord, TransportDetailsInput } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatDateTime } from '../../shell/format';
import { ErrorLine, Field } from '../../shell/forms';
import { LoadMore } from '../../shell/LoadMore';
import { MasterPicker } from '../vouchers/kit/MasterPicker';
import { useComplianceDocuments } from './useComplianceDocuments';
import { useEligibleVouchers, voucherOption, type EligibleKind } from './useEligibleVouchers';
import './compliance.css';

export const EWAYBILL_NOTE =
  'Offline foundation only — no live government API. Generated numbers are clearly marked TEST. Enable e-Way Bill for this company under Settings › GST & Compliance first.';

export const TRANSPORT_MODES = [
  { value: 'ROAD', label: 'Road' },
  { value: 'RAIL', label: 'Rail' },
  { value: 'AIR', label: 'Air' },
  { value: 'SHIP', label: 'Ship' },
] as const;

export interface TransportForm {
  dispatchFrom: string;
  shipTo: string;
  vehicleNumber: string;
  transportMode: string;
  distanceKm: string;
}

// What goes to the core: an empty field is null, and so is a distance that
// is not a number (a fraction goes as typed, and the core refuses it); the
// other transport fields are not sent.
export function transportFromForm(form: TransportForm): TransportDetailsInput {
  const orNull = (text: string) => (text === '' ? null : text);
  const distance = form.distanceKm.trim() === '' ? NaN : Number(form.distanceKm);
  return {
    dispatch_from: orNull(form.dispatchFrom),
    ship_to: orNull(form.shipTo),
    vehicle_number: orNull(form.vehicleNumber),
    transport_mode: orNull(form.transportMode),
    distance_km: Number.isFinite(distance) ? distance : null,
  };
}

// The message after a bill was generated.
export function generatedMessage(bill: EwayBillRecord): string {
  return `${bill.is_test ? 'TEST ' : ''}e-Way Bill: ${bill.eway_bill_number} (valid until ${formatDateTime(bill.valid_until)})`;
}

const KINDS: readonly EligibleKind[] = ['SALES', 'PURCHASE'];

export function EwayBill({ voucherId = '' }: { voucherId?: string }) {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const vouchers = useEligibleVouchers(companyId, KINDS, voucherId);
  const [form, setForm] = useState<TransportForm>({ dispatchFrom: '', shipTo: '', vehicleNumber: '', transportMode: 'ROAD', distanceKm: '100' });
  const set = (change: Partial<TransportForm>) => setForm((f) => ({ ...f, ...change }));
  const docs = useComplianceDocuments<EwayBillRecord>(companyId, {
    list: (company, page) => commandApi.listEwayBillsPage(company, {}, page),
    generate: async (company, voucher) => generatedMessage(await commandApi.generateEwayBill(company, voucher, transportFromForm(form))),
    refresh: (company, id) => commandApi.refreshEwayBillStatus(company, id),
    cancel: (company, id, reason) => commandApi.cancelEwayBill(company, id, reason),
  }, voucherId);

  if (!companyId) {
    return (
      <div className="screen">
        <h1>Data Exchange › e-Way Bill</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  return (
    <div className="screen eway-bill">
      <h1>Data Exchange › e-Way Bill</h1>
      <p className="compliance-note">{EWAYBILL_NOTE}</p>
      <ErrorLine error={docs.error} />
      {docs.success && (
        <p className="success" role="status">
          {docs.success}
        </p>
      )}

      <form className="card form-grid" onSubmit={docs.generate}>
        <Field label="Sales / Purchase Invoice">
          <MasterPicker
            ariaLabel="Sales / Purchase Invoice"
            master={vouchers.master}
            toOption={voucherOption}
            value={docs.voucherId}
            onChange={docs.setVoucherId}
            placeholder="Type a voucher number…"
            emptyLabel="No posted sales or purchase invoices"
          />
        </Field>
        <Field label="Dispatch From">
          <input value={form.dispatchFrom} onChange={(e) => set({ dispatchFrom: e.target.value })} />
        </Field>
        <Field label="Ship To">
          <input value={form.shipTo} onChange={(e) => set({ shipTo: e.target.value })} />
        </Field>
        <Field label="Vehicle Number">
          <input value={form.vehicleNumber} onChange={(e) => set({ vehicleNumber: e.target.value })} />
        </Field>
        <Field label="Transport Mode">
          <select value={form.transportMode} onChange={(e) => set({ transportMode: e.target.value })}>
            {TRANSPORT_MODES.map((m) => (
              <option key={m.value} value={m.value}>
                {m.label}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Distance (km)">
          <input inputMode="numeric" value={form.distanceKm} onChange={(e) => set({ distanceKm: e.target.value })} />
        </Field>
        <div className="actions wide">
          <button type="submit" className="primary" disabled={docs.voucherId === ''}>
            Generate (TEST)
          </button>
        </div>
      </form>

      <div className="card">
        <table className="eway-bill-table">
          <thead>
            <tr>
              <th>Environment</th>
              <th>e-Way Bill No</th>
              <th>Valid Until</th>
              <th>Status</th>
              <th>Voucher</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {docs.documents.length === 0 ? (
              <tr>
                <td colSpan={6} className="muted">
                  No e-Way Bills generated yet.
                </td>
              </tr>
            ) : (
              docs.documents.map((bill) => (
                <tr key={bill.id}>
                  <td>
                    <span className={bill.environment === 'PRODUCTION' ? 'badge danger' : 'badge muted'}>{bill.environment}</span>
                  </td>
                  <td>
                    {bill.eway_bill_number} {bill.is_test && <span className="badge">TEST</span>}
                    {bill.source_irn !== null && <div className="small muted">via IRN {bill.source_irn}</div>}
                  </td>
                  <td>{formatDateTime(bill.valid_until)}</td>
                  <td>
                    {bill.status}
                    {bill.status === 'CANCELLED' && bill.cancel_reason !== null && <div className="small muted">Reason: {bill.cancel_reason}</div>}
                  </td>
                  <td>{vouchers.numberOf(bill.source_voucher_id)}</td>
                  <td>
                    {bill.status === 'GENERATED' && (
                      <>
                        <button type="button" onClick={() => void docs.refresh(bill)}>
                          Refresh Status
                        </button>{' '}
                        <button type="button" onClick={() => void docs.cancel(bill)}>
                          Cancel
                        </button>
                      </>
                    )}
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </table>
        <LoadMore list={docs.list} />
      </div>
    </div>
  );
}
