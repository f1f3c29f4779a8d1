// Delivery notes and receipt notes: goods that leave or arrive before they
// are invoiced. The screen opens on the entry form (a save keeps it open for
// the next note), lists the notes of either kind, shows one of each, and
// turns a note into a posted invoice. Only stock-tracked goods are offered.
// The place of supply starts at the party's state, else the company's, and
// is on show: the conversion taxes from it, so an out-of-state party gets IGST.
//
// The screen puts together what it holds besides the form
// (useGoodsNotesState), the life of the entry form (useDocumentForm) and
// what is read and written (useGoodsNotesData); this file is the view.
import type { Item } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { currentFinancialYear, defaultDateInYear, formatDate, formatQuantity, formatRupees, lineAmountPaise } from '../../shell/format';
import { ErrorLine } from '../../shell/forms';
import type { ScreenEntry } from '../../shell/navigation/screenRegistry';
import { printCenterEntry } from '../print/printCenterEntry';
import { FlashLine, InvoiceFormFrame, NothingToEnter } from '../vouchers/invoice/InvoiceListPage';
import { DocumentLinesForm, newDocumentForm } from './DocumentLinesForm';
import { placeOfSupplyFor } from './documentLines';
import { DocumentPages, StatusBadge, SupplierInvoiceFields } from './tradeParts';
import { useDocumentForm } from './useDocumentForm';
import { useGoodsNotesData } from './useGoodsNotesData';
import { goodsNoteDirty, useGoodsNotesState, type GoodsTab, type ViewedNote } from './useGoodsNotesState';

export { goodsNoteDirty, type GoodsTab } from './useGoodsNotesState';

const noteStatuses = [
  { value: 'ACTIVE', label: 'Active' },
  { value: 'CONVERTED', label: 'Converted' },
] as const;

export function GoodsNotesScreen({ initialSubTab, onNavigate, startOnList = false }: { initialSubTab?: string; onNavigate?: (entry: ScreenEntry) => void; startOnList?: boolean }) {
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const companyState = activeCompany?.state ?? '';
  const year = currentFinancialYear(financialYears);
  const state = useGoodsNotesState(initialSubTab, year);
  const { tab, setTab, isDelivery, kind, delivery, receipt, supplierInvoice, setSupplierInvoice } = state;
  const entry = useDocumentForm({
    initialOpen: !startOnList,
    initialForm: () => newDocumentForm(defaultDateInYear(year), companyState),
    isDirty: (f) => goodsNoteDirty(tab, f),
    registers: isDelivery,
  });
  const { form } = entry;
  const data = useGoodsNotesData(companyId, companyState, year, state, entry);
  const { pageError, flash, formRef, customers, suppliers, parties, stockItems, deliveryPages, receiptPages, previewNumber } = data;
  const { view, startNew, save, convertDelivery, convertReceipt } = data;

  if (!activeCompany || !companyId || !year) return <NothingToEnter title="Delivery / Receipt Notes" hasCompany={companyId !== null} />;

  const itemOf = new Map<string, Item>(stockItems.records.map((i) => [i.id, i]));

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
          <button type="button" onClick={() => state.closeViewed(which)}>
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
