// Bills of material and manufacturing entries. A manufacturing entry
// consumes the BOM's components and produces the finished item through stock
// movements only; it posts no accounting entry. The screen shows each BOM's
// status but offers no way to change it. The BOMs are read a page at a time
// in the core's order (the finished item's id), filtered by status and
// searched by the finished item's name, code or barcode in the core.
//
// The screen puts together what the user types (useManufacturingState) and
// what is read and written (useManufacturingData); this file is the view.
import type { Item } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatRupees } from '../../shell/format';
import { DateInput, ErrorLine, Field } from '../../shell/forms';
import { LoadMore } from '../../shell/LoadMore';
import { LongText } from '../../shell/LongText';
import { itemOption, MasterPicker } from '../vouchers/kit/MasterPicker';
import type { MasterRecords } from '../vouchers/kit/masterRecords';
import { plainQuantity } from './quantity';
import { useManufacturingData } from './useManufacturingData';
import { useManufacturingState } from './useManufacturingState';

export { bomComponents, bomFilter, type ComponentRow } from './useManufacturingState';

// The items of `master` but the one of `id`: a component is never its own finished item.
function without(master: MasterRecords<Item>, id: string): MasterRecords<Item> {
  if (id === '') return master;
  return { ...master, records: master.records.filter((i) => i.id !== id), find: async (text) => (await master.find(text)).filter((i) => i.id !== id) };
}

export function Manufacturing() {
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const state = useManufacturingState();
  const { status, setStatus, search, setSearch, finishedId, rows, setRow } = state;
  const { produceId, setProduceId, quantity, setQuantity, date, setDate } = state;
  const { error, lists, boms, items, nameOf, shown, result, view, save, produce } = useManufacturingData(companyId, financialYears, state);

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>Manufacturing</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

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
              <button type="button" onClick={() => state.removeRow(r.key)}>
                Remove
              </button>
            </div>
          ))}
          <div className="actions">
            <button type="button" onClick={state.addRow}>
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
