// A goods or service document (invoice, note, quotation, order) as the HTML
// page that is both the print centre's preview and what gets printed. The
// markup is the same for every template; the template only adds a class that
// print.css styles. Every block appears only when it has something to say.
import { amountInWords } from './amountInWords';
import { documentFields, documentLabelsFor, showsShipTo, type DocumentFieldSet, type FieldEntry } from './labels';
import { defaultInvoicePresentation, type InvoicePresentation } from './preferences';
import { present, type PrintableDocument, type PrintableTaxRow } from './printableDocument';
import {
  BrandLine, FooterBand, ItemLine, LogoBox, PrintPage, SellerSignature, UserText, Watermark,
} from './PrintParts';
import { formatDate, formatPercentBp, formatQuantity, formatRupees } from '../shell/format';
import './print.css';

export interface HiddenSections {
  bank?: boolean;
  terms?: boolean;
  narration?: boolean;
}

export interface DocumentPrintViewProps {
  doc: PrintableDocument;
  template: string;
  hidden?: HiddenSections;
  presentation?: InvoicePresentation;
}

function Fields({ entries }: { entries: FieldEntry[] }) {
  return (
    <div className="print-fields">
      {entries.map((entry) => (
        <div key={entry.label} className="print-field">
          <span className="print-field-label">{entry.label}</span>
          <span className="print-field-value">{entry.value}</span>
        </div>
      ))}
    </div>
  );
}

function Heading({ children }: { children: string }) {
  return <div className="print-section-heading">{children}</div>;
}

function Header({ doc, presentation }: { doc: PrintableDocument; presentation: InvoicePresentation }) {
  const { company } = doc;
  const labels = documentLabelsFor(doc.document_type);
  return (
    <header className="print-header">
      <LogoBox company={company} presentation={presentation} />
      <div className="print-company">
        <div className="print-company-name">{company.name.toUpperCase()}</div>
        {present(company.address) && <UserText className="print-company-address" text={company.address} />}
        <ItemLine items={[['GSTIN:', company.gstin], ['PAN:', company.pan], ['State:', company.state]]} />
        <ItemLine items={[['Phone:', company.phone], ['Email:', company.email]]} />
      </div>
      <div className="print-title-block">
        <div className="print-title-label">{labels.numberLabel}</div>
        <div className="print-title-value">{doc.document_number}</div>
        <div className="print-title-label">{labels.dateLabel}</div>
        <div className="print-title-value">{formatDate(doc.document_date)}</div>
      </div>
    </header>
  );
}

function Addresses({ doc, presentation }: { doc: PrintableDocument; presentation: InvoicePresentation }) {
  const { party } = doc;
  const labels = documentLabelsFor(doc.document_type);
  const shipElsewhere = party && present(party.shipping_address) && party.shipping_address !== party.address;
  return (
    <section className="print-addresses">
      {party && presentation.showBillTo && (
        <div className="print-bill-to">
          <Heading>{labels.partySectionLabel}</Heading>
          <div className="print-party-name">{party.name}</div>
          {present(party.address) && <UserText text={party.address} />}
          <ItemLine items={[['GSTIN:', party.gstin], ['State:', party.state], ['Code:', party.state_code]]} />
          <ItemLine items={[['Phone:', party.phone], ['Email:', party.email]]} />
        </div>
      )}
      {party && presentation.showShipTo && showsShipTo(doc.document_type) && (
        <div className="print-ship-to">
          <Heading>Shipping Details / Ship To</Heading>
          {shipElsewhere ? (
            <>
              <div className="print-party-name">{party.name}</div>
              <UserText text={party.shipping_address as string} />
            </>
          ) : (
            <div>Same as Bill To</div>
          )}
        </div>
      )}
    </section>
  );
}

// The tax columns of a GST document: CGST and SGST within the state, IGST
// across; none when no line is taxed.
export function taxColumns(doc: PrintableDocument): ('cgst_paise' | 'sgst_paise' | 'igst_paise')[] {
  if (!doc.lines.some((line) => line.gst_rate_basis_points > 0)) return [];
  return doc.interstate ? ['igst_paise'] : ['cgst_paise', 'sgst_paise'];
}

const taxHeading = { cgst_paise: 'CGST', sgst_paise: 'SGST', igst_paise: 'IGST' } as const;

