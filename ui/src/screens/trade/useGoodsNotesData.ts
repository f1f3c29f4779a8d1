// What the delivery and receipt notes screen reads and writes: the parties
// and the stock-tracked goods, the list on show (not while the form is
// open), the next note's number, the viewed note (PageUp / PageDown step
// through the list from it), the save of a new note and a note's conversion
// into a posted invoice.
import { useEffect, useRef } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { FinancialYear, Item } from '../../api/records';
import { defaultDateInYear } from '../../shell/format';
import { useAction } from '../../shared/useAction';
import { usePreviewNumber } from '../vouchers/invoice/useInvoiceFormState';
import { localSource } from '../vouchers/dataSource';
import { useInvoiceMasters } from '../vouchers/invoice/useInvoiceMasters';
import { itemReader, useMasterRecords } from '../vouchers/kit/masterRecords';
import { useFlashMessage, useWindowKeys } from '../vouchers/kit/hooks';
import { neighbourVoucherId, pageNavigation } from '../vouchers/kit/keys';
import { newDocumentForm, type DocumentLinesFormHandle } from './DocumentLinesForm';
import { SUPPLIER_INVOICE_REQUIRED, documentLineErrors, documentLinesToInput, isStockItem, postedNotice } from './documentLines';
import { useDocumentPages } from './tradeParts';
import type { useDocumentForm } from './useDocumentForm';
import { fromDelivery, fromReceipt, type GoodsNotesState, type GoodsTab, type ViewedNote } from './useGoodsNotesState';

export function useGoodsNotesData(
  companyId: string | null,
  companyState: string,
  year: FinancialYear | null,
  state: GoodsNotesState,
  entry: ReturnType<typeof useDocumentForm>,
) {
  const { tab, isDelivery, kind, viewed, supplierInvoice } = state;
  const { error: pageError, setError: setPageError, run: act } = useAction({ clearsError: false });
  const [flash, setFlash] = useFlashMessage();
  const formRef = useRef<DocumentLinesFormHandle>(null);
  const { form } = entry;

  const customers = useInvoiceMasters(companyId, 'CUSTOMER', false, setPageError);
  const suppliers = useInvoiceMasters(companyId, 'SUPPLIER', false, setPageError);
  const parties = isDelivery ? customers : suppliers;
  const stockItems = useMasterRecords<Item>(companyId ? itemReader(companyId, localSource, 'GOODS', isStockItem) : null, [companyId], setPageError);
  // Only the list on show is read, and not while the form is open; each
  // keeps its own search and filters.
  const deliveryPages = useDocumentPages(
    companyId && !entry.open && isDelivery ? (filter, page) => commandApi.listDeliveryNotesPage(companyId, filter, page) : null,
    [companyId, entry.open, isDelivery],
    setPageError,
  );
  const receiptPages = useDocumentPages(
    companyId && !entry.open && !isDelivery ? (filter, page) => commandApi.listReceiptNotesPage(companyId, filter, page) : null,
    [companyId, entry.open, isDelivery],
    setPageError,
  );
  const shownPages = isDelivery ? deliveryPages : receiptPages;
  const previewNumber = usePreviewNumber(companyId, year, isDelivery ? 'DELIVERY_NOTE' : 'RECEIPT_NOTE', entry.open, state.numberAsked);

  // A viewed note names its party: one beyond the parties' first page is read.
  useEffect(() => {
    if (viewed) void parties.partyMaster.ensure([viewed.partyId]).catch(() => undefined);
  }, [viewed?.id]);
  const listed: readonly { id: string }[] = shownPages.list.rows;

  const view = (which: GoodsTab, id: string) =>
    act(async () => {
      if (!companyId) return;
      if (which === 'delivery') state.setDelivery(fromDelivery(await commandApi.getDeliveryNote(companyId, id)));
      else state.viewReceipt(fromReceipt(await commandApi.getReceiptNote(companyId, id)));
    });

  // PageUp / PageDown step through the active tab's list from the viewed note.
  useWindowKeys(!entry.open && viewed !== null, (event) => {
    const direction = pageNavigation(event);
    if (!direction || !viewed) return;
    event.preventDefault();
    const next = neighbourVoucherId(listed, viewed.id, direction);
    if (next) {
      void view(tab, next);
      return;
    }
    state.tellViewed(direction === 'previous' ? 'First voucher' : 'Last voucher');
  });

  const fresh = () => newDocumentForm(defaultDateInYear(year), companyState);

  const startNew = () => {
    entry.start(fresh());
    state.askNumber();
  };

  const save = async () => {
    if (entry.saving || !companyId || !year) return;
    entry.setError(null);
    const party = form.partyId === '' ? { party: isDelivery ? 'Select a customer.' : 'Select a supplier.' } : {};
    if (entry.fields.show({ ...party, ...documentLineErrors(form.lines) })) return;
    const narration = form.narration.trim() === '' ? null : form.narration.trim();
    const lines = documentLinesToInput(form.lines);
    await entry.runSave(async () => {
      if (isDelivery) {
        await commandApi.createDeliveryNote(companyId, {
          financial_year_id: year.id,
          delivery_date: form.date,
          customer_ledger_id: form.partyId,
          place_of_supply: form.placeOfSupply,
          narration,
          lines,
        });
      } else {
        await commandApi.createReceiptNote(companyId, {
          financial_year_id: year.id,
          receipt_date: form.date,
          supplier_ledger_id: form.partyId,
          place_of_supply: form.placeOfSupply,
          narration,
          lines,
        });
      }
      setFlash(`${kind} saved`);
      entry.setForm(fresh());
      state.askNumber();
      formRef.current?.focusParty();
    });
  };

  const convertDelivery = (note: ViewedNote) =>
    act(async () => {
      if (!companyId) return;
      const posted = await commandApi.convertDeliveryNoteToSalesInvoice(companyId, note.id, 'POSTED');
      state.setDelivery(null);
      void shownPages.list.reload();
      setFlash(postedNotice('Sales', posted));
    });

  const convertReceipt = (note: ViewedNote) => {
    const number = supplierInvoice.number.trim();
    if (number === '') {
      setPageError(SUPPLIER_INVOICE_REQUIRED);
      return;
    }
    void act(async () => {
      if (!companyId) return;
      const posted = await commandApi.convertReceiptNoteToPurchaseInvoice(companyId, note.id, number, supplierInvoice.date, 'POSTED');
      state.setReceipt(null);
      void shownPages.list.reload();
      setFlash(postedNotice('Purchase', posted));
    });
  };

  return {
    pageError,
    flash,
    formRef,
    customers,
    suppliers,
    parties,
    stockItems,
    deliveryPages,
    receiptPages,
    previewNumber,
    view,
    startNew,
    save,
    convertDelivery,
    convertReceipt,
  };
}
