// Quotations and sales orders: the two lists, the shared entry form, one
// viewed document of each kind, and the conversions (a quotation into an
// order or a posted invoice, an order into a posted invoice for the
// quantities typed per line). Nothing here books anything; the invoice the
// conversions post is the core's own, taxed from the document's place of
// supply.
//
// The screen puts together what it holds besides the form
// (usePresalesState), the life of the entry form (useDocumentForm) and what
// is read and written (usePresalesData); this file is the view.
import type { SalesOrderDetail } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { currentFinancialYear, defaultDateInYear, formatDate, formatQuantity, formatRupees } from '../../shell/format';
import type { ScreenEntry } from '../../shell/navigation/screenRegistry';
import { BusinessDocumentPrintActions } from '../../print/report/BusinessDocumentPrintActions';
import { companyPrintHeader, type ReportModel } from '../../print/report/reportModel';
import { printCenterEntry } from '../print/printCenterEntry';
import { ErrorLine } from '../../shell/forms';
import { FlashLine, InvoiceFormFrame, NothingToEnter } from '../vouchers/invoice/InvoiceListPage';
import { DocumentLinesForm, newDocumentForm } from './DocumentLinesForm';
import { linesDirty, placeOfSupplyFor } from './documentLines';
import { DocumentPages, OrderCard, StatusBadge } from './tradeParts';
import { useDocumentForm } from './useDocumentForm';
import { usePresalesData } from './usePresalesData';
import { usePresalesState } from './usePresalesState';

export type { PresalesTab } from './usePresalesState';

const HINT = 'Alt+C Create · Ctrl+D Delete Line · Ctrl+Enter Accept · Esc Close';

const quotationStatuses = [
  { value: 'DRAFT', label: 'Draft' },
  { value: 'SENT', label: 'Sent' },
  { value: 'ACCEPTED', label: 'Accepted' },
  { value: 'REJECTED', label: 'Rejected' },
  { value: 'CONVERTED', label: 'Converted' },
] as const;

const orderStatuses = [
  { value: 'CONFIRMED', label: 'Confirmed' },
  { value: 'PARTIALLY_FULFILLED', label: 'Partially fulfilled' },
  { value: 'FULFILLED', label: 'Fulfilled' },
  { value: 'CANCELLED', label: 'Cancelled' },
] as const;