function ItemTable({ doc, fields }: { doc: PrintableDocument; fields: DocumentFieldSet }) {
  const taxes = taxColumns(doc);
  const gst = taxes.length > 0;
  const columns = 8 + (gst ? 1 + taxes.length : 0);
  return (
    <div className="print-items">
      <table className={gst ? 'print-item-table print-item-table-taxed' : 'print-item-table'}>
        <thead>
          <tr>
            <th className="print-col-sr">Sr.</th>
            <th className="print-col-description">Goods / Service Description</th>
            <th className="print-col-hsn">HSN/SAC</th>
            <th className="print-col-qty">Qty</th>
            <th className="print-col-unit">Unit</th>
            <th className="print-money">Rate</th>
            <th className="print-money">Discount</th>
            <th className="print-money print-col-last">Taxable Value</th>
            {gst && <th className="print-col-gst">GST %</th>}
            {taxes.map((tax) => <th key={tax} className="print-money print-col-tax">{taxHeading[tax]}</th>)}
          </tr>
        </thead>
        <tbody>
          {doc.lines.length === 0 ? (
            <tr>
              <td className="print-empty-row" colSpan={columns}>No line items</td>
            </tr>
          ) : (
            doc.lines.map((line, i) => (
              <tr key={i}>
                <td>{i + 1}</td>
                <td><UserText text={line.description} /></td>
                <td>{present(line.hsn_sac) ? line.hsn_sac : '-'}</td>
                <td className="print-num">{formatQuantity(line.quantity_scaled)}</td>
                <td>{line.unit_code}</td>
                <td className="print-money">{formatRupees(line.rate_paise)}</td>
                <td className="print-money">{line.discount_paise === 0 ? '-' : formatRupees(line.discount_paise)}</td>
                <td className="print-money">{formatRupees(line.taxable_paise)}</td>
                {gst && <td className="print-num">{line.gst_rate_basis_points === 0 ? '-' : formatPercentBp(line.gst_rate_basis_points)}</td>}
                {taxes.map((tax) => <td key={tax} className="print-money">{formatRupees(line[tax])}</td>)}
              </tr>
            ))
          )}
        </tbody>
        <tfoot>
          <tr>
            <td colSpan={3}>Item Total</td>
            <td className="print-num">{fields.totalQuantityText}</td>
            <td colSpan={3}>Taxable Total</td>
            <td className="print-money">{formatRupees(doc.lines_total.taxable_paise)}</td>
            {gst && <td />}
            {taxes.map((tax) => <td key={tax} className="print-money">{formatRupees(doc.lines_total[tax])}</td>)}
          </tr>
        </tfoot>
      </table>
      {fields.isShort && <div className="print-items-filler" aria-hidden="true" />}
    </div>
  );
}

