// What the quotations and sales orders screen reads and writes: the
// customers and items, the list on show (each keeps its own search and
// filters), the save of a new document, and the viewed documents with their
// conversions and the order's cancellation. A refusal shows on the page's
// error line; a posted invoice is told in the flash line.
import { useEffect, useRef } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { FinancialYear, QuotationDetail, SalesOrderDetail } from '../../api/records';
import { defaultDateInYear } from '../../shell/format';
import { useAction } from '../../shared/useAction';
import { useInvoiceMasters } from '../vouchers/invoice/useInvoiceMasters';
import { useFlashMessage } from '../vouchers/kit/hooks';
import { newDocumentForm, type DocumentLinesFormHandle } from './DocumentLinesForm';
import { documentLineErrors, documentLinesToInput, invoiceNowLines, postedNotice } from './documentLines';
import { useDocumentPages } from './tradeParts';
import type { useDocumentForm } from './useDocumentForm';
import type { PresalesState } from './usePresalesState';

export function usePresalesData(
  companyId: string | null,
  companyState: string,
  year: FinancialYear | null,
  state: PresalesState,
  entry: ReturnType<typeof useDocumentForm>,
) {
  const { tab, isQuotation, mode, viewedDoc, invoiceNow } = state;
  const { error: pageError, setError: setPageError, run: act } = useAction({ clearsError: false });
  const [flash, setFlash] = useFlashMessage();
  const formRef = useRef<DocumentLinesFormHandle>(null);
  const { form } = entry;

  const masters = useInvoiceMasters(companyId, 'CUSTOMER', false, setPageError);
  // A viewed document names its customer and items: those beyond the masters' first page are read.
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

  const itemName = (id: string) => masters.items.find((i) => i.id === id)?.name ?? id;
  const customerName = (id: string) => masters.parties.find((p) => p.id === id)?.name ?? id;

  const openNew = () => {
    state.setMode('QUOTATION');
    entry.start(newDocumentForm(defaultDateInYear(year), companyState));
  };

  const save = async () => {
    if (!companyId || !year) return;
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

  const viewQuotation = (id: string) =>
    act(async () => {
      if (companyId) state.setQuotation(await commandApi.getQuotation(companyId, id));
    });
  const viewOrder = (id: string) =>
    act(async () => {
      if (companyId) state.viewOrder(await commandApi.getSalesOrder(companyId, id));
    });

  const convertQuotationToOrder = (quotation: QuotationDetail) =>
    act(async () => {
      if (!companyId) return;
      await commandApi.convertQuotationToSalesOrder(companyId, quotation.id, null);
      state.setQuotation(null);
      state.setTab('orders');
      reload();
    });

  const convertQuotationToInvoice = (quotation: QuotationDetail) =>
    act(async () => {
      if (!companyId) return;
      const posted = await commandApi.convertQuotationToSalesInvoice(companyId, quotation.id, 'POSTED');
      state.setQuotation(null);
      reload();
      setFlash(postedNotice('Sales', posted));
    });

  const cancelOrder = (order: SalesOrderDetail) =>
    act(async () => {
      if (!companyId) return;
      await commandApi.cancelSalesOrder(companyId, order.id);
      state.setOrder(null);
      reload();
    });

  const convertOrder = (o: SalesOrderDetail) => {
    const chosen = invoiceNowLines(o.lines, invoiceNow, 'sales_order_line_id');
    if ('error' in chosen) {
      setPageError(chosen.error);
      return;
    }
    void act(async () => {
      if (!companyId) return;
      const posted = await commandApi.convertSalesOrderToInvoice(companyId, o.id, chosen.lines, 'POSTED');
      state.setOrder(null);
      reload();
      setFlash(postedNotice('Sales', posted));
    });
  };

  return {
    pageError,
    flash,
    formRef,
    masters,
    quotationPages,
    orderPages,
    itemName,
    customerName,
    openNew,
    save,
    viewQuotation,
    viewOrder,
    convertQuotationToOrder,
    convertQuotationToInvoice,
    cancelOrder,
    convertOrder,
  };
}
