// E-Commerce › Amazon MTR Import: a Merchant Tax Report read as text, stored
// as an import session and previewed as the vouchers it would post, then
// posted into the current company and year; with the history of imports.
//
// What the screen holds (the import result, the preview, the commit result)
// lives only as long as the screen, and choosing another file clears it, so
// a refused file never leaves the previous file's preview on show. Errors of
// every call go to one line and leave the buttons usable.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { FinancialYear, MtrCommitResult, MtrFileImportResult, MtrImportPreview } from '../../api/records';
import { useAction } from '../../shared/useAction';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatDate, formatRupees } from '../../shell/format';

// The history rows, as the history command answers them.
interface MtrImportHistoryRow {
  session_id: string;
  file_label: string;
  imported_at: string;
  record_count: number;
  skipped_cancel_count: number;
  skipped_unknown_type_count: number;
  posted_count: number;
  failed_count: number;
  unmapped_count: number;
}

// The year posted into: the current one, else the first listed.
export function postingYear(years: readonly FinancialYear[]): FinancialYear | undefined {
  return years.find((y) => y.is_current) ?? years[0];
}

// "2024-25" for a year from 2024-04-01 to 2025-03-31.
export function yearLabel(year: FinancialYear): string {
  return `${year.start_date.slice(0, 4)}-${year.end_date.slice(2, 4)}`;
}

