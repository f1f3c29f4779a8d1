// Purchase orders: the list, the entry form (shared with the other trade
// documents), and one viewed order from which the chosen quantities become a
// posted purchase invoice under the supplier's own invoice number, the order
// is cancelled, or it is printed through the print centre.
import { useEffect, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { PurchaseOrderDetail } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { currentFinancialYear, defaultDateInYear, formatDate, formatRupees } from '../../shell/format';
import { ErrorLine } from '../../shell/forms';
import type { ScreenEntry } from '../../shell/navigation/screenRegistry';
import { useAction } from '../../shared/useAction';
import { printCenterEntry } from '../print/printCenterEntry';
import { FlashLine, InvoiceFormFrame, NothingToEnter } from '../vouchers/invoice/InvoiceListPage';
import { useInvoiceMasters } from '../vouchers/invoice/useInvoiceMasters';
import { useFlashMessage } from '../vouchers/kit/hooks';
import { DocumentLinesForm, newDocumentForm } from './DocumentLinesForm';
import { SUPPLIER_INVOICE_REQUIRED, documentLineErrors, documentLinesToInput, invoiceNowLines, linesDirty, placeOfSupplyFor, postedNotice } from './documentLines';
import { DocumentPages, OrderCard, StatusBadge, SupplierInvoiceFields, useDocumentPages, type SupplierInvoice } from './tradeParts';
import { useDocumentForm } from './useDocumentForm';

const orderStatuses = [
  { value: 'CONFIRMED', label: 'Confirmed' },
  { value: 'PARTIALLY_RECEIVED', label: 'Partially received' },
  { value: 'RECEIVED', label: 'Received' },
  { value: 'CANCELLED', label: 'Cancelled' },
] as const;

export function PurchaseOrderScreen({ onNavigate }: { onNavigate?: (entry: ScreenEntry) => void }) {
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const companyState = activeCompany?.state ?? '';
  const year = currentFinancialYear(financialYears);
  const { error: pageError, setError: setPageError, run: act } = useAction({ clearsError: false });
  const [flash, setFlash] = useFlashMessage();
  const [order, setOrder] = useState<PurchaseOrderDetail | null>(null);
  const [invoiceNow, setInvoiceNow] = useState<Record<string, string>>({});
  const [supplierInvoice, setSupplierInvoice] = useState<SupplierInvoice>(() => ({ number: '', date: defaultDateInYear(year) }));

  const entry = useDocumentForm({
    initialOpen: false,
    initialForm: () => newDocumentForm(defaultDateInYear(year), companyState),
    isDirty: (f) => linesDirty(f.partyId, f.lines),
    registers: true,
  });
  const { form } = entry;
  const masters = useInvoiceMasters(companyId, 'SUPPLIER', false, setPageError);
  // A viewed order names its items: those beyond the items' first page are read.
  useEffect(() => {
    if (order) void masters.itemMaster.ensure(order.lines.map((l) => l.item_id)).catch(() => undefined);
  }, [order?.id]);
  const pages = useDocumentPages(companyId ? (filter, page) => commandApi.listPurchaseOrdersPage(companyId, filter, page) : null, [companyId], setPageError);
  const reload = () => {
    setPageError(null);
    void pages.list.reload();
    void masters.reload();
  };

  if (!activeCompany || !companyId || !year) return <NothingToEnter title="Purchase Orders" hasCompany={companyId !== null} />;

  const itemName = (id: string) => masters.items.find((i) => i.id === id)?.name ?? id;

  const save = async () => {
    entry.setError(null);
    if (entry.fields.show(documentLineErrors(form.lines))) return;
    await entry.runSave(async () => {
      await commandApi.createPurchaseOrder(companyId, {
        financial_year_id: year.id,
        order_date: form.date,
        supplier_ledger_id: form.partyId,
        place_of_supply: form.placeOfSupply,
        lines: documentLinesToInput(form.lines),
      });
      entry.close();
      reload();
    });
  };

  const view = (id: string) =>
    act(async () => {
      const detail = await commandApi.getPurchaseOrder(companyId, id);
      setOrder(detail);
      setInvoiceNow(Object.fromEntries(detail.lines.map((l) => [l.id, '0'])));
      setSupplierInvoice({ number: '', date: defaultDateInYear(year) });
    });

  const print = (id: string) => onNavigate?.(printCenterEntry({ documentType: 'PURCHASE_ORDER', documentId: id }, 'purchase-orders'));

  const convert = (o: PurchaseOrderDetail) => {
    const number = supplierInvoice.number.trim();
    if (number === '') {
      setPageError(SUPPLIER_INVOICE_REQUIRED);
      return;
    }
    const chosen = invoiceNowLines(o.lines, invoiceNow, 'purchase_order_line_id');
    if ('error' in chosen) {
      setPageError(chosen.error);
      return;
    }
    void act(async () => {
      const posted = await commandApi.convertPurchaseOrderToInvoice(companyId, o.id, number, supplierInvoice.date, chosen.lines, 'POSTED');
      setOrder(null);
      reload();
      setFlash(postedNotice('Purchase', posted));
    });
  };

  const card = order && (
    <OrderCard
      label="Purchase Order"
      heading={`${order.order_number} — ${order.status}`}
      print={
        <button type="button" onClick={() => print(order.id)}>
          Print / PDF
        </button>
      }
      open={order.status !== 'RECEIVED' && order.status !== 'CANCELLED'}
      onCancel={() =>
        void act(async () => {
          await commandApi.cancelPurchaseOrder(companyId, order.id);
          setOrder(null);
          reload();
        })
      }
      onClose={() => setOrder(null)}
      lines={order.lines.map((l) => ({ id: l.id, name: itemName(l.item_id), ordered: l.quantity_scaled, invoiced: l.received_quantity_scaled }))}
      invoiceNow={invoiceNow}
      onInvoiceNow={(id, text) => setInvoiceNow((m) => ({ ...m, [id]: text }))}
    >
      <SupplierInvoiceFields
        value={supplierInvoice}
        onChange={setSupplierInvoice}
        year={year}
        convertLabel="Convert Selected Quantities to Purchase Invoice"
        onConvert={() => convert(order)}
      />
    </OrderCard>
  );

  if (entry.open) {
    return (
      <InvoiceFormFrame flash={null} asking={entry.asking} message="This purchase order has unsaved changes." onStay={() => entry.setAsking(false)} onDiscard={entry.close}>
        <DocumentLinesForm
          title="Purchase Order"
          dateLabel="Order Date"
          statusText="Status: Draft until converted"
          hint="Alt+C Create · Ctrl+D Delete Line · Ctrl+Enter Accept · Esc Close"
          party={{ label: 'Supplier', type: 'SUPPLIER', list: masters.partyMaster, onCreated: masters.addParty }}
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
          saveLabel="Save Purchase Order"
          onSave={() => void save()}
          onClose={entry.requestClose}
          keysPaused={entry.asking}
        />
        {card}
      </InvoiceFormFrame>
    );
  }

  return (
    <div className="screen trade-screen">
      <h1>Transactions › Purchase Orders</h1>
      <div className="actions">
        <button type="button" className="primary" onClick={() => entry.start(newDocumentForm(defaultDateInYear(year), companyState))}>
          + New Purchase Order
        </button>
      </div>
      <p className="muted">
        A Purchase Order does not create any accounting entry or stock movement. Only converting it to a Purchase Invoice (with the supplier's own invoice number) does.
      </p>
      {card}
      <ErrorLine error={pageError} />
      <FlashLine flash={flash} />
      <DocumentPages
        pages={pages}
        statuses={orderStatuses}
        label="Purchase Orders"
        columns={['No', 'Date', 'Total', 'Status', 'Actions']}
        emptyText="No purchase orders yet."
        cells={(o) => [
          o.order_number,
          formatDate(o.order_date),
          formatRupees(o.grand_total_paise),
          <StatusBadge status={o.status} plainWhen="RECEIVED" />,
          <span className="actions">
            <button type="button" onClick={() => void view(o.id)}>
              View
            </button>
            <button type="button" onClick={() => print(o.id)}>
              Print / PDF
            </button>
          </span>,
        ]}
      />
    </div>
  );
}