function Summary({ doc, narrationHidden }: { doc: PrintableDocument; narrationHidden: boolean }) {
  const labels = documentLabelsFor(doc.document_type);
  return (
    <section className="print-summary">
      <div className="print-summary-words">
        <div className="print-words-label">{labels.totalWordsLabel}</div>
        <div className="print-words">{amountInWords(doc.totals.grand_total_paise)}</div>
        {!narrationHidden && present(doc.narration) && (
          <div className="print-narration">
            <b>Narration:</b>
            <UserText text={doc.narration} />
          </div>
        )}
      </div>
      <div className="print-summary-totals">
        <Heading>Tax &amp; Invoice Summary</Heading>
        <table className="print-totals-table">
          <tbody>
            {doc.summary_rows.map((row) => (
              <tr key={row.label} className={row.grand ? 'print-grand-total' : undefined}>
                <td>{row.label}</td>
                <td className="print-money">{formatRupees(row.amount_paise)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}

// The GST summary a tax invoice closes with: the lines by HSN/SAC and rate,
// each tax, and their total.
function TaxSummary({ doc }: { doc: PrintableDocument }) {
  const taxes = taxColumns(doc);
  if (taxes.length === 0) return null;
  const total = (row: PrintableTaxRow) => row.cgst_paise + row.sgst_paise + row.igst_paise;
  return (
    <section className="print-tax-summary">
      <Heading>Tax Summary by HSN/SAC</Heading>
      <table className="print-item-table">
        <thead>
          <tr>
            <th>HSN/SAC</th>
            <th className="print-num">GST %</th>
            <th className="print-money">Taxable Value</th>
            {taxes.map((tax) => <th key={tax} className="print-money">{taxHeading[tax]}</th>)}
            <th className="print-money">Total Tax</th>
          </tr>
        </thead>
        <tbody>
          {doc.tax_summary.map((row) => (
            <tr key={`${row.hsn_sac ?? ''}|${row.gst_rate_basis_points}`}>
              <td>{present(row.hsn_sac) ? row.hsn_sac : '-'}</td>
              <td className="print-num">{formatPercentBp(row.gst_rate_basis_points)}</td>
              <td className="print-money">{formatRupees(row.taxable_paise)}</td>
              {taxes.map((tax) => <td key={tax} className="print-money">{formatRupees(row[tax])}</td>)}
              <td className="print-money">{formatRupees(total(row))}</td>
            </tr>
          ))}
        </tbody>
        <tfoot>
          <tr>
            <td colSpan={2}>Total</td>
            <td className="print-money">{formatRupees(doc.tax_summary_total.taxable_paise)}</td>
            {taxes.map((tax) => <td key={tax} className="print-money">{formatRupees(doc.tax_summary_total[tax])}</td>)}
            <td className="print-money">{formatRupees(total(doc.tax_summary_total))}</td>
          </tr>
        </tfoot>
      </table>
    </section>
  );
}

const BUYER_LINES = [
  'Received By: __________________',
  'Name: ________________________',
  'Date: _________________________',
  'Signature: _____________________',
];

function Settlement(
  { doc, fields, presentation, hidden }: { doc: PrintableDocument; fields: DocumentFieldSet; presentation: InvoicePresentation; hidden: HiddenSections },
) {
  const { settings } = doc;
  const bank = !hidden.bank && presentation.showBankDetails && settings.show_bank_details &&
    (present(settings.bank_name) || present(settings.bank_account_number));
  const terms = !hidden.terms && presentation.showTerms && fields.terms !== '';
  const declaration = presentation.showDeclaration && presentation.declaration !== '';
  return (
    <section className="print-settlement">
      <div className="print-settlement-left">
        {bank && (
          <div className="print-bank">
            <Heading>Bank Details</Heading>
            <ItemLine items={[['Bank:', settings.bank_name]]} />
            <ItemLine items={[['Account Number:', settings.bank_account_number]]} />
            <ItemLine items={[['Branch:', settings.bank_branch]]} />
            <ItemLine items={[['IFSC:', settings.bank_ifsc]]} />
          </div>
        )}
        {terms && (
          <div className="print-terms">
            <Heading>Terms &amp; Conditions</Heading>
            <UserText text={fields.terms} />
          </div>
        )}
        {declaration && (
          <div className="print-declaration">
            <Heading>Declaration</Heading>
            <UserText text={presentation.declaration} />
          </div>
        )}
        {fields.jurisdiction !== '' && <UserText className="print-jurisdiction" text={fields.jurisdiction} />}
      </div>
      <div className="print-signatures">
        {presentation.showBuyerSignature && (
          <div className="print-buyer-signature">
            <Heading>Customer / Buyer Signature</Heading>
            {BUYER_LINES.map((line) => <div key={line}>{line}</div>)}
          </div>
        )}
        <SellerSignature company={doc.company} presentation={presentation} />
      </div>
    </section>
  );
}

export function DocumentPrintView({ doc, template, hidden = {}, presentation = defaultInvoicePresentation }: DocumentPrintViewProps) {
  const fields = documentFields(doc, presentation);
  const labels = documentLabelsFor(doc.document_type);
  return (
    <PrintPage template={template} short={fields.isShort}>
      <Watermark status={doc.status} />
      <div className="print-copy-strip">
        <span>Page 1</span>
        <h1 className="print-doc-title">{doc.document_title}</h1>
        <span>Original for Recipient</span>
      </div>
      <Header doc={doc} presentation={presentation} />
      <section className="print-info">
        <div className="print-info-panel">
          <Heading>{labels.detailsSectionLabel}</Heading>
          <Fields entries={fields.documentDetails} />
        </div>
        <div className="print-info-panel print-order-panel">
          <Heading>Order &amp; Shipping Information</Heading>
          {fields.orderDetails.length > 0 ? (
            <Fields entries={fields.orderDetails} />
          ) : (
            <div className="print-none">No additional order or shipping reference</div>
          )}
        </div>
      </section>
      <Addresses doc={doc} presentation={presentation} />
      <ItemTable doc={doc} fields={fields} />
      <div className="print-closing">
        <Summary doc={doc} narrationHidden={hidden.narration === true} />
        <TaxSummary doc={doc} />
        <Settlement doc={doc} fields={fields} presentation={presentation} hidden={hidden} />
        <FooterBand text={fields.footer} shown={presentation.showFooter} />
      </div>
      <BrandLine />
    </PrintPage>
  );
}
