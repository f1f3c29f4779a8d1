// The items screen: the company's items with filters, current stock and
// low-stock marks, and the form that creates and edits an item.
//
// The list follows the filters (every keystroke of the search asks again);
// the stock summary and the reorder report are asked once per company and
// again only after a change of an item, since the summary reads every
// movement of the books. An answer to an older request is dropped. While the
// stock figures cannot be read, current stock shows "-" and the list stays.
import { useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import type { Item, UnitOfMeasure } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { useSession } from '../../shell/contexts/SessionContext';
import { formatPercentBp, formatQuantity, formatRupees } from '../../shell/format';
import { ErrorLine, Field } from '../../shell/forms';
import {
  emptyItemForm,
  gstRates,
  gstRateTypes,
  isStockTracked,
  itemFormToInput,
  itemToForm,
  itemToUpdateInput,
  itemTypes,
  itemUpdateInput,
  openingValuePaise,
  validateItemForm,
  type ItemForm,
} from './itemForm';

const nothing: [UnitOfMeasure[], Item[]] = [[], []];

export function gstRateText(item: Pick<Item, 'gst_rate_type' | 'gst_rate_basis_points'>): string {
  return item.gst_rate_type === 'TAXABLE' ? formatPercentBp(item.gst_rate_basis_points ?? 0) : item.gst_rate_type.replace('_', ' ');
}

const rateTypeLabel = (t: string) => t.replace('_', ' ');

// Closing quantity per item over all godowns, and the items below their
// reorder level. Rows of a shape this screen does not know are skipped.
export function readStock(summary: readonly Record<string, unknown>[], reorder: readonly Record<string, unknown>[]) {
  const closing = new Map<string, number>();
  for (const row of summary) {
    if (typeof row.item_id === 'string' && typeof row.closing_qty_scaled === 'number') closing.set(row.item_id, row.closing_qty_scaled);
  }
  const low = new Set(reorder.flatMap((row) => (typeof row.item_id === 'string' ? [row.item_id] : [])));
  return { closing, low };
}

interface Filter {
  search: string;
  item_type: string;
  gst_rate: string;
  status: string;
}

export function Items() {
  const { activeCompany } = useAppData();
  const { session } = useSession();
  const companyId = activeCompany?.id ?? null;
  const role = session?.logged_in ? session.user?.role : undefined;
  const mayDelete = role === 'OWNER' || role === 'ADMIN';

  const [error, setError] = useState<string | null>(null);
  const [filter, setFilter] = useState<Filter>({ search: '', item_type: '', gst_rate: '', status: '' });
  const [lowOnly, setLowOnly] = useState(false);
  const [batchOnly, setBatchOnly] = useState(false);

  const loaded = useCommand(
    companyId
      ? () =>
          Promise.all([
            commandApi.listUnitsOfMeasure(companyId),
            commandApi.listItems(companyId, {
              search: filter.search === '' ? null : filter.search,
              item_type: filter.item_type === '' ? null : filter.item_type,
              gst_rate_basis_points: filter.gst_rate === '' ? null : Number(filter.gst_rate),
              status: filter.status === '' ? null : filter.status,
            }),
          ])
      : null,
    [companyId, filter],
    {
      onError: setError,
    },
  );
  const [units, items] = loaded.data ?? nothing;
  const stock = useCommand(
    companyId
      ? async () => {
          const [summary, reorder] = await Promise.all([commandApi.getStockSummary(companyId, null), commandApi.getReorderReport(companyId)]);
          return readStock(summary as unknown as Record<string, unknown>[], reorder as unknown as Record<string, unknown>[]);
        }
      : null,
    [companyId],
  );

  // Closed, new (no item), or one item being edited.
  const [editing, setEditing] = useState<{ item: Item | null } | null>(null);
  const [form, setForm] = useState<ItemForm>(() => emptyItemForm(undefined));
  const [formError, setFormError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const editedId = editing?.item?.id ?? null;
  const advanced = useCommand(
    companyId && editedId
      ? async () => {
          const [bom, amazon, flipkart] = await Promise.all([
            commandApi.getBomForItem(companyId, editedId),
            commandApi.listItemMappings(companyId, 'AMAZON'),
            commandApi.listItemMappings(companyId, 'FLIPKART'),
          ]);
          const count = (rows: readonly unknown[]) => rows.filter((r) => (r as { item_id?: unknown }).item_id === editedId).length;
          return { bom: bom !== null, amazon: count(amazon), flipkart: count(flipkart) };
        }
      : null,
    [companyId, editedId],
  );

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>Items</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  // A new filter starts with a clear error line.
  const changeFilter = (next: Filter) => {
    setError(null);
    setFilter(next);
  };

  const reloadAll = async () => {
    await loaded.reload();
    await stock.reload();
  };

  const openNew = () => {
    setForm(emptyItemForm(units[0]?.id));
    setFormError(null);
    setEditing({ item: null });
  };
  const openEdit = (item: Item) => {
    setForm(itemToForm(item));
    setFormError(null);
    setEditing({ item });
  };
  const set = <K extends keyof ItemForm>(key: K, value: ItemForm[K]) => setForm((f) => ({ ...f, [key]: value }));

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!editing) return;
    setFormError(null);
    const invalid = validateItemForm(form);
    if (invalid) {
      setFormError(invalid);
      return;
    }
    setSaving(true);
    try {
      if (editing.item) await commandApi.updateItem(companyId, itemUpdateInput(editing.item, form));
      else await commandApi.createItem(companyId, itemFormToInput(form));
      setEditing(null);
      await reloadAll();
    } catch (e) {
      setFormError(String(e));
    } finally {
      setSaving(false);
    }
  };

  const flipStatus = async (item: Item) => {
    try {
      await commandApi.updateItem(companyId, { ...itemToUpdateInput(item), status: item.status === 'ACTIVE' ? 'INACTIVE' : 'ACTIVE' });
      await reloadAll();
    } catch (e) {
      setError(String(e));
    }
  };

  const remove = async (item: Item) => {
    const question = `Delete item ${item.name}?\n\nOnly unused items can be permanently deleted. This action will be recorded in the audit trail.`;
    if (!window.confirm(question)) return;
    setError(null);
    try {
      await commandApi.deleteItem(companyId, item.id);
      await reloadAll();
    } catch (e) {
      setError(String(e));
    }
  };

  const low = stock.data?.low;
  const shown = items.filter((i) => (!lowOnly || (low?.has(i.id) ?? false)) && (!batchOnly || i.batch_tracking));
  const currentStock = (i: Item) => {
    if (i.item_type === 'SERVICE' || !i.track_inventory) return 'N/A';
    if (!stock.data) return '-';
    return (
      <>
        {formatQuantity(stock.data.closing.get(i.id) ?? 0)}
        {stock.data.low.has(i.id) && (
          <>
            {' '}
            <span className="badge danger">Low</span>
          </>
        )}
      </>
    );
  };

  const tracked = isStockTracked(form);
  const value = openingValuePaise(form);
  const summary = advanced.data;

  return (
    <div className="screen">
      <div className="screen-header">
        <h1>Masters › Items</h1>
        <button type="button" onClick={() => (editing ? setEditing(null) : openNew())}>
          {editing ? 'Cancel' : '+ New Item'}
        </button>
      </div>
      <ErrorLine error={error} />

      {editing && (
        <form className="card" onSubmit={save} aria-label={editing.item ? 'Edit Item' : 'New Item'}>
          <h3 className="form-section-label">Item Identity</h3>
          <div className="form-grid">
            <Field label="Item Name *">
              <input value={form.name} required onChange={(e) => set('name', e.target.value)} />
            </Field>
            <Field label="Item Type *">
              <select value={form.item_type} onChange={(e) => set('item_type', e.target.value)}>
                {itemTypes.map((t) => (
                  <option key={t} value={t}>
                    {t}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Item Code">
              <input value={form.item_code} placeholder="Optional internal SKU" onChange={(e) => set('item_code', e.target.value)} />
            </Field>
            <Field label="Barcode">
              <input value={form.barcode} placeholder="Optional, scanner-compatible" onChange={(e) => set('barcode', e.target.value)} />
            </Field>
            <Field label="Unit *">
              <select value={form.unit_id} required onChange={(e) => set('unit_id', e.target.value)}>
                <option value="" disabled>
                  Select a unit
                </option>
                {units.map((u) => (
                  <option key={u.id} value={u.id}>
                    {u.name} ({u.code})
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Category">
              <input value={form.category} onChange={(e) => set('category', e.target.value)} />
            </Field>
            <Field label="Brand">
              <input value={form.brand} onChange={(e) => set('brand', e.target.value)} />
            </Field>
            {editing.item && (
              <Field label="Status">
                <select value={form.status} onChange={(e) => set('status', e.target.value)}>
                  <option value="ACTIVE">ACTIVE</option>
                  <option value="INACTIVE">INACTIVE</option>
                </select>
              </Field>
            )}
          </div>

          <h3 className="form-section-label">Tax Information</h3>
          <div className="form-grid">
            <Field label={form.item_type === 'SERVICE' ? 'SAC Code' : 'HSN Code'}>
              <input value={form.hsn_sac} inputMode="numeric" placeholder="4-8 digits" onChange={(e) => set('hsn_sac', e.target.value)} />
            </Field>
            <Field label="GST Rate Type">
              <select value={form.gst_rate_type} onChange={(e) => set('gst_rate_type', e.target.value)}>
                {gstRateTypes.map((t) => (
                  <option key={t} value={t}>
                    {rateTypeLabel(t)}
                  </option>
                ))}
              </select>
            </Field>
            {form.gst_rate_type === 'TAXABLE' && (
              <Field label="GST Rate">
                <select value={form.gst_rate_basis_points} onChange={(e) => set('gst_rate_basis_points', Number(e.target.value))}>
                  {gstRates.map((r) => (
                    <option key={r} value={r}>
                      {formatPercentBp(r)}
                    </option>
                  ))}
                </select>
              </Field>
            )}
          </div>

          {form.item_type !== 'SERVICE' && (
            <>
              <h3 className="form-section-label">Inventory &amp; Opening Stock</h3>
              <div className="form-grid">
                <Field label="Track Inventory" className="checkbox wide">
                  <input type="checkbox" checked={form.track_inventory} onChange={(e) => set('track_inventory', e.target.checked)} />
                </Field>
                {tracked && (
                  <>
                    <Field label="Opening Quantity">
                      <input inputMode="decimal" value={form.opening_qty} onChange={(e) => set('opening_qty', e.target.value)} />
                    </Field>
                    <Field label="Opening Rate (₹)">
                      <input inputMode="decimal" value={form.opening_rate_rupees} onChange={(e) => set('opening_rate_rupees', e.target.value)} />
                    </Field>
                    <Field label="Opening Value (calculated)">
                      <input readOnly value={value === null ? '-' : formatRupees(value)} />
                    </Field>
                    <Field label="Batch Tracking" className="checkbox">
                      <input type="checkbox" checked={form.batch_tracking} onChange={(e) => set('batch_tracking', e.target.checked)} />
                    </Field>
                    <Field label="Expiry Tracking" className="checkbox">
                      <input type="checkbox" checked={form.expiry_tracking} onChange={(e) => set('expiry_tracking', e.target.checked)} />
                    </Field>
                    <Field label="Reorder Level">
                      <input inputMode="decimal" value={form.reorder_level} placeholder="Optional" onChange={(e) => set('reorder_level', e.target.value)} />
                    </Field>
                  </>
                )}
              </div>
            </>
          )}

          <div className="form-grid">
            <Field label="Description" className="wide">
              <textarea rows={3} value={form.description} onChange={(e) => set('description', e.target.value)} />
            </Field>
          </div>

          {editing.item && (
            <section aria-label="Advanced Features">
              <h3 className="form-section-label">Advanced Features</h3>
              <dl className="item-advanced">
                <dt>Batch &amp; Expiry</dt>
                <dd>{form.batch_tracking || form.expiry_tracking ? 'Configured' : 'Not configured'}</dd>
                <dt>BOM / Manufacturing</dt>
                <dd>{summary ? (summary.bom ? 'Configured' : 'Not configured') : 'Loading...'}</dd>
                <dt>Amazon Mapping</dt>
                <dd>{summary ? `${summary.amazon} mapping(s)` : 'Loading...'}</dd>
                <dt>Flipkart Mapping</dt>
                <dd>{summary ? `${summary.flipkart} mapping(s)` : 'Loading...'}</dd>
              </dl>
              <p className="muted small">Manage these under Items &amp; Stock › Batch/BOM/Marketplace screens.</p>
            </section>
          )}

          <ErrorLine error={formError} />
          <div className="actions">
            <button type="submit" className="primary" disabled={saving}>
              {saving ? 'Saving...' : editing.item ? 'Save Item' : 'Create Item'}
            </button>
          </div>
        </form>
      )}

      <div className="filter-row">
        <input
          type="search"
          placeholder="Search name or code..."
          aria-label="Search items"
          value={filter.search}
          onChange={(e) => changeFilter({ ...filter, search: e.target.value })}
        />
        <select aria-label="Type filter" value={filter.item_type} onChange={(e) => changeFilter({ ...filter, item_type: e.target.value })}>
          <option value="">All Types</option>
          {itemTypes.map((t) => (
            <option key={t} value={t}>
              {t}
            </option>
          ))}
        </select>
        <select aria-label="GST rate filter" value={filter.gst_rate} onChange={(e) => changeFilter({ ...filter, gst_rate: e.target.value })}>
          <option value="">All GST Rates</option>
          {gstRates.map((r) => (
            <option key={r} value={r}>
              {formatPercentBp(r)}
            </option>
          ))}
        </select>
        <select aria-label="Status filter" value={filter.status} onChange={(e) => changeFilter({ ...filter, status: e.target.value })}>
          <option value="">All Statuses</option>
          <option value="ACTIVE">ACTIVE</option>
          <option value="INACTIVE">INACTIVE</option>
        </select>
        <label className="field checkbox">
          <span>Low Stock</span>
          <input type="checkbox" checked={lowOnly} onChange={(e) => setLowOnly(e.target.checked)} />
        </label>
        <label className="field checkbox">
          <span>Batch Enabled</span>
          <input type="checkbox" checked={batchOnly} onChange={(e) => setBatchOnly(e.target.checked)} />
        </label>
      </div>

      {loaded.loading ? (
        <p className="muted">Loading...</p>
      ) : (
        <table className="data-table">
          <thead>
            <tr>
              <th>Item Name</th>
              <th>Item Code</th>
              <th>Type</th>
              <th>HSN/SAC</th>
              <th>GST Rate</th>
              <th>Unit</th>
              <th>Opening Qty</th>
              <th>Current Stock</th>
              <th>Opening Value</th>
              <th>Status</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {shown.length === 0 ? (
              <tr>
                <td colSpan={11} className="muted">
                  No items found.
                </td>
              </tr>
            ) : (
              shown.map((i) => (
                <tr key={i.id}>
                  <td>{i.name}</td>
                  <td>{i.item_code ?? '-'}</td>
                  <td>{i.item_type}</td>
                  <td>{i.hsn_sac || '-'}</td>
                  <td>{gstRateText(i)}</td>
                  <td>{i.unit_code}</td>
                  <td>{i.track_inventory ? formatQuantity(i.opening_qty_milli) : '-'}</td>
                  <td>{currentStock(i)}</td>
                  <td>{i.track_inventory ? formatRupees(i.opening_value_paise) : '-'}</td>
                  <td>
                    <span className={i.status === 'ACTIVE' ? 'badge' : 'badge muted'}>{i.status}</span>
                  </td>
                  <td className="actions-cell">
                    <button type="button" onClick={() => openEdit(i)}>
                      Edit
                    </button>
                    <button type="button" onClick={() => void flipStatus(i)}>
                      {i.status === 'ACTIVE' ? 'Deactivate' : 'Activate'}
                    </button>
                    {mayDelete && (
                      <button type="button" onClick={() => void remove(i)}>
                        Delete
                      </button>
                    )}
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      )}
    </div>
  );
}