export function MtrImport() {
  const { activeCompany, financialYears } = useAppData();
  const year = postingYear(financialYears);
  const [fileLabel, setFileLabel] = useState('');
  const [content, setContent] = useState('');
  const [imported, setImported] = useState<MtrFileImportResult | null>(null);
  const [preview, setPreview] = useState<MtrImportPreview | null>(null);
  const [commit, setCommit] = useState<MtrCommitResult | null>(null);
  const [history, setHistory] = useState<MtrImportHistoryRow[]>([]);
  // One action at a time, with the error line cleared and the buttons held.
  const { error, busy, run } = useAction();

  if (!activeCompany || !year) {
    return (
      <div className="screen">
        <h1>E-Commerce › Amazon MTR Import</h1>
        <p className="muted">Select a company and financial year first.</p>
      </div>
    );
  }
  const companyId = activeCompany.id;

  const choose = (file: File | undefined) => {
    if (!file) return;
    setFileLabel(file.name);
    setImported(null);
    setPreview(null);
    setCommit(null);
    setContent('');
    const reader = new FileReader();
    reader.onload = () => setContent(typeof reader.result === 'string' ? reader.result : '');
    reader.onerror = () => setContent('');
    reader.readAsText(file, 'utf-8');
  };

  const loadHistory = async () => {
    setHistory((await commandApi.listMtrImportHistory(companyId)) as unknown as MtrImportHistoryRow[]);
  };

  const parseAndPreview = () =>
    run(async () => {
      const result = await commandApi.importMtrFile(companyId, fileLabel || 'mtr.csv', content);
      setImported(result);
      setPreview(await commandApi.previewMtrImport(companyId, result.session_id));
      setCommit(null);
    });

  const importIntoBooks = () =>
    run(async () => {
      if (!imported) return;
      setCommit(await commandApi.commitMtrImport(companyId, year.id, imported.session_id));
      setPreview(await commandApi.previewMtrImport(companyId, imported.session_id));
      await loadHistory();
    });

  const problems = commit?.outcomes.filter((o) => o.status === 'FAILED' || o.status === 'UNMAPPED_ITEMS') ?? [];

  return (
    <div className="screen">
      <h1>E-Commerce › Amazon MTR Import</h1>
      <p className="muted small">
        Upload an Amazon Merchant Tax Report (MTR) CSV — B2B or B2C export, Shipment/Refund rows. Rows from the same
        invoice/order are grouped into one voucher (never one voucher per row). Preview never writes to your books;
        Import posts Sales/Credit Note vouchers into the current company only, using each mapped item's own GST rate
        (Amazon's stated tax is shown for comparison, not blindly trusted). SKUs must be mapped to an Item first under
        E-Commerce › File Import &amp; Product Mapping (source: AMAZON_MTR) — an unmapped group is skipped, not forced.
      </p>
      <div className="card">
        {/* Emptied once read, so that choosing the same file again is a new choice. */}
        <input
          type="file"
          accept=".csv,text/csv"
          aria-label="MTR file"
          onChange={(e) => {
            choose(e.target.files?.[0]);
            e.target.value = '';
          }}
        />
        <span className="muted small"> {fileLabel}</span>
        <div className="actions">
          <button type="button" disabled={content === '' || busy} onClick={() => void parseAndPreview()}>
            Parse &amp; Preview
          </button>
          <button type="button" className="btn-primary" disabled={!imported || busy} onClick={() => void importIntoBooks()}>
            {`Import into ${activeCompany.name} (${yearLabel(year)})`}
          </button>
          <button type="button" disabled={busy} onClick={() => void run(loadHistory)}>
            Refresh History
          </button>
        </div>
      </div>
      {error !== null && <p className="error">{error}</p>}

      {imported && (
        <section className="card">
          <h2>Parsed File</h2>
          <p>
            <span className="badge">{`${imported.record_count} line(s)`}</span> {`detected as ${imported.detected_kind}`}
            {imported.skipped_cancel > 0 && (
              <span className="muted small">{` — ${imported.skipped_cancel} Cancel row(s) skipped`}</span>
            )}
            {imported.skipped_unknown_type > 0 && (
              <span className="error small">
                {` — ${imported.skipped_unknown_type} row(s) with unrecognized Transaction Type skipped`}
              </span>
            )}
          </p>
        </section>
      )}

      {preview && (
        <section className="card">
          <h2>{`Voucher Preview (${preview.group_count} voucher(s) from this file)`}</h2>
          <p>
            <span className="badge">{`${preview.fully_mapped_count} fully mapped`}</span>
            {preview.partially_mapped_count > 0 && (
              <span className="error small">{` ${preview.partially_mapped_count} partially mapped`}</span>
            )}
            {preview.unmapped_count > 0 && <span className="error small">{` ${preview.unmapped_count} unmapped`}</span>}
            {preview.already_posted_count > 0 && (
              <span className="muted small">{` ${preview.already_posted_count} already posted`}</span>
            )}
          </p>
          <table className="data-table">
            <thead>
              <tr>
                <th>Voucher #</th>
                <th>Date</th>
                <th>Type</th>
                <th>Party</th>
                <th>State</th>
                <th>Lines</th>
                <th>Taxable (source)</th>
                <th>Tax (source)</th>
                <th>Status</th>
              </tr>
            </thead>
            <tbody>
              {preview.groups.length === 0 ? (
                <tr>
                  <td colSpan={9} className="muted">
                    No Shipment/Refund rows found in this file.
                  </td>
                </tr>
              ) : (
                preview.groups.map((g) => (
                  <tr key={g.group_key}>
                    <td>{g.voucher_number}</td>
                    <td>{formatDate(g.voucher_date)}</td>
                    <td>{g.voucher_kind === 'CREDIT_NOTE' ? 'Credit Note' : 'Sales'}</td>
                    <td>
                      {g.party_name}
                      {g.is_b2b && <span className="badge"> B2B</span>}
                    </td>
                    <td>
                      {g.state} <span className="muted small">{`(${g.gst_nature})`}</span>
                    </td>
                    <td>{g.line_count}</td>
                    <td>{formatRupees(g.source_taxable_paise)}</td>
                    <td>{formatRupees(g.source_cgst_paise + g.source_sgst_paise + g.source_igst_paise)}</td>
                    <td>
                      {g.already_posted ? (
                        <span className="badge">Already Posted</span>
                      ) : (
                        <span className={g.mapping_status === 'MAPPED' ? 'badge' : 'badge badge-muted'}>
                          {g.mapping_status}
                        </span>
                      )}
                      {g.unmapped_skus.length > 0 && (
                        <span className="muted small">{` Unmapped: ${g.unmapped_skus.join(', ')}`}</span>
                      )}
                    </td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
        </section>
      )}

      {commit && (
        <section className="card">
          <h2>Import Result</h2>
          <p>
            <span className="badge">{`${commit.posted_count} posted`}</span>
            {commit.already_posted_count > 0 && (
              <span className="muted small">{` ${commit.already_posted_count} already posted (skipped)`}</span>
            )}
            {commit.unmapped_items_count > 0 && (
              <span className="error small">{` ${commit.unmapped_items_count} unmapped`}</span>
            )}
            {commit.failed_count > 0 && <span className="error small">{` ${commit.failed_count} failed`}</span>}
          </p>
          {commit.warnings.map((w, i) => (
            <p key={i} className="warning">
              {w}
            </p>
          ))}
          {problems.length > 0 && (
            <table className="data-table">
              <thead>
                <tr>
                  <th>Voucher #</th>
                  <th>Status</th>
                  <th>Reason</th>
                </tr>
              </thead>
              <tbody>
                {problems.map((o) => (
                  <tr key={o.group_key}>
                    <td>{o.voucher_number}</td>
                    <td>{o.status}</td>
                    <td>{o.error}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </section>
      )}

      <h2>Import History</h2>
      <table className="data-table">
        <thead>
          <tr>
            <th>File</th>
            <th>Imported</th>
            <th>Lines</th>
            <th>Posted</th>
            <th>Unmapped</th>
            <th>Failed</th>
            <th>Skipped (Cancel / Unrecognized)</th>
          </tr>
        </thead>
        <tbody>
          {history.length === 0 ? (
            <tr>
              <td colSpan={7} className="muted">
                No MTR files imported yet.
              </td>
            </tr>
          ) : (
            history.map((h) => (
              <tr key={h.session_id}>
                <td>{h.file_label}</td>
                <td>{formatDate(h.imported_at.slice(0, 10))}</td>
                <td>{h.record_count}</td>
                <td>{h.posted_count}</td>
                <td>{h.unmapped_count}</td>
                <td>{h.failed_count}</td>
                <td>{`${h.skipped_cancel_count} / ${h.skipped_unknown_type_count}`}</td>
              </tr>
            ))
          )}
        </tbody>
      </table>
    </div>
  );
}
