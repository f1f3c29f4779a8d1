// Data Exchange › e-Invoice: the company's e-Invoice records, newest first,
// a form to generate one for a posted sales invoice or credit note, and the
// refresh and cancel actions of a generated record.
//
// One error line serves the list and every action; only the start of a
// generation clears it (and the success line). The cancellation reason is
// asked with the browser's prompt and sent trimmed; a dismissed prompt or a
// blank answer does nothing.
import { useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import type { EinvoiceRecord } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { ErrorLine, Field } from '../../shell/forms';
import './compliance.css';

export const EINVOICE_NOTE =
  'Offline foundation only — no live IRP connection. Generated IRNs are clearly marked TEST and must never be treated as real. Set e-Invoice Applicability (and, if needed, the provider/environment) under Settings › GST & Compliance first — eligibility for each voucher is re-checked at generation time.';

const noRecords: EinvoiceRecord[] = [];

export function EInvoice() {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [voucherId, setVoucherId] = useState('');
  const list = useCommand(companyId ? () => commandApi.listEinvoices(companyId) : null, [companyId], { onError: setError });
  const records = list.data ?? noRecords;

  if (!companyId) {
    return (
      <div className="screen">
        <h1>Data Exchange › e-Invoice</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  const generate = async (event: FormEvent) => {
    event.preventDefault();
    if (voucherId === '') return;
    setError(null);
    setSuccess(null);
    try {
      const record = await commandApi.generateEinvoice(companyId, voucherId);
      setSuccess(`${record.is_test ? 'TEST ' : ''}IRN: ${record.irn}`);
      setVoucherId('');
      await list.reload();
    } catch (e) {
      setError(String(e));
    }
  };

  const refresh = async (record: EinvoiceRecord) => {
    try {
      await commandApi.refreshEinvoiceStatus(companyId, record.id);
      await list.reload();
    } catch (e) {
      setError(String(e));
    }
  };

  const cancel = async (record: EinvoiceRecord) => {
    const answer = window.prompt('Cancellation reason (required):');
    if (answer === null || answer.trim() === '') return;
    try {
      await commandApi.cancelEinvoice(companyId, record.id, answer.trim());
      await list.reload();
    } catch (e) {
      setError(String(e));
    }
  };

  return (
    <div className="screen compliance-screen">
      <h1>Data Exchange › e-Invoice</h1>
      <p className="compliance-note">{EINVOICE_NOTE}</p>
      <ErrorLine error={error} />
      {success && (
        <p className="success" role="status">
          {success}
        </p>
      )}

      <form className="card form-grid" onSubmit={generate}>
        <Field label="Sales / Credit Note Voucher ID">
          <input value={voucherId} onChange={(e) => setVoucherId(e.target.value)} />
        </Field>
        <div className="actions wide">
          <button type="submit" className="primary" disabled={voucherId === ''}>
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
          {records.length === 0 ? (
            <tr>
              <td colSpan={6} className="muted">
                No e-Invoices generated yet.
              </td>
            </tr>
          ) : (
            records.map((r) => (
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
                <td>{r.source_voucher_id}</td>
                <td>
                  {r.status === 'GENERATED' && (
                    <div className="row-actions">
                      <button type="button" onClick={() => void refresh(r)}>
                        Refresh Status
                      </button>
                      <button type="button" onClick={() => void cancel(r)}>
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
    </div>
  );
}
