// An accounting voucher (payment, receipt, contra, journal) as its HTML print:
// the ledger entries with their totals and the seller's sign-off. No party,
// bank, terms or buyer blocks: a voucher is an internal record.
import { amountInWords } from './amountInWords';
import { documentFooter } from './labels';
import { defaultInvoicePresentation, type InvoicePresentation } from './preferences';
import { present, type PrintableDocument } from './printableDocument';
import { BrandLine, FooterBand, ItemLine, LogoBox, PrintPage, SellerSignature, UserText, Watermark } from './PrintParts';
import { formatDate, formatRupees } from '../shell/format';
import './print.css';

export interface VoucherPrintViewProps {
  doc: PrintableDocument;
  template: string;
  presentation?: InvoicePresentation;
}

// Up to this many entries a voucher fills one page.
export const SHORT_VOUCHER_ENTRIES = 12;

// The kinds of document that print as vouchers rather than as documents.
export const voucherDocumentTypes: readonly string[] = ['PAYMENT', 'RECEIPT', 'CONTRA', 'JOURNAL'];

export function printsAsVoucher(documentType: string): boolean {
  return voucherDocumentTypes.includes(documentType);
}

function amountOrDash(paise: number): string {
  return paise === 0 ? '-' : formatRupees(paise);
}

export function VoucherPrintView({ doc, template, presentation = defaultInvoicePresentation }: VoucherPrintViewProps) {
  const { company, entries } = doc;
  const totalDebit = entries.reduce((sum, e) => sum + e.debit_paise, 0);
  const totalCredit = entries.reduce((sum, e) => sum + e.credit_paise, 0);
  const costCentres = entries.some((e) => present(e.cost_centre_name));
  const journal = doc.voucher_type === 'JOURNAL';
  const columns = costCentres ? 5 : 4;
  return (
    <PrintPage template={template} short={entries.length <= SHORT_VOUCHER_ENTRIES}>
      <Watermark status={doc.status} />
      <div className="print-title-bar">
        <strong>{doc.document_title}</strong>
      </div>
      <header className="print-header">
        <LogoBox company={company} presentation={presentation} />
        <div className="print-company">
          <div className="print-company-name">{company.name}</div>
          {present(company.address) && <UserText className="print-company-address" text={company.address} />}
          <ItemLine items={[['GSTIN:', company.gstin], ['State:', company.state]]} />
        </div>
        <div className="print-title-block">
          <div className="print-title-label">Voucher No.</div>
          <div className="print-title-value">{doc.document_number}</div>
          <div className="print-title-label">Voucher Date</div>
          <div className="print-title-value">{formatDate(doc.document_date)}</div>
          {present(doc.reference_number) && (
            <>
              <div className="print-title-label">Reference</div>
              <div className="print-title-value">
                {doc.reference_number}
                {present(doc.reference_date) && ` (${formatDate(doc.reference_date)})`}
              </div>
            </>
          )}
        </div>
      </header>
      <div className="print-items">
        <table className="print-entry-table">
          <thead>
            <tr>
              <th className="print-col-sr">Sr.</th>
              <th>Particulars / Ledger</th>
              {costCentres && <th className="print-col-cost-centre">Cost Centre</th>}
              <th className="print-money print-col-amount">Debit</th>
              <th className="print-money print-col-amount">Credit</th>
            </tr>
          </thead>
          <tbody>
            {entries.length === 0 ? (
              <tr>
                <td className="print-empty-row" colSpan={columns}>No ledger entries</td>
              </tr>
            ) : (
              entries.map((entry, i) => (
                <tr key={i}>
                  <td>{i + 1}</td>
                  <td>{entry.ledger_name}</td>
                  {costCentres && <td>{present(entry.cost_centre_name) ? entry.cost_centre_name : '-'}</td>}
                  <td className="print-money">{amountOrDash(entry.debit_paise)}</td>
                  <td className="print-money">{amountOrDash(entry.credit_paise)}</td>
                </tr>
              ))
            )}
          </tbody>
          <tfoot>
            <tr>
              <td colSpan={columns - 2}>Total</td>
              <td className="print-money">{formatRupees(totalDebit)}</td>
              <td className="print-money">{formatRupees(totalCredit)}</td>
            </tr>
          </tfoot>
        </table>
      </div>
      <div className="print-closing">
        {journal && (
          <div className="print-journal-totals">
            <span>Total Debit: {formatRupees(totalDebit)}</span> <span>Total Credit: {formatRupees(totalCredit)}</span>
          </div>
        )}
        {present(doc.narration) && (
          <div className="print-narration">
            <b>Narration:</b>
            <UserText text={doc.narration} />
          </div>
        )}
        {!journal && (
          <div className="print-voucher-words">
            <div className="print-words-label">Amount in Words</div>
            <div className="print-words">{amountInWords(doc.totals.grand_total_paise)}</div>
          </div>
        )}
        <div className="print-voucher-signature">
          <SellerSignature company={company} presentation={presentation} />
        </div>
        <FooterBand text={documentFooter(doc, presentation)} shown={presentation.showFooter} />
      </div>
      <BrandLine />
    </PrintPage>
  );
}