export function PresalesScreen({ initialSubTab, onNavigate }: { initialSubTab?: string; onNavigate?: (entry: ScreenEntry) => void }) {
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const companyState = activeCompany?.state ?? '';
  const year = currentFinancialYear(financialYears);
  const state = usePresalesState(initialSubTab);
  const { setTab, isQuotation, kind, mode, setMode, quotation, setQuotation, order, setOrder, invoiceNow } = state;
  const entry = useDocumentForm({
    initialOpen: false,
    initialForm: () => newDocumentForm(defaultDateInYear(year), companyState),
    isDirty: (f) => linesDirty(f.partyId, f.lines),
    registers: true,
  });
  const { form } = entry;
  const data = usePresalesData(companyId, companyState, year, state, entry);
  const { pageError, flash, formRef, masters, quotationPages, orderPages, itemName, customerName } = data;
  const { openNew, save, viewQuotation, viewOrder, convertOrder } = data;

  if (!activeCompany || !companyId || !year) return <NothingToEnter title="Quotations / Sales Orders" hasCompany={companyId !== null} />;

  const printQuotation = (id: string) => onNavigate?.(printCenterEntry({ documentType: 'QUOTATION', documentId: id }, 'quotations'));

  if (entry.open) {
    return (
      <InvoiceFormFrame
        flash={null}
        asking={entry.asking}
        message={`This ${isQuotation ? 'quotation' : 'sales order'} has unsaved changes.`}
        onStay={() => entry.setAsking(false)}
        onDiscard={entry.close}
      >
        <DocumentLinesForm
          ref={formRef}
          title={kind}
          dateLabel="Date"
          headerExtra={
            isQuotation && (
              <label className="field">
                <span>Mode</span>
                <select value={mode} onChange={(e) => setMode(e.target.value === 'PROFORMA' ? 'PROFORMA' : 'QUOTATION')}>
                  <option value="QUOTATION">Quotation</option>
                  <option value="PROFORMA">Proforma</option>
                </select>
              </label>
            )
          }
          statusText="Status: Draft until converted"
          hint={HINT}
          party={{ label: 'Customer', type: 'CUSTOMER', list: masters.partyMaster, onCreated: masters.addParty }}
          companyId={companyId}
          year={year}
          form={form}
          onChange={entry.change}
          onPartyChosen={(id) => entry.change({ partyId: id, placeOfSupply: placeOfSupplyFor(masters.partiesNow.current.find((p) => p.id === id), companyState) })}
          items={masters.itemMaster}
          onItemCreated={masters.addItem}
          fieldErrors={entry.fields}
          error={entry.error}
          saving={entry.saving}
          saveLabel={`Save ${kind}`}
          onSave={() => void save()}
          onClose={entry.requestClose}
          keysPaused={entry.asking}
        />
      </InvoiceFormFrame>
    );
  }

  const orderModel = (o: SalesOrderDetail): ReportModel => ({
    company: companyPrintHeader(activeCompany, null),
    title: 'Sales Order',
    context: `${o.order_number} · ${formatDate(o.order_date)} · ${o.status}`,
    subjectLines: [customerName(o.customer_ledger_id)],
    orientation: 'portrait',
    sections: [
      {
        columns: ['Item', 'Ordered', 'Invoiced', 'Remaining', 'Rate', 'Taxable'],
        numericColumns: [1, 2, 3, 4, 5],
        rows: o.lines.map((l) => [
          itemName(l.item_id),
          formatQuantity(l.quantity_scaled),
          formatQuantity(l.invoiced_quantity_scaled),
          formatQuantity(l.quantity_scaled - l.invoiced_quantity_scaled),
          formatRupees(l.rate_paise),
          formatRupees(l.taxable_paise),
        ]),
      },
      { rows: [['Grand Total', formatRupees(o.grand_total_paise)]], numericColumns: [1] },
    ],
  });

  return (
    <div className="screen trade-screen">
      <h1>Transactions › Quotations / Sales Orders</h1>
      <div className="actions" role="group" aria-label="Documents">
        <button type="button" className={isQuotation ? 'active' : undefined} aria-pressed={isQuotation} onClick={() => setTab('quotations')}>
          Quotations
        </button>
        <button type="button" className={!isQuotation ? 'active' : undefined} aria-pressed={!isQuotation} onClick={() => setTab('orders')}>
          Sales Orders
        </button>
        <button type="button" className="primary" onClick={openNew}>
          {isQuotation ? '+ New Quotation' : '+ New Sales Order'}
        </button>
      </div>
      <p className="muted">These documents do not create any accounting entry or stock movement. Only converting to a Sales Invoice does.</p>

      {quotation && (
        <section className="card" aria-label="Quotation">
          <h2>
            {quotation.quotation_number} — {quotation.status} ({quotation.document_mode})
          </h2>
          <div className="actions">
            <button type="button" onClick={() => printQuotation(quotation.id)}>
              Print / PDF
            </button>
            {quotation.status !== 'CONVERTED' && (
              <>
                <button
                  type="button"
                  onClick={() => void data.convertQuotationToOrder(quotation)}
                >
                  Convert to Sales Order
                </button>
                <button
                  type="button"
                  onClick={() => void data.convertQuotationToInvoice(quotation)}
                >
                  Convert to Invoice
                </button>
              </>
            )}
            <button type="button" onClick={() => setQuotation(null)}>
              Close
            </button>
          </div>
          <table className="data-table">
            <thead>
              <tr>
                <th>Item</th>
                <th>Qty</th>
                <th>Rate</th>
                <th>Taxable</th>
                <th>Tax</th>
              </tr>
            </thead>
            <tbody>
              {quotation.lines.map((l) => (
                <tr key={l.id}>
                  <td>{itemName(l.item_id)}</td>
                  <td>{formatQuantity(l.quantity_scaled)}</td>
                  <td>{formatRupees(l.rate_paise)}</td>
                  <td>{formatRupees(l.taxable_paise)}</td>
                  <td>{formatRupees(l.cgst_paise + l.sgst_paise + l.igst_paise)}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <p>
            <strong>Grand Total {formatRupees(quotation.grand_total_paise)}</strong>
          </p>
        </section>
      )}

      {order && (
        <OrderCard
          label="Sales Order"
          heading={`${order.order_number} — ${order.status}`}
          print={<BusinessDocumentPrintActions companyId={companyId} model={orderModel(order)} documentNumber={order.order_number} />}
          open={order.status !== 'FULFILLED' && order.status !== 'CANCELLED'}
          onCancel={() => void data.cancelOrder(order)}
          onClose={() => setOrder(null)}
          lines={order.lines.map((l) => ({ id: l.id, name: itemName(l.item_id), ordered: l.quantity_scaled, invoiced: l.invoiced_quantity_scaled }))}
          invoiceNow={invoiceNow}
          onInvoiceNow={state.typeInvoiceNow}
        >
          <button type="button" className="primary" onClick={() => convertOrder(order)}>
            Convert Selected Quantities to Invoice
          </button>
        </OrderCard>
      )}

      <ErrorLine error={pageError} />
      <FlashLine flash={flash} />

      {isQuotation ? (
        <DocumentPages
          pages={quotationPages}
          statuses={quotationStatuses}
          label="Quotations"
          columns={['No', 'Date', 'Mode', 'Total', 'Status', 'Actions']}
          emptyText="No quotations yet."
          cells={(q) => [
            q.quotation_number,
            formatDate(q.quotation_date),
            q.document_mode,
            formatRupees(q.grand_total_paise),
            <StatusBadge status={q.status} plainWhen="CONVERTED" />,
            <span className="actions">
              <button type="button" onClick={() => void viewQuotation(q.id)}>
                View
              </button>
              <button type="button" onClick={() => printQuotation(q.id)}>
                Print / PDF
              </button>
            </span>,
          ]}
        />
      ) : (
        <DocumentPages
          pages={orderPages}
          statuses={orderStatuses}
          label="Sales Orders"
          columns={['No', 'Date', 'Total', 'Status', 'Actions']}
          emptyText="No sales orders yet."
          cells={(o) => [
            o.order_number,
            formatDate(o.order_date),
            formatRupees(o.grand_total_paise),
            <StatusBadge status={o.status} plainWhen="FULFILLED" />,
            <button type="button" onClick={() => void viewOrder(o.id)}>
              View
            </button>,
          ]}
        />
      )}
    </div>
  );
}
