// The price-lists screen: the company's price lists, the dated rates of the
// open list, and the assignment of a list as a customer's default.
//
// Rates only pre-fill invoice lines; nothing here posts. Every rate added
// here is open-ended: the screen sends no end date.
import { useEffect, useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import type { Item, Ledger, PriceList, PriceListItem } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatDate, formatRupees, isValidAmount, parseAmountPaise, todayIso } from '../../shell/format';
import { DateInput, ErrorLine, Field, MoneyInput } from '../../shell/forms';
import { localSource } from '../vouchers/dataSource';
import { itemOption, ledgerOption, MasterPicker } from '../vouchers/kit/MasterPicker';
import { itemReader, partyReader, useMasterRecords } from '../vouchers/kit/masterRecords';

const noLists: PriceList[] = [];
const noRates: PriceListItem[] = [];

export function PriceLists() {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [error, setError] = useState<string | null>(null);
  const loaded = useCommand(companyId ? () => commandApi.listPriceLists(companyId) : null, [companyId], { onError: setError });
  const lists = loaded.data ?? noLists;
  // The active items and the customers (of any status), each read a page at a
  // time as it is searched.
  const items = useMasterRecords<Item>(companyId ? itemReader(companyId, localSource) : null, [companyId], setError);
  const customers = useMasterRecords<Ledger>(companyId ? partyReader(companyId, 'CUSTOMER', localSource) : null, [companyId], setError);

  const [newName, setNewName] = useState('');
  const [open, setOpen] = useState<PriceList | null>(null);
  const openFor = open && companyId ? { companyId, id: open.id } : null;
  const rates = useCommand(openFor ? () => commandApi.listPriceListItems(openFor.companyId, openFor.id) : null, [openFor?.companyId, openFor?.id], {
    onError: setError,
  });
  const [itemId, setItemId] = useState('');
  const [rate, setRate] = useState('0');
  // Today's date on this machine, not the UTC date.
  const [effectiveFrom, setEffectiveFrom] = useState(() => todayIso());
  const [customerId, setCustomerId] = useState('');
  const [assigned, setAssigned] = useState(false);
  // An open list belongs to the company it was opened in.
  useEffect(() => setOpen(null), [companyId]);
  // The open list's items are named: those past the first page are read on for.
  const { ensure: ensureItems, loaded: itemsLoaded } = items;
  useEffect(() => {
    if (rates.data && itemsLoaded) ensureItems(rates.data.map((r) => r.item_id)).catch((e: unknown) => setError(String(e)));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [rates.data, itemsLoaded]);

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>Price Lists</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  const addList = async (event: FormEvent) => {
    event.preventDefault();
    if (newName.trim() === '') return;
    setError(null);
    try {
      await commandApi.createPriceList(companyId, newName.trim());
      setNewName('');
      await loaded.reload();
    } catch (e) {
      setError(String(e));
    }
  };

  const openList = (list: PriceList) => {
    setOpen(list);
    setItemId('');
    setRate('0');
    setAssigned(false);
  };

  const addRate = async (event: FormEvent) => {
    event.preventDefault();
    if (!open || itemId === '') return;
    if (!isValidAmount(rate)) {
      setError('Enter a valid rate');
      return;
    }
    setError(null);
    try {
      await commandApi.addPriceListItem(companyId, open.id, itemId, parseAmountPaise(rate), effectiveFrom, null);
      await rates.reload();
      setItemId('');
      setRate('0');
    } catch (e) {
      setError(String(e));
    }
  };

  const assign = async () => {
    if (!open || customerId === '') return;
    setAssigned(false);
    try {
      await commandApi.setCustomerDefaultPriceList(companyId, customerId, open.id);
      setAssigned(true);
    } catch (e) {
      setError(String(e));
    }
  };

  const flipStatus = async (list: PriceList) => {
    try {
      await commandApi.setPriceListStatus(companyId, list.id, list.status === 'ACTIVE' ? 'INACTIVE' : 'ACTIVE');
      await loaded.reload();
    } catch (e) {
      setError(String(e));
    }
  };

  const itemName = new Map(items.records.map((i) => [i.id, i.name]));

  return (
    <div className="screen">
      <h1>Masters › Price Lists</h1>
      <p className="muted small">
        Retail / Wholesale / Dealer (or any names you choose) price lists. Assign a customer's default list from the Ledgers page. Rates here only pre-fill an
        invoice line — the amount actually posted is always what the invoice line says.
      </p>
      <form className="filter-row" onSubmit={addList}>
        <input
          aria-label="New price list name"
          placeholder="New price list name (e.g. Wholesale)"
          value={newName}
          onChange={(e) => setNewName(e.target.value)}
        />
        <button type="submit">+ Add Price List</button>
      </form>
      <ErrorLine error={error} />

      <div className="price-list-panels">
        <div className="card">
          {loaded.loading ? (
            <p className="muted">Loading...</p>
          ) : lists.length === 0 ? (
            <p className="muted">No price lists yet.</p>
          ) : (
            <table className="data-table" aria-label="Price lists">
              <thead>
                <tr>
                  <th>Name</th>
                  <th>Status</th>
                  <th>Actions</th>
                </tr>
              </thead>
              <tbody>
                {lists.map((l) => (
                  <tr key={l.id}>
                    <td>{l.name}</td>
                    <td>
                      <span className={l.status === 'ACTIVE' ? 'badge' : 'badge muted'}>{l.status}</span>
                    </td>
                    <td className="actions-cell">
                      <button type="button" onClick={() => openList(l)}>
                        Open
                      </button>
                      <button type="button" onClick={() => void flipStatus(l)}>
                        {l.status === 'ACTIVE' ? 'Deactivate' : 'Activate'}
                      </button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>

        {open && (
          <section className="card" aria-label={open.name}>
            <h2>{open.name}</h2>
            <div className="filter-row">
              <Field label="Set as default for customer">
                <MasterPicker
                  master={customers}
                  toOption={ledgerOption}
                  value={customerId}
                  onChange={(id) => {
                    setCustomerId(id);
                    setAssigned(false);
                  }}
                  ariaLabel="Set as default for customer"
                  placeholder="Select customer"
                />
              </Field>
              <button type="button" onClick={() => void assign()}>
                Assign
              </button>
              {assigned && <span className="muted small">Assigned.</span>}
            </div>

            <form className="filter-row" onSubmit={addRate}>
              <Field label="Item">
                <MasterPicker master={items} toOption={itemOption} value={itemId} onChange={setItemId} ariaLabel="Item" placeholder="Select item" />
              </Field>
              <Field label="Rate">
                <MoneyInput value={rate} onChange={(text) => setRate(text)} />
              </Field>
              <Field label="Effective From">
                <DateInput value={effectiveFrom} onChange={setEffectiveFrom} />
              </Field>
              <button type="submit">+ Add Rate</button>
            </form>

            <table className="data-table" aria-label="Rates">
              <thead>
                <tr>
                  <th>Item</th>
                  <th>Rate</th>
                  <th>From</th>
                  <th>To</th>
                </tr>
              </thead>
              <tbody>
                {(rates.data ?? noRates).map((r) => (
                  <tr key={r.id}>
                    <td>{itemName.get(r.item_id) ?? r.item_id}</td>
                    <td>{formatRupees(r.rate_paise)}</td>
                    <td>{formatDate(r.effective_from)}</td>
                    <td>{r.effective_to ? formatDate(r.effective_to) : '-'}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </section>
        )}
      </div>
    </div>
  );
}
