// Quotations and sales orders: the two lists, the shared entry form, one
// viewed document of each kind, and the conversions (a quotation into an
// order or a posted invoice, an order into a posted invoice for the
// quantities typed per line). Nothing here books anything; the invoice the
// conversions post is the core's own, taxed from the document's place of
// supply.
import { useEffect, useRef, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { QuotationDetail, SalesOrderDetail } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { currentFinancialYear, defaultDateInYear, formatDate, formatQuantity, formatRupees } from '../../shell/format';
import type { ScreenEntry } from '../../shell/navigation/screenRegistry';
import { BusinessDocumentPrintActions } from '../../print/report/BusinessDocumentPrintActions';
import { companyPrintHeader, type ReportModel } from '../../print/report/reportModel';
import { printCenterEntry } from '../print/printCenterEntry';
import { ErrorLine } from '../../shell/forms';
import { FlashLine, InvoiceFormFrame, NothingToEnter } from '../vouchers/invoice/InvoiceListPage';
import { useInvoiceMasters } from '../vouchers/invoice/useInvoiceMasters';
import { useFlashMessage } from '../vouchers/kit/hooks';
import { DocumentLinesForm, newDocumentForm, type DocumentLinesFormHandle } from './DocumentLinesForm';
import { documentLineErrors, documentLinesToInput, invoiceNowLines, linesDirty, placeOfSupplyFor, postedNotice } from './documentLines';
import { DocumentPages, OrderCard, StatusBadge, useDocumentPages, useScreenError } from './tradeParts';
import { useDocumentForm } from './useDocumentForm';

export type PresalesTab = 'quotations' | 'orders';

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
  const [tab, setTab] = useState<PresalesTab>(initialSubTab === 'orders' ? 'orders' : 'quotations');
  const { error: pageError, setError: setPageError, act } = useScreenError();
  const [flash, setFlash] = useFlashMessage();
  const [mode, setMode] = useState<'QUOTATION' | 'PROFORMA'>('QUOTATION');
  const [quotation, setQuotation] = useState<QuotationDetail | null>(null);
  const [order, setOrder] = useState<SalesOrderDetail | null>(null);
  const [invoiceNow, setInvoiceNow] = useState<Record<string, string>>({});
  const formRef = useRef<DocumentLinesFormHandle>(null);

  const entry = useDocumentForm({
    initialOpen: false,
    initialForm: () => newDocumentForm(defaultDateInYear(year), companyState),
    isDirty: (f) => linesDirty(f.partyId, f.lines),
    registers: true,
  });
  const { form } = entry;

  const masters = useInvoiceMasters(companyId, 'CUSTOMER', false, setPageError);
  // A viewed document names its customer and items: those beyond the masters' first page are read.
  const viewedDoc = tab === 'quotations' ? quotation : order;
  useEffect(() => {
    if (!viewedDoc) return;
    void masters.partyMaster.ensure([viewedDoc.customer_ledger_id]).catch(() => undefined);
    void masters.itemMaster.ensure(viewedDoc.lines.map((l) => l.item_id)).catch(() => undefined);
  }, [viewedDoc?.id]);
  // Only the list on show is read; each keeps its own search and filters.
  const quotationPages = useDocumentPages(
    companyId && tab === 'quotations' ? (filter, page) => commandApi.listQuotationsPage(companyId, filter, page) : null,
    [companyId, tab],
    setPageError,
  );
  const orderPages = useDocumentPages(
    companyId && tab === 'orders' ? (filter, page) => commandApi.listSalesOrdersPage(companyId, filter, page) : null,
    [companyId, tab],
    setPageError,
  );
  const reload = () => {
    setPageError(null);
    void (tab === 'quotations' ? quotationPages : orderPages).list.reload();
    void masters.reload();
  };

  if (!activeCompany || !companyId || !year) return <NothingToEnter title="Quotations / Sales Orders" hasCompany={companyId !== null} />;

  const itemName = (id: string) => masters.items.find((i) => i.id === id)?.name ?? id;
  const customerName = (id: string) => masters.parties.find((p) => p.id === id)?.name ?? id;
  const isQuotation = tab === 'quotations';
  const kind = isQuotation ? 'Quotation' : 'Sales Order';

  const openNew = () => {
    setMode('QUOTATION');
    entry.start(newDocumentForm(defaultDateInYear(year), companyState));
  };

  const save = async () => {
    entry.setError(null);
    if (entry.fields.show(documentLineErrors(form.lines))) return;
    const lines = documentLinesToInput(form.lines);
    await entry.runSave(async () => {
      if (isQuotation) {
        await commandApi.createQuotation(companyId, {
          financial_year_id: year.id,
          quotation_date: form.date,
          customer_ledger_id: form.partyId,
          place_of_supply: form.placeOfSupply,
          document_mode: mode,
          lines,
        });
      } else {
        await commandApi.createSalesOrder(companyId, {
          financial_year_id: year.id,
          order_date: form.date,
          customer_ledger_id: form.partyId,
          place_of_supply: form.placeOfSupply,
          lines,
        });
      }
      entry.close();
      reload();
    });
  };

  const viewQuotation = (id: string) => act(async () => setQuotation(await commandApi.getQuotation(companyId, id)));
  const viewOrder = (id: string) =>
    act(async () => {
      const detail = await commandApi.getSalesOrder(companyId, id);
      setOrder(detail);
      setInvoiceNow(Object.fromEntries(detail.lines.map((l) => [l.id, '0'])));
    });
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

  const convertOrder = (o: SalesOrderDetail) => {
    const chosen = invoiceNowLines(o.lines, invoiceNow, 'sales_order_line_id');
    if ('error' in chosen) {
      setPageError(chosen.error);
      return;
    }
    void act(async () => {
      const posted = await commandApi.convertSalesOrderToInvoice(companyId, o.id, chosen.lines, 'POSTED');
      setOrder(null);
      reload();
      setFlash(postedNotice('Sales', posted));
    });
  };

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
                  onClick={() =>
                    void act(async () => {
                      await commandApi.convertQuotationToSalesOrder(companyId, quotation.id, null);
                      setQuotation(null);
                      setTab('orders');
                      reload();
                    })
                  }
                >
                  Convert to Sales Order
                </button>
                <button
                  type="button"
                  onClick={() =>
                    void act(async () => {
                      const posted = await commandApi.convertQuotationToSalesInvoice(companyId, quotation.id, 'POSTED');
                      setQuotation(null);
                      reload();
                      setFlash(postedNotice('Sales', posted));
                    })
                  }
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
          onCancel={() =>
            void act(async () => {
              await commandApi.cancelSalesOrder(companyId, order.id);
              setOrder(null);
              reload();
            })
          }
          onClose={() => setOrder(null)}
          lines={order.lines.map((l) => ({ id: l.id, name: itemName(l.item_id), ordered: l.quantity_scaled, invoiced: l.invoiced_quantity_scaled }))}
          invoiceNow={invoiceNow}
          onInvoiceNow={(id, text) => setInvoiceNow((m) => ({ ...m, [id]: text }))}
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
