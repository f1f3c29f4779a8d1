// Data Exchange › e-Invoice: the company's e-Invoice records, newest first,
// a form to generate one for a posted sales invoice or credit note chosen by
// its number, and the refresh and cancel actions of a generated record
// (useComplianceDocuments holds the list, the error and success lines and
// the actions).
import { commandApi } from '../../api/commandApi.gen';
import type { EinvoiceRecord } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { ErrorLine, Field } from '../../shell/forms';
import { LoadMore } from '../../shell/LoadMore';
import { MasterPicker } from '../vouchers/kit/MasterPicker';
import { useComplianceDocuments } from './useComplianceDocuments';
import { useEligibleVouchers, voucherOption, type EligibleKind } from './useEligibleVouchers';
import './compliance.css';

export const EINVOICE_NOTE =
  'Offline foundation only — no live IRP connection. Generated IRNs are clearly marked TEST and must never be treated as real. Set e-Invoice Applicability (and, if needed, the provider/environment) under Settings › GST & Compliance first — eligibility for each voucher is re-checked at generation time.';

const KINDS: readonly EligibleKind[] = ['SALES', 'CREDIT_NOTE'];

export function EInvoice({ voucherId = '' }: { voucherId?: string }) {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const vouchers = useEligibleVouchers(companyId, KINDS, voucherId);
  const docs = useComplianceDocuments<EinvoiceRecord>(companyId, {
    list: (company, page) => commandApi.listEinvoicesPage(company, {}, page),
    generate: async (company, voucher) => {
      const record = await commandApi.generateEinvoice(company, voucher);
      return `${record.is_test ? 'TEST ' : ''}IRN: ${record.irn}`;
    },
    refresh: (company, id) => commandApi.refreshEinvoiceStatus(company, id),
    cancel: (company, id, reason) => commandApi.cancelEinvoice(company, id, reason),
  }, voucherId);

  if (!companyId) {
    return (
      <div className="screen">
        <h1>Data Exchange › e-Invoice</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  return (
    <div className="screen compliance-screen">
      <h1>Data Exchange › e-Invoice</h1>
      <p className="compliance-note">{EINVOICE_NOTE}</p>
      <ErrorLine error={docs.error} />
      {docs.success && (
        <p className="success" role="status">
          {docs.success}
        </p>
      )}

      <form className="card form-grid" onSubmit={docs.generate}>
        <Field label="Sales Invoice / Credit Note">
          <MasterPicker
            ariaLabel="Sales Invoice / Credit Note"
            master={vouchers.master}
            toOption={voucherOption}
            value={docs.voucherId}
            onChange={docs.setVoucherId}
            placeholder="Type a voucher number…"
            emptyLabel="No posted sales invoices or credit notes"
          />
        </Field>
        <div className="actions wide">
          <button type="submit" className="primary" disabled={docs.voucherId === ''}>
            Generate (TEST)
          </button>
        </div>
      </form>

      <table aria-label="e-Invoices">
        <thead>
          <tr>
            <th>Environment</th>
            <th>IRN</th>
            <th>Ack No</th>
            <th>Status</th>
            <th>Voucher</th>
            <th>Actions</th>
          </tr>
        </thead>
        <tbody>
          {docs.documents.length === 0 ? (
            <tr>
              <td colSpan={6} className="muted">
                No e-Invoices generated yet.
              </td>
            </tr>
          ) : (
            docs.documents.map((r) => (
              <tr key={r.id}>
                <td>
                  <span className={r.environment === 'PRODUCTION' ? 'badge badge-danger' : 'badge badge-muted'}>{r.environment}</span>
                </td>
                <td>
                  {r.irn}
                  {r.is_test && (
                    <>
                      {' '}
                      <span className="badge badge-muted">TEST</span>
                    </>
                  )}
                </td>
                <td>{r.ack_no}</td>
                <td>
                  <span>{r.status}</span>
                  {r.status === 'CANCELLED' && r.cancel_reason && <div className="muted small">Reason: {r.cancel_reason}</div>}
                </td>
                <td>{vouchers.numberOf(r.source_voucher_id)}</td>
                <td>
                  {r.status === 'GENERATED' && (
                    <div className="row-actions">
                      <button type="button" onClick={() => void docs.refresh(r)}>
                        Refresh Status
                      </button>
                      <button type="button" onClick={() => void docs.cancel(r)}>
                        Cancel
                      </button>
                    </div>
                  )}
                </td>
              </tr>
            ))
          )}
        </tbody>
      </table>
      <LoadMore list={docs.list} />
    </div>
  );
}
