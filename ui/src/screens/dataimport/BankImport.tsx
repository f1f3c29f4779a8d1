// The bank statement import: a ledger's statement lines read from CSV, matched
// against the ledger's receipts, payments and contras, each suggestion
// confirmed or the line ignored. Matching never creates a voucher.
//
// The lines are read a page at a time ("Load more" reads the next) with the
// search and the status applied by the core; every action reads them again
// from the first page.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { BankStatementLine, BankStatementLineFilter, Ledger } from '../../api/records';
import { usePagedList } from '../../api/usePagedList';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatDate, formatRupees, type Paise } from '../../shell/format';
import { ChoiceFilter, ErrorLine, Field } from '../../shell/forms';
import { LoadMore } from '../../shell/LoadMore';
import { localSource } from '../vouchers/dataSource';
import { ledgerOption, MasterPicker } from '../vouchers/kit/MasterPicker';
import { ledgerReader, useMasterRecords } from '../vouchers/kit/masterRecords';
import { noCsv, type ChosenCsv } from './importLogic';
import { CsvFileInput, Unavailable } from './parts';

const amount = (paise: Paise) => (paise !== 0 ? formatRupees(paise) : '-');

export const LINE_STATUSES = ['UNMATCHED', 'SUGGESTED', 'AMBIGUOUS', 'CONFIRMED', 'IGNORED'] as const;

// The core's filter for the screen's controls; a blank search or "All" does not filter.
export function lineFilter(search: string, status: string): BankStatementLineFilter {
  return { search: search.trim() === '' ? null : search, status: status === '' ? null : (status as BankStatementLineFilter['status']) };
}

export function BankImport() {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [error, setError] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  // The ledger chosen, for the company it was chosen in.
  const [chosen, setChosen] = useState({ companyId, ledgerId: '' });
  const [csv, setCsv] = useState<ChosenCsv>(noCsv);
  // Any ledger of any status, read a page at a time as it is searched.
  const ledgers = useMasterRecords<Ledger>(companyId ? ledgerReader(companyId, localSource, undefined, undefined, null) : null, [companyId], setError);
  const selected = chosen.companyId === companyId ? chosen.ledgerId : '';
  const [search, setSearch] = useState('');
  const [status, setStatus] = useState('');
  const filter = lineFilter(search, status);
  const lines = usePagedList(
    companyId && selected ? (page) => commandApi.listBankStatementLinesPage(companyId, selected, filter, page) : null,
    [companyId, selected, JSON.stringify(filter)],
    { onError: setError },
  );

  if (!activeCompany || !companyId) return <Unavailable heading="Bank Statement Import" />;

  // Runs one action; its error goes to the error line, the information line stays.
  const act = async (action: () => Promise<void>) => {
    setError(null);
    try {
      await action();
    } catch (e) {
      setError(String(e));
    }
  };

  const importStatement = (text: string) =>
    act(async () => {
      const counts = await commandApi.importBankStatement(companyId, selected, text);
      setInfo(`Imported ${counts.imported} new lines (${counts.skipped_duplicates} already on file).`);
      setCsv(noCsv);
      await lines.reload();
    });

  const runMatching = () =>
    act(async () => {
      const c = await commandApi.runBankReconciliationSuggestions(companyId, selected);
      setInfo(`${c.auto_confirmed} auto-confirmed, ${c.suggested} suggested, ${c.ambiguous} ambiguous, ${c.unmatched} unmatched.`);
      await lines.reload();
    });

  const confirm = (line: BankStatementLine) =>
    act(async () => {
      if (!line.suggested_voucher_entry_id) return;
      await commandApi.confirmBankMatch(companyId, line.id, line.suggested_voucher_entry_id);
      await lines.reload();
    });

  const ignore = (line: BankStatementLine) =>
    act(async () => {
      await commandApi.ignoreBankStatementLine(companyId, line.id);
      await lines.reload();
    });

  const text = csv.text;
  const rows = lines.rows;
  const filtered = filter.search !== null || filter.status !== null;
  return (
    <div className="screen">
      <h1>Reports › Bank Statement Import</h1>
      <p className="muted">
        CSV columns: date,description,reference,debit,credit (header row required). Matching only ever auto-confirms an
        exact, unambiguous amount+date match against an existing Receipt/Payment/Contra voucher — it never creates a
        voucher.
      </p>
      <ErrorLine error={error} />
      {info && (
        <p className="muted" role="status">
          {info}
        </p>
      )}
      <div className="card form-grid">
        <Field label="Bank / Cash Ledger">
          <MasterPicker
            master={ledgers}
            toOption={ledgerOption}
            value={selected}
            onChange={(ledgerId) => setChosen({ companyId, ledgerId })}
            ariaLabel="Bank / Cash Ledger"
            placeholder="Select ledger"
          />
        </Field>
        <CsvFileInput label="Statement CSV" chosen={csv} onChosen={setCsv} onError={setError} />
        <div className="form-actions wide">
          <button type="button" className="primary" disabled={!selected || !text} onClick={() => text && void importStatement(text)}>
            Import
          </button>
          <button type="button" disabled={!selected} onClick={() => void runMatching()}>
            Run Matching
          </button>
        </div>
      </div>
      {selected && (
        <div className="card">
          <div className="filters">
            <Field label="Search">
              <input type="search" placeholder="Description or reference" value={search} onChange={(e) => setSearch(e.target.value)} />
            </Field>
            <ChoiceFilter label="Status" value={status} choices={LINE_STATUSES} onChange={setStatus} />
          </div>
          {lines.loading && !lines.answered ? (
            <p className="muted">Loading...</p>
          ) : rows.length === 0 ? (
            <p className="muted">{filtered ? 'No statement lines match the search or status.' : 'No statement lines imported yet.'}</p>
          ) : (
            <table className="data-table" aria-label="Statement lines">
              <thead>
                <tr>
                  {['Date', 'Description', 'Reference', 'Debit', 'Credit', 'Status', 'Matched/Suggested Voucher', 'Actions'].map((h) => (
                    <th key={h}>{h}</th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {rows.map((line) => (
                  <tr key={line.id}>
                    <td>{formatDate(line.txn_date)}</td>
                    <td>{line.description}</td>
                    <td>{line.reference ?? '-'}</td>
                    <td>{amount(line.debit_paise)}</td>
                    <td>{amount(line.credit_paise)}</td>
                    <td>
                      <span className={line.status === 'CONFIRMED' ? 'badge' : 'badge muted'}>{line.status}</span>
                    </td>
                    <td>{line.suggested_voucher_number ?? '-'}</td>
                    <td className="actions-cell">
                      {line.status === 'SUGGESTED' && (
                        <button type="button" onClick={() => void confirm(line)}>
                          Confirm
                        </button>
                      )}
                      {['UNMATCHED', 'SUGGESTED', 'AMBIGUOUS'].includes(line.status) && (
                        <button type="button" onClick={() => void ignore(line)}>
                          Ignore
                        </button>
                      )}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          <LoadMore list={lines} />
        </div>
      )}
    </div>
  );
}
