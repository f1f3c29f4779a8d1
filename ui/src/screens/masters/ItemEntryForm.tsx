// The item form: identity, tax, inventory with the opening stock, the
// description and, for a stored item, a summary of its advanced features.
// The fields are the screen's (useItemFormState); the checks and the save are
// the screen's too.
import type { FormEvent } from 'react';
import type { Item, UnitOfMeasure } from '../../api/records';
import { formatPercentBp, formatRupees } from '../../shell/format';
import { ErrorLine, Field, firstFieldRef, submitOnSaveKeys } from '../../shell/forms';
import { gstRates, gstRateTypes, isStockTracked, itemTypes, openingValuePaise, type ItemForm } from './itemForm';
import type { ItemAdvancedSummary } from './useItemsData';

const rateTypeLabel = (t: string) => t.replace('_', ' ');

export interface ItemEntryFormProps {
  // The stored item being edited; null for a new one.
  editing: { item: Item | null };
  form: ItemForm;
  set: <K extends keyof ItemForm>(key: K, value: ItemForm[K]) => void;
  units: readonly UnitOfMeasure[];
  summary: ItemAdvancedSummary | undefined;
  formError: string | null;
  saving: boolean;
  onSave: (event: FormEvent) => void;
}

export function ItemEntryForm({ editing, form, set, units, summary, formError, saving, onSave }: ItemEntryFormProps) {
  const tracked = isStockTracked(form);
  const value = openingValuePaise(form);
  return (
    <form ref={firstFieldRef} className="card" onSubmit={onSave} onKeyDown={submitOnSaveKeys} aria-label={editing.item ? 'Edit Item' : 'New Item'}>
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
  );
}
