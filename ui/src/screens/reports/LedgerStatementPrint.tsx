// The party ledger statement as the web view prints it: hidden on screen
// inside the report print host, alone on paper on the named A4 page of its
// orientation.
import { brandFooterText } from '../../print/labels';
import { ReportCompanyHeader } from '../../print/report/ReportPrintHost';
import { formatDate, formatDrCr, formatRupees } from '../../shell/format';
import { NO_TRANSACTIONS_TEXT, partyItemLines, STATEMENT_NOTICE, type LedgerStatementModel } from './ledgerStatement';
import './ledger-statement.css';

const dash = (paise: number) => (paise === 0 ? '-' : formatRupees(paise));

export function LedgerStatementPrint({ model, orientation }: { model: LedgerStatementModel; orientation: 'portrait' | 'landscape' }) {
  const [taxItems, contactItems] = partyItemLines(model.party);
  return (
    <div className="report-print-host">
      <article id="print-document" className={`ledger-statement-document ledger-statement-${orientation} report-print-${orientation}`}>
        <ReportCompanyHeader company={model.company} />
        <h1 className="ledger-statement-heading">Party Ledger Statement</h1>
        <section className="ledger-statement-party">
          <div className="ledger-statement-party-first">
            <strong>{model.party.name}</strong>
            <span>{model.party.accountTypeLabel}</span>
          </div>
          {model.party.address && <div className="ledger-statement-items">{model.party.address}</div>}
          {taxItems.length > 0 && <div className="ledger-statement-items">{taxItems.map((t) => <span key={t}>{t}</span>)}</div>}
          {contactItems.length > 0 && <div className="ledger-statement-items">{contactItems.map((t) => <span key={t}>{t}</span>)}</div>}
        </section>
        <section className="ledger-statement-band">
          <div><b>Statement Period</b><span>{model.periodLabel}</span></div>
          <div><b>Financial Year</b><span>{model.financialYearLabel ?? '-'}</span></div>
          <div><b>Opening Balance</b><span>{formatDrCr(model.openingBalancePaise)}</span></div>
          <div><b>Generated On</b><span>{model.generatedAt}</span></div>
        </section>
        <table className="ledger-statement-table">
          <thead>
            <tr>
              <th>Date</th><th>Particulars</th><th>Voucher No.</th><th className="num">Debit</th><th className="num">Credit</th><th className="num">Balance</th>
            </tr>
          </thead>
          <tbody>
            {model.lines.length === 0 ? (
              <tr><td colSpan={6} className="ledger-statement-empty">{NO_TRANSACTIONS_TEXT}</td></tr>
            ) : (
              model.lines.map((line, i) => (
                <tr key={i}>
                  <td>{formatDate(line.date)}</td>
                  <td>{line.particulars}</td>
                  <td>{line.voucherNumber}</td>
                  <td className="num">{dash(line.debitPaise)}</td>
                  <td className="num">{dash(line.creditPaise)}</td>
                  <td className="num">{formatDrCr(line.runningBalancePaise)}</td>
                </tr>
              ))
            )}
          </tbody>
        </table>
        <div className="ledger-statement-totals-wrap">
          <table className="ledger-statement-totals">
            <tbody>
              <tr><td>Opening Balance</td><td className="num">{formatDrCr(model.openingBalancePaise)}</td></tr>
              <tr><td>Total Debit</td><td className="num">{formatRupees(model.totalDebitPaise)}</td></tr>
              <tr><td>Total Credit</td><td className="num">{formatRupees(model.totalCreditPaise)}</td></tr>
              <tr className="ledger-statement-closing"><td>Closing Balance</td><td className="num">{formatDrCr(model.closingBalancePaise)}</td></tr>
            </tbody>
          </table>
          <div className="ledger-statement-count">Transactions: {model.transactionCount}</div>
        </div>
        <div className="ledger-statement-signoff">
          <div className="ledger-statement-signature">
            <div>For <b>{model.company.name}</b></div>
            <div className="ledger-statement-signatory">Authorized Signatory</div>
          </div>
          <div className="ledger-statement-notice">{STATEMENT_NOTICE}</div>
        </div>
        <footer className="ledger-statement-footer">
          <span>{brandFooterText}</span>
          <span>Page</span>
        </footer>
      </article>
    </div>
  );
}
