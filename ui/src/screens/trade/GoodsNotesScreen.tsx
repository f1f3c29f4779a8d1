// Delivery notes and receipt notes: goods that leave or arrive before they
// are invoiced. The screen opens on the entry form (a save keeps it open for
// the next note), lists the notes of either kind, shows one of each, and
// turns a note into a posted invoice. Only stock-tracked goods are offered.
// The place of supply starts at the party's state, else the company's, and
// is on show: the conversion taxes from it, so an out-of-state party gets IGST.
import { useEffect, useRef, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { DeliveryNoteDetail, GoodsNoteLine, Item, ReceiptNoteDetail } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { currentFinancialYear, defaultDateInYear, formatDate, formatQuantity, formatRupees, lineAmountPaise } from '../../shell/format';
import { ErrorLine } from '../../shell/forms';
import type { ScreenEntry } from '../../shell/navigation/screenRegistry';
import { printCenterEntry } from '../print/printCenterEntry';
import { FlashLine, InvoiceFormFrame, NothingToEnter } from '../vouchers/invoice/InvoiceListPage';
import { usePreviewNumber } from '../vouchers/invoice/useInvoiceFormState';
import { localSource } from '../vouchers/dataSource';
import { useInvoiceMasters } from '../vouchers/invoice/useInvoiceMasters';
import { itemReader, useMasterRecords } from '../vouchers/kit/masterRecords';
import { useFlashMessage, useWindowKeys } from '../vouchers/kit/hooks';
import { neighbourVoucherId, pageNavigation } from '../vouchers/kit/keys';
import { DocumentLinesForm, newDocumentForm, type DocumentFormState, type DocumentLinesFormHandle } from './DocumentLinesForm';
import { SUPPLIER_INVOICE_REQUIRED, documentLineErrors, documentLinesToInput, isStockItem, linesDirty, placeOfSupplyFor, postedNotice } from './documentLines';
import { DocumentPages, StatusBadge, SupplierInvoiceFields, useDocumentPages, useScreenError, type SupplierInvoice } from './tradeParts';
import { useDocumentForm } from './useDocumentForm';

export type GoodsTab = 'delivery' | 'receipt';

const noteStatuses = [
  { value: 'ACTIVE', label: 'Active' },
  { value: 'CONVERTED', label: 'Converted' },
] as const;

// A viewed note of either kind, in the one shape the card draws.
interface ViewedNote {
  id: string;
  voucherId: string;
  number: string;
  date: string;
  partyId: string;
  status: string;
  narration: string | null;
  lines: GoodsNoteLine[];
  message: string | null;
}

const fromDelivery = (n: DeliveryNoteDetail): ViewedNote => ({
  id: n.id,
  voucherId: n.voucher_id,
  number: n.delivery_note_number,
  date: n.delivery_date,
  partyId: n.customer_ledger_id,
  status: n.status,
  narration: n.narration,
  lines: n.lines,
  message: null,
});

const fromReceipt = (n: ReceiptNoteDetail): ViewedNote => ({
  id: n.id,
  voucherId: n.voucher_id,
  number: n.receipt_note_number,
  date: n.receipt_date,
  partyId: n.supplier_ledger_id,
  status: n.status,
  narration: n.narration,
  lines: n.lines,
  message: null,
});

// The delivery form also counts a narration as typing; the receipt form
// closes without asking.
export function goodsNoteDirty(tab: GoodsTab, form: DocumentFormState): boolean {
  return tab === 'delivery' && (linesDirty(form.partyId, form.lines) || form.narration !== '');
}

export function GoodsNotesScreen({ initialSubTab, onNavigate }: { initialSubTab?: string; onNavigate?: (entry: ScreenEntry) => void }) {
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const companyState = activeCompany?.state ?? '';
  const year = currentFinancialYear(financialYears);
  const [tab, setTab] = useState<GoodsTab>(initialSubTab === 'receipt' ? 'receipt' : 'delivery');
  const { error: pageError, setError: setPageError, act } = useScreenError();
  const [delivery, setDelivery] = useState<ViewedNote | null>(null);
  const [receipt, setReceipt] = useState<ViewedNote | null>(null);
  const [supplierInvoice, setSupplierInvoice] = useState<SupplierInvoice>(() => ({ number: '', date: defaultDateInYear(year) }));
  const [numberAsked, setNumberAsked] = useState(0);
  const [flash, setFlash] = useFlashMessage();
  const formRef = useRef<DocumentLinesFormHandle>(null);
  const isDelivery = tab === 'delivery';
  const kind = isDelivery ? 'Delivery Note' : 'Receipt Note';

  const entry = useDocumentForm({
    initialOpen: true,
    initialForm: () => newDocumentForm(defaultDateInYear(year), companyState),
    isDirty: (f) => goodsNoteDirty(tab, f),
    registers: isDelivery,
  });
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
  const previewNumber = usePreviewNumber(companyId, year, isDelivery ? 'DELIVERY_NOTE' : 'RECEIPT_NOTE', entry.open, numberAsked);

  const viewed = isDelivery ? delivery : receipt;
  // A viewed note names its party: one beyond the parties' first page is read.
  useEffect(() => {
    if (viewed) void parties.partyMaster.ensure([viewed.partyId]).catch(() => undefined);
  }, [viewed?.id]);
  const listed: readonly { id: string }[] = shownPages.list.rows;

  const view = (which: GoodsTab, id: string) =>
    act(async () => {
      if (!companyId) return;
      if (which === 'delivery') setDelivery(fromDelivery(await commandApi.getDeliveryNote(companyId, id)));
      else {
        setReceipt(fromReceipt(await commandApi.getReceiptNote(companyId, id)));
        setSupplierInvoice({ number: '', date: defaultDateInYear(year) });
      }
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
    const message = direction === 'previous' ? 'First voucher' : 'Last voucher';
    (isDelivery ? setDelivery : setReceipt)((n) => n && { ...n, message });
  });

  if (!activeCompany || !companyId || !year) return <NothingToEnter title="Delivery / Receipt Notes" hasCompany={companyId !== null} />;

  const itemOf = new Map<string, Item>(stockItems.records.map((i) => [i.id, i]));
  const fresh = () => newDocumentForm(defaultDateInYear(year), companyState);

  const startNew = () => {
    entry.start(fresh());
    setNumberAsked((n) => n + 1);
  };

  const save = async () => {
    if (entry.saving) return;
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
      setNumberAsked((n) => n + 1);
      formRef.current?.focusParty();
    });
  };

  if (entry.open) {
    const hint = `F2 Date${isDelivery ? ' · Ctrl+Shift+L Delivery Note' : ''} · Ctrl+D Delete Line · Ctrl+Enter Accept · Esc Close`;
    return (
      <InvoiceFormFrame flash={null} asking={entry.asking} message="This delivery note has unsaved changes." onStay={() => entry.setAsking(false)} onDiscard={entry.close}>
        <FlashLine flash={flash} />
        <DocumentLinesForm
          key={tab}
          ref={formRef}
          goods
          title={kind}
          dateLabel="Date"
          headerExtra={
            <span>
              No: <strong>{previewNumber ?? 'auto'}</strong>
            </span>
          }
          hint={hint}
          ownKey={isDelivery ? 'Ctrl+Shift+L' : undefined}
          party={{
            label: isDelivery ? 'Customer' : 'Supplier',
            type: isDelivery ? 'CUSTOMER' : 'SUPPLIER',
            list: parties.partyMaster,
            onCreated: parties.addParty,
          }}
          companyId={companyId}
          year={year}
          form={form}
          onChange={entry.change}
          onPartyChosen={(id) => entry.change({ partyId: id, placeOfSupply: placeOfSupplyFor(parties.partiesNow.current.find((p) => p.id === id), companyState) })}
          items={stockItems}
          onItemCreated={async (item) => stockItems.add(item)}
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

  const partyName = (id: string) => [...customers.parties, ...suppliers.parties].find((p) => p.id === id)?.name ?? id;

  const convertDelivery = (note: ViewedNote) =>
    act(async () => {
      const posted = await commandApi.convertDeliveryNoteToSalesInvoice(companyId, note.id, 'POSTED');
      setDelivery(null);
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
      const posted = await commandApi.convertReceiptNoteToPurchaseInvoice(companyId, note.id, number, supplierInvoice.date, 'POSTED');
      setReceipt(null);
      void shownPages.list.reload();
      setFlash(postedNotice('Purchase', posted));
    });
  };

  const card = (note: ViewedNote, which: GoodsTab) => {
    const converted = note.status === 'CONVERTED';
    const print = () =>
      onNavigate?.(
        printCenterEntry(
          { voucherId: note.voucherId, documentType: which === 'delivery' ? 'DELIVERY_NOTE' : 'RECEIPT_NOTE', partyLedgerId: note.partyId },
          which === 'delivery' ? 'delivery-notes' : 'receipt-notes',
        ),
      );
    return (
      <section className="card" aria-label={which === 'delivery' ? 'Delivery Note' : 'Receipt Note'}>
        <h2>
          {note.number} — {note.status}
        </h2>
        <p className="muted small">
          {formatDate(note.date)} · PageUp / PageDown — previous / next voucher{note.message ? ` · ${note.message}` : ''}
        </p>
        <p>{partyName(note.partyId)}</p>
        <div className="actions">
          <button type="button" onClick={print}>
            Print / PDF
          </button>
          {which === 'delivery' && !converted && (
            <button type="button" onClick={() => void convertDelivery(note)}>
              Convert to Sales Invoice
            </button>
          )}
          <button type="button" onClick={() => (which === 'delivery' ? setDelivery(null) : setReceipt(null))}>
            Close
          </button>
        </div>
        <table className="data-table">
          <thead>
            <tr>
              <th>Item</th>
              <th>HSN/SAC</th>
              <th>Qty</th>
              <th>Unit</th>
              <th>Rate</th>
              <th>Amount</th>
            </tr>
          </thead>
          <tbody>
            {note.lines.map((l) => {
              const item = itemOf.get(l.item_id);
              return (
                <tr key={l.id}>
                  <td>{item?.name ?? l.item_id}</td>
                  <td>{item?.hsn_sac || '—'}</td>
                  <td>{formatQuantity(l.quantity_scaled)}</td>
                  <td>{item?.unit_code || '—'}</td>
                  <td>{formatRupees(l.rate_paise)}</td>
                  <td>{formatRupees(lineAmountPaise(l.quantity_scaled, l.rate_paise))}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
        {note.narration && <p>Narration: {note.narration}</p>}
        {which === 'receipt' && !converted && (
          <SupplierInvoiceFields
            value={supplierInvoice}
            onChange={setSupplierInvoice}
            year={year}
            convertLabel="Convert to Purchase Invoice"
            onConvert={() => convertReceipt(note)}
          />
        )}
      </section>
    );
  };

  const noteColumns = ['No', 'Date', 'Status', 'Actions'];
  return (
    <div className="screen trade-screen">
      <h1>Transactions › Delivery / Receipt Notes</h1>
      <FlashLine flash={flash} />
      <div className="actions" role="group" aria-label="Documents">
        <button type="button" className={isDelivery ? 'active' : undefined} aria-pressed={isDelivery} onClick={() => setTab('delivery')}>
          Delivery Notes
        </button>
        <button type="button" className={!isDelivery ? 'active' : undefined} aria-pressed={!isDelivery} onClick={() => setTab('receipt')}>
          Receipt Notes
        </button>
        <button type="button" className="primary" onClick={startNew}>
          {isDelivery ? '+ New Delivery Note' : '+ New Receipt Note'}
        </button>
      </div>
      <p className="muted">
        {isDelivery
          ? 'A Delivery Note moves stock out immediately but creates no accounting entry. Converting it to a Sales Invoice will not move the stock a second time.'
          : 'A Receipt Note moves stock in immediately but creates no accounting entry. Converting it to a Purchase Invoice (with the supplier\'s own invoice number) will not move the stock a second time.'}
      </p>
      {delivery && card(delivery, 'delivery')}
      {receipt && card(receipt, 'receipt')}
      <ErrorLine error={pageError} />
      {customers.loading || suppliers.loading ? (
        <p className="muted">Loading...</p>
      ) : isDelivery ? (
        <DocumentPages
          pages={deliveryPages}
          statuses={noteStatuses}
          label="Delivery Notes"
          columns={noteColumns}
          emptyText="No delivery notes yet."
          cells={(n) => [
            n.delivery_note_number,
            formatDate(n.delivery_date),
            <StatusBadge status={n.status} plainWhen="CONVERTED" />,
            <button type="button" onClick={() => void view('delivery', n.id)}>
              View
            </button>,
          ]}
        />
      ) : (
        <DocumentPages
          pages={receiptPages}
          statuses={noteStatuses}
          label="Receipt Notes"
          columns={noteColumns}
          emptyText="No receipt notes yet."
          cells={(n) => [
            n.receipt_note_number,
            formatDate(n.receipt_date),
            <StatusBadge status={n.status} plainWhen="CONVERTED" />,
            <button type="button" onClick={() => void view('receipt', n.id)}>
              View
            </button>,
          ]}
        />
      )}
    </div>
  );
}
