// Bills of material and manufacturing entries. A manufacturing entry
// consumes the BOM's components and produces the finished item through stock
// movements only; it posts no accounting entry. The screen shows each BOM's
// status but offers no way to change it. The BOMs are read a page at a time
// in the core's order (the finished item's id), filtered by status and
// searched by the finished item's name, code or barcode in the core.
import { useEffect, useRef, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { Bom, Item, ManufacturingResult } from '../../api/records';
import { usePagedList } from '../../api/usePagedList';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { currentFinancialYear, formatRupees, isValidQuantity, parseQuantityMilli, todayIso } from '../../shell/format';
import { DateInput, ErrorLine, Field } from '../../shell/forms';
import { LoadMore } from '../../shell/LoadMore';
import { LongText } from '../../shell/LongText';
import { isStockItem } from '../trade/documentLines';
import { localSource } from '../vouchers/dataSource';
import { itemOption, MasterPicker } from '../vouchers/kit/MasterPicker';
import { itemReader, useMasterRecords, type MasterRecords } from '../vouchers/kit/masterRecords';
import { plainQuantity } from './quantity';

// The core's filter for the list's controls: "ALL" and a blank search do not filter.
export function bomFilter(status: string, search: string) {
  return { status: status === 'ALL' ? null : status, search: search.trim() === '' ? null : search };
}

// The items of `master` but the one of `id`: a component is never its own finished item.
function without(master: MasterRecords<Item>, id: string): MasterRecords<Item> {
  if (id === '') return master;
  return { ...master, records: master.records.filter((i) => i.id !== id), find: async (text) => (await master.find(text)).filter((i) => i.id !== id) };
}

export interface ComponentRow {
  key: number;
  itemId: string;
  quantity: string;
}

// The rows a BOM is saved with: those with a component and a valid quantity,
// in screen order; the others are dropped without a word.
export function bomComponents(rows: readonly ComponentRow[]) {
  return rows
    .filter((r) => r.itemId !== '' && isValidQuantity(r.quantity))
    .map((r) => ({ component_item_id: r.itemId, quantity_per_unit_scaled: parseQuantityMilli(r.quantity) }));
}

let nextKey = 0;
const newRow = (): ComponentRow => ({ key: nextKey++, itemId: '', quantity: '1' });

export function Manufacturing() {
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [error, setError] = useState<string | null>(null);

  const [status, setStatus] = useState('ALL');
  const [search, setSearch] = useState('');
  const filter = bomFilter(status, search);
  const lists = usePagedList(companyId ? (page) => commandApi.listBomsPage(companyId, filter, page) : null, [companyId, JSON.stringify(filter)], {
    onError: setError,
  });
  const boms = lists.rows;
  // The active stock-tracked goods, read a page at a time as they are searched.
  const items = useMasterRecords<Item>(companyId ? itemReader(companyId, localSource, 'GOODS', isStockItem) : null, [companyId], setError);
  const nameOf = (id: string) => items.records.find((i) => i.id === id)?.name ?? id;

  const [finishedId, setFinishedId] = useState('');
  const [rows, setRows] = useState<ComponentRow[]>(() => [newRow()]);
  const [shown, setShown] = useState<Bom | null>(null);
  // The finished item last chosen: a late answer for an earlier choice is dropped.
  const viewing = useRef('');

  const [produceId, setProduceId] = useState('');
  const [quantity, setQuantity] = useState('1');
  const [date, setDate] = useState(() => todayIso());
  const [result, setResult] = useState<ManufacturingResult | null>(null);

  // The items named in the BOMs and the result: those past the first page are read on for.
  const { ensure: ensureItems, loaded: itemsLoaded } = items;
  useEffect(() => {
    if (!itemsLoaded) return;
    const ids = [
      ...boms.map((b) => b.finished_item_id),
      ...(shown?.components.map((c) => c.component_item_id) ?? []),
      ...(result?.components_consumed.map((c) => c.item_id) ?? []),
    ];
    ensureItems(ids).catch((e: unknown) => setError(String(e)));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [boms, shown, result, itemsLoaded]);

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>Manufacturing</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  // Chooses the finished item and shows its BOM, nothing when it has none.
  const view = async (id: string) => {
    setFinishedId(id);
    setShown(null);
    viewing.current = id;
    if (id === '') return;
    try {
      const bom = await commandApi.getBomForItem(companyId, id);
      if (viewing.current === id) setShown(bom);
    } catch (e) {
      if (viewing.current === id) setError(String(e));
    }
  };

  const setRow = (key: number, change: Partial<ComponentRow>) => setRows((all) => all.map((r) => (r.key === key ? { ...r, ...change } : r)));

  const save = async () => {
    if (finishedId === '') return;
    const components = bomComponents(rows);
    if (components.length === 0) {
      setError('Add at least one valid component');
      return;
    }
    try {
      setShown(await commandApi.createOrReplaceBom(companyId, { finished_item_id: finishedId, components }));
      setError(null);
      await lists.reload();
    } catch (e) {
      setError(String(e));
    }
  };

  const produce = async () => {
    const year = currentFinancialYear(financialYears);
    if (produceId === '' || !year) return;
    if (!isValidQuantity(quantity)) {
      setError('Enter a valid quantity to produce');
      return;
    }
    setError(null);
    try {
      setResult(
        await commandApi.createManufacturingEntry(companyId, {
          financial_year_id: year.id,
          voucher_date: date,
          finished_item_id: produceId,
          quantity_to_produce_scaled: parseQuantityMilli(quantity),
        }),
      );
    } catch (e) {
      setError(String(e));
    }
  };

  return (
    <div className="screen">
      <h1>Transactions › BOM / Manufacturing</h1>
      <p className="muted">
        A Manufacturing Entry consumes BOM components and produces finished stock through immutable movements only — it never posts an accounting
        entry (no WIP/finished-goods ledgers in this version).
      </p>
      <ErrorLine error={error} />

      <div className="inventory-cards">
        <section className="card" aria-label="Bill of Materials">
          <h2>Bill of Materials</h2>
          <Field label="Finished Item">
            <MasterPicker master={items} toOption={itemOption} value={finishedId} onChange={(id) => void view(id)} ariaLabel="Finished Item" placeholder="Select item" />
          </Field>
          {rows.map((r, index) => (
            <div key={r.key} className="bom-row" role="group" aria-label={`Component ${index + 1}`}>
              <MasterPicker
                master={without(items, finishedId)}
                toOption={itemOption}
                value={r.itemId}
                onChange={(itemId) => setRow(r.key, { itemId })}
                ariaLabel="Component"
                placeholder="Select component"
              />
              <input aria-label="Qty per unit" placeholder="Qty per unit" value={r.quantity} onChange={(e) => setRow(r.key, { quantity: e.target.value })} />
              <button type="button" onClick={() => setRows((all) => all.filter((x) => x.key !== r.key))}>
                Remove
              </button>
            </div>
          ))}
          <div className="actions">
            <button type="button" onClick={() => setRows((all) => [...all, newRow()])}>
              + Add Component
            </button>
            <button type="button" className="primary" onClick={() => void save()}>
              Save BOM
            </button>
          </div>
          {shown && (
            <table aria-label="BOM">
              <thead>
                <tr>
                  <th>Component</th>
                  <th>Qty per unit</th>
                </tr>
              </thead>
              <tbody>
                {shown.components.map((c) => (
                  <tr key={c.id}>
                    <td>
                      <LongText text={nameOf(c.component_item_id)} />
                    </td>
                    <td>{plainQuantity(c.quantity_per_unit_scaled)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          <h3>Existing BOMs</h3>
          <Field label="Status">
            <select aria-label="BOM status" value={status} onChange={(e) => setStatus(e.target.value)}>
              <option value="ALL">All</option>
              <option value="ACTIVE">Active</option>
              <option value="INACTIVE">Inactive</option>
            </select>
          </Field>
          <Field label="Search (finished item name, code or barcode)">
            <input aria-label="Search BOMs" value={search} onChange={(e) => setSearch(e.target.value)} />
          </Field>
          {boms.length === 0 ? (
            <p className="muted">{lists.loading ? 'Loading...' : 'No BOMs found.'}</p>
          ) : (
            <ul aria-label="Existing BOMs">
              {boms.map((b) => (
                <li key={b.id}>
                  {nameOf(b.finished_item_id)} — {b.status}{' '}
                  <button type="button" onClick={() => void view(b.finished_item_id)}>
                    View
                  </button>
                </li>
              ))}
            </ul>
          )}
          <LoadMore list={lists} />
        </section>

        <section className="card" aria-label="Manufacturing Entry">
          <h2>Manufacturing Entry</h2>
          <Field label="Finished Item">
            <MasterPicker master={items} toOption={itemOption} value={produceId} onChange={setProduceId} ariaLabel="Finished Item" placeholder="Select item" />
          </Field>
          <Field label="Quantity to Produce">
            <input value={quantity} inputMode="decimal" onChange={(e) => setQuantity(e.target.value)} />
          </Field>
          <Field label="Date">
            <DateInput value={date} onChange={setDate} />
          </Field>
          <div className="actions">
            <button type="button" className="primary" onClick={() => void produce()}>
              Produce
            </button>
          </div>
          {result && (
            <section className="card" aria-label="Manufacturing Result">
              <p>
                <strong>{result.voucher_number}</strong> — produced {plainQuantity(result.quantity_produced_scaled)} units
              </p>
              <p>
                Total component cost {formatRupees(result.total_component_cost_paise)}
                {result.has_estimated_cost_movements && ' (includes an estimated cost — see below)'}
              </p>
              <table aria-label="Components Consumed">
                <thead>
                  <tr>
                    <th>Component</th>
                    <th>Qty Consumed</th>
                    <th>Cost</th>
                    <th />
                  </tr>
                </thead>
                <tbody>
                  {result.components_consumed.map((c) => (
                    <tr key={c.item_id}>
                      <td>
                        <LongText text={nameOf(c.item_id)} />
                      </td>
                      <td>{plainQuantity(c.quantity_scaled)}</td>
                      <td>{formatRupees(c.cost_paise)}</td>
                      <td>{c.has_estimated_cost && <span className="badge muted">Estimated</span>}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </section>
          )}
        </section>
      </div>
    </div>
  );
}
