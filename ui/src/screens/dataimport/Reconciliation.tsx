// The manual bank reconciliation: a cash or bank ledger's entries of a period,
// each marked reconciled on the date the bank shows it, or unmarked again.
// The date typed beside an entry stays while the screen is open.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { Ledger } from '../../api/records';
import { useCommand } from '../../api/useCommand';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { clampDateToYear, currentFinancialYear, defaultDateInYear, formatDate, formatRupees, todayIso } from '../../shell/format';
import { DateInput, ErrorLine, Field } from '../../shell/forms';
import { localSource } from '../vouchers/dataSource';
import { ledgerOption, MasterPicker } from '../vouchers/kit/MasterPicker';
import { ledgerReader, useMasterRecords } from '../vouchers/kit/masterRecords';
import { cashBankGroupNames } from '../vouchers/simpleVoucher';
import { Unavailable } from './parts';

export function Reconciliation() {
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const year = currentFinancialYear(financialYears);
  const [error, setError] = useState<string | null>(null);
  // The ledger chosen, for the company it was chosen in.
  const [chosen, setChosen] = useState({ companyId, ledgerId: '' });
  // The period typed; until then, the year's start to today within the year.
  const [typed, setTyped] = useState<{ from?: string; to?: string }>({});
  const from = typed.from ?? year?.start_date ?? '2026-04-01';
  const to = typed.to ?? clampDateToYear(todayIso(), year);
  const [runs, setRuns] = useState(0);
  const [entryDates, setEntryDates] = useState<Readonly<Record<string, string>>>({});

  // The ledgers of any status directly under the cash and bank groups: only
  // they hold the entries a bank statement shows.
  const ledgers = useMasterRecords<Ledger>(
    companyId ? ledgerReader(companyId, localSource, cashBankGroupNames, undefined, null) : null,
    [companyId],
    setError,
  );
  const selected = chosen.companyId === companyId ? chosen.ledgerId : '';
  const entries = useCommand(
    companyId && selected && from && to ? () => commandApi.listReconciliation(companyId, selected, from, to) : null,
    [companyId, selected, from, to, runs],
    { onError: setError },
  );

  if (!activeCompany || !companyId) return <Unavailable heading="Reconciliation" />;

  const mark = async (entryId: string, status: 'RECONCILED' | 'UNRECONCILED', bankDate: string | null) => {
    setError(null);
    if (status === 'RECONCILED' && !bankDate) {
      setError('Select a reconciliation date.');
      return;
    }
    try {
      await commandApi.setReconciliation(companyId, entryId, status, bankDate);
      await entries.reload();
    } catch (e) {
      setError(String(e));
    }
  };

  const rows = entries.data ?? [];
  const defaultEntryDate = defaultDateInYear(year);

  return (
    <div className="screen">
      <h1>Banking › Reconciliation</h1>
      <ErrorLine error={error} />
      <div className="card form-grid">
        <Field label="Ledger">
          <MasterPicker
            master={ledgers}
            toOption={ledgerOption}
            value={selected}
            onChange={(ledgerId) => setChosen({ companyId, ledgerId })}
            ariaLabel="Ledger"
            placeholder="Select Cash/Bank ledger"
          />
        </Field>
        <Field label="From">
          <DateInput value={from} year={year} onChange={(date) => setTyped((t) => ({ ...t, from: date }))} />
        </Field>
        <Field label="To">
          <DateInput value={to} year={year} onChange={(date) => setTyped((t) => ({ ...t, to: date }))} />
        </Field>
        <div className="form-actions wide">
          <button type="button" onClick={() => setRuns((n) => n + 1)}>
            Run
          </button>
        </div>
      </div>

      <div className="card">
        {entries.loading ? (
          <p className="muted">Loading...</p>
        ) : rows.length === 0 ? (
          <p className="muted">{selected ? 'No entries in this range.' : 'Select a ledger to begin.'}</p>
        ) : (
          <table className="data-table" aria-label="Entries">
            <thead>
              <tr>
                {['Book Date', 'Voucher', 'Reference', 'Amount', 'Reconciliation Date', 'Status', 'Actions'].map((h) => (
                  <th key={h}>{h}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows.map((r) => {
                const date = entryDates[r.entry_id] ?? defaultEntryDate;
                return (
                  <tr key={r.entry_id}>
                    <td>{formatDate(r.voucher_date)}</td>
                    <td>{r.voucher_number}</td>
                    <td>{r.reference_number ?? '-'}</td>
                    <td>{formatRupees(r.debit_paise !== 0 ? r.debit_paise : r.credit_paise)}</td>
                    <td>{r.bank_date ? formatDate(r.bank_date) : '-'}</td>
                    <td>
                      <span className={r.reconciliation_status === 'RECONCILED' ? 'badge' : 'badge muted'}>{r.reconciliation_status}</span>
                    </td>
                    <td className="actions-cell">
                      {r.reconciliation_status === 'RECONCILED' ? (
                        <button type="button" onClick={() => void mark(r.entry_id, 'UNRECONCILED', null)}>
                          Unmark
                        </button>
                      ) : (
                        <>
                          <DateInput
                            aria-label={`Reconciliation date of ${r.voucher_number}`}
                            value={date}
                            year={year}
                            onChange={(d) => setEntryDates((all) => ({ ...all, [r.entry_id]: d }))}
                          />
                          <button type="button" onClick={() => void mark(r.entry_id, 'RECONCILED', date)}>
                            Mark Reconciled
                          </button>
                        </>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
      </div>
    </div>
  );
}
