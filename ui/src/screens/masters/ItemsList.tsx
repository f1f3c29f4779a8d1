// The list side of the items screen: the filters (the query's own and the
// two applied here to the rows read so far, low stock and batch tracking) and
// the table of items with their current stock and actions, read a page at a
// time. While the stock figures cannot be read,
// current stock shows "-" and the list stays.
import type { ReactNode } from 'react';
import type { Item } from '../../api/records';
import { formatPercentBp, formatQuantity, formatRupees } from '../../shell/format';
import { gstRates, itemTypes } from './itemForm';
import type { ItemsFilter, ItemStock } from './useItemsData';

export function gstRateText(item: Pick<Item, 'gst_rate_type' | 'gst_rate_basis_points'>): string {
  return item.gst_rate_type === 'TAXABLE' ? formatPercentBp(item.gst_rate_basis_points ?? 0) : item.gst_rate_type.replace('_', ' ');
}

export interface ItemsListProps {
  filter: ItemsFilter;
  onFilter: (next: ItemsFilter) => void;
  lowOnly: boolean;
  onLowOnly: (on: boolean) => void;
  batchOnly: boolean;
  onBatchOnly: (on: boolean) => void;
  items: readonly Item[];
  loading: boolean;
  stock: ItemStock | undefined;
  mayDelete: boolean;
  onEdit: (item: Item) => void;
  onFlipStatus: (item: Item) => void;
  onRemove: (item: Item) => void;
  // The foot that reads the next page.
  more?: ReactNode;
}

export function ItemsList({ filter, onFilter, lowOnly, onLowOnly, batchOnly, onBatchOnly, items, loading, stock, mayDelete, onEdit, onFlipStatus, onRemove, more }: ItemsListProps) {
  const low = stock?.low;
  const shown = items.filter((i) => (!lowOnly || (low?.has(i.id) ?? false)) && (!batchOnly || i.batch_tracking));
  const currentStock = (i: Item) => {
    if (i.item_type === 'SERVICE' || !i.track_inventory) return 'N/A';
    if (!stock) return '-';
    return (
      <>
        {formatQuantity(stock.closing.get(i.id) ?? 0)}
        {stock.low.has(i.id) && (
          <>
            {' '}
            <span className="badge danger">Low</span>
          </>
        )}
      </>
    );
  };

  return (
    <>
      <div className="filter-row">
        <input
          type="search"
          placeholder="Search name or code..."
          aria-label="Search items"
          value={filter.search}
          onChange={(e) => onFilter({ ...filter, search: e.target.value })}
        />
        <select aria-label="Type filter" value={filter.item_type} onChange={(e) => onFilter({ ...filter, item_type: e.target.value })}>
          <option value="">All Types</option>
          {itemTypes.map((t) => (
            <option key={t} value={t}>
              {t}
            </option>
          ))}
        </select>
        <select aria-label="GST rate filter" value={filter.gst_rate} onChange={(e) => onFilter({ ...filter, gst_rate: e.target.value })}>
          <option value="">All GST Rates</option>
          {gstRates.map((r) => (
            <option key={r} value={r}>
              {formatPercentBp(r)}
            </option>
          ))}
        </select>
        <select aria-label="Status filter" value={filter.status} onChange={(e) => onFilter({ ...filter, status: e.target.value })}>
          <option value="">All Statuses</option>
          <option value="ACTIVE">ACTIVE</option>
          <option value="INACTIVE">INACTIVE</option>
        </select>
        <label className="field checkbox">
          <span>Low Stock</span>
          <input type="checkbox" checked={lowOnly} onChange={(e) => onLowOnly(e.target.checked)} />
        </label>
        <label className="field checkbox">
          <span>Batch Enabled</span>
          <input type="checkbox" checked={batchOnly} onChange={(e) => onBatchOnly(e.target.checked)} />
        </label>
      </div>

      {loading ? (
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
                    <button type="button" onClick={() => onEdit(i)}>
                      Edit
                    </button>
                    <button type="button" onClick={() => onFlipStatus(i)}>
                      {i.status === 'ACTIVE' ? 'Deactivate' : 'Activate'}
                    </button>
                    {mayDelete && (
                      <button type="button" onClick={() => onRemove(i)}>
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
      {more}
    </>
  );
}
