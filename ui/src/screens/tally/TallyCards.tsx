// The cards of the Tally screen that only show a record: a file's preview,
// the running import's progress and the finished import's result.
import type { FullTallyImportPreview, FullTallyImportResult } from '../../api/records';
import { formatDate, formatDateRange } from '../../shell/format/dates';
import { formatRupees } from '../../shell/format/numbers';
import {
  postingIntegrityText,
  warningCategories,
  type TallyImportProgress,
} from './tallyExchange';

export function PreviewCard({ preview, label }: { preview: FullTallyImportPreview; label: string }) {
  const p = preview;
  return (
    <div className="card" aria-label={label}>
      <p>
        <b>Preview</b>
      </p>
      <p>
        Detected Tally export: <b>{p.export_type}</b>
      </p>
      <p>
        Detected Content: <b>{p.detected_content}</b>
      </p>
      {p.company_name && (
        <p>
          Company: <b>{p.company_name}</b>
        </p>
      )}
      <p>{`Groups ${p.groups} · Ledgers ${p.ledgers} · Units ${p.units} · Items ${p.items} · Godowns ${p.godowns}`}</p>
      <p>{`Opening Balances ${p.opening_balances} · Opening Stock ${p.opening_stock}`}</p>
      <p>{`Sales ${p.sales} · Purchase ${p.purchase} · Credit Notes ${p.credit_notes} · Debit Notes ${p.debit_notes}`}</p>
      <p>{`Receipts ${p.receipts} · Payments ${p.payments} · Contra ${p.contra} · Journal ${p.journal}`}</p>
      {p.unsupported_vouchers > 0 && <p>{`Unsupported vouchers (not imported): ${p.unsupported_vouchers}`}</p>}
      {p.cancelled_vouchers > 0 && <p>{`Cancelled vouchers (not posted): ${p.cancelled_vouchers}`}</p>}
      {(p.earliest_voucher_date || p.latest_voucher_date) && (
        <p>{`Voucher date range: ${formatDateRange(p.earliest_voucher_date, p.latest_voucher_date)}`}</p>
      )}
      {p.errors.length > 0 && (
        <div className="error">
          <p>Errors:</p>
          <ul>
            {p.errors.map((text, i) => (
              <li key={i}>{text}</li>
            ))}
          </ul>
        </div>
      )}
      {p.warnings.length > 0 && (
        <>
          <p>Warnings:</p>
          <ul>
            {p.warnings.map((text, i) => (
              <li key={i}>{text}</li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}

export function ProgressCard({ progress }: { progress: TallyImportProgress | null }) {
  const percent = Math.min(100, Math.max(0, progress?.percent ?? 0));
  return (
    <div className="card" aria-label="Importing Tally Company">
      <h3>Importing Tally Company</h3>
      <p>{progress?.stage_label ?? 'Starting…'}</p>
      <div
        className="import-progress-bar"
        role="progressbar"
        aria-valuenow={Math.round(percent)}
        aria-valuemin={0}
        aria-valuemax={100}
        style={{ height: 10, background: 'var(--border, #ddd)', borderRadius: 5, overflow: 'hidden' }}
      >
        <div
          className="import-progress-fill"
          style={{ width: `${percent}%`, height: '100%', background: 'var(--accent, #2b6cb0)' }}
        />
      </div>
      <p>{`${Math.round(percent)}%`}</p>
      <p>
        {`Processed: ${progress?.overall_processed ?? 0} / ${progress?.overall_total ?? '—'} · Remaining: ${progress?.remaining ?? '—'}` +
          ` · Recovered: ${progress?.recovered ?? 0} · Warnings: ${progress?.warnings ?? 0}`}
      </p>
      {progress?.stage === 'VOUCHERS' && (
        <p>{`Vouchers imported: ${progress.vouchers_imported ?? 0} · Vouchers failed: ${progress.vouchers_failed ?? 0}`}</p>
      )}
    </div>
  );
}

const STATUS_HEADINGS: Readonly<Record<string, string>> = {
  SUCCESS: 'Import completed successfully.',
  SUCCESS_WITH_WARNINGS: 'Import completed with warnings.',
  PARTIAL: 'Import completed with unresolved issues — some records were not imported.',
};

export interface ResultCardProps {
  result: FullTallyImportResult;
  detailsShown: boolean;
  onToggleDetails: () => void;
  onSwitch: () => void;
  onAgain: () => void;
  busy: boolean;
}

export function ResultCard({ result, detailsShown, onToggleDetails, onSwitch, onAgain, busy }: ResultCardProps) {
  const s = result.import;
  const failed = s.vouchers_failed_explicit;
  const net = result.voucher_posting_net_paise;
  const diff = result.source_opening_balance_diff_paise;
  return (
    <div className="card" aria-label="Import result">
      <h3 className={result.status === 'PARTIAL' ? 'error' : undefined}>{STATUS_HEADINGS[result.status] ?? result.status}</h3>
      {failed > 0 && (
        <p className="error">
          {`${failed} voucher(s) failed to import — see Failed Vouchers in the details below before relying on this company's data.`}
        </p>
      )}
      <p>
        Company: <b>{result.company_name}</b>
        {` · Financial Year ${formatDate(result.fy_start_date)} to ${formatDate(result.fy_end_date)}`}
      </p>
      <p>{`Groups ${s.groups_created} · Ledgers ${s.ledgers_created} · Units ${s.units_created} · Items ${s.items_created} · Godowns ${s.godowns_created}`}</p>
      <p>
        Vouchers imported: <b>{s.vouchers_created}</b>
        {` · Already imported (unchanged, re-run is safe): ${s.vouchers_already_imported}` +
          ` · Cancelled (preserved, not posted): ${s.vouchers_cancelled_preserved}` +
          ` · Unsupported type (preserved, not posted): ${s.vouchers_unsupported_preserved} · Failed: `}
        <b className={failed > 0 ? 'error' : undefined}>{failed}</b>
      </p>
      {s.vouchers_missing_bill_allocations > 0 && (
        <p>
          {`Bill-wise allocation not imported for ${s.vouchers_missing_bill_allocations} voucher(s) — the accounting amount imported correctly; only the specific bill-to-bill matching was not reconstructed.`}
        </p>
      )}
      {s.vouchers_missing_bank_allocations > 0 && (
        <p>
          {`Bank instrument detail (cheque/UTR number) not imported for ${s.vouchers_missing_bank_allocations} voucher(s) — the accounting amount imported correctly; only the specific bank-instrument reference was not reconstructed.`}
        </p>
      )}
      <p>
        {'Voucher posting integrity: '}
        <b className={net === 0 ? undefined : 'error'}>{postingIntegrityText(net)}</b>
        {' — every voucher this import actually posted balances to zero.'}
      </p>
      <p>
        {'Source opening balance difference: '}
        <b>{formatRupees(diff)}</b>
        {diff !== 0 && ' — inherited from the source Tally data as entered; not corrected or hidden by this import.'}
      </p>
      {result.integrity_issues.length > 0 && (
        <ul>
          {result.integrity_issues.map((text, i) => (
            <li key={i}>{text}</li>
          ))}
        </ul>
      )}
      {s.warnings.length > 0 && (
        <>
          <p>{`Warnings (${s.warnings.length}):`}</p>
          <ul aria-label="Warning categories">
            {warningCategories(s.warnings).map(({ label, count }) => (
              <li key={label}>{`${label}: ${count}`}</li>
            ))}
          </ul>
          <button type="button" className="link-button" aria-expanded={detailsShown} onClick={onToggleDetails}>
            {detailsShown ? 'Hide Details' : 'View Details'}
          </button>
          {detailsShown && (
            <ul aria-label="Warnings">
              {s.warnings.map((text, i) => (
                <li key={i}>{text}</li>
              ))}
            </ul>
          )}
        </>
      )}
      <div className="actions">
        <button type="button" className="primary" disabled={busy} onClick={onSwitch}>
          Switch to Imported Company
        </button>
        <button type="button" disabled={busy} onClick={onAgain}>
          Import Another File
        </button>
      </div>
    </div>
  );
}
