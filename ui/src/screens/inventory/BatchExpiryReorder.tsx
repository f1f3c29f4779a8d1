// The batches of batch-tracked items (list and add) and the expiry, reorder
// and stock-ageing reports. The error line keeps its text until another
// error replaces it: a later success does not clear it.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { ExpiryReportRow, Item, ItemBatch, ReorderReportRow, StockAgeingRow } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatDate, isValidQuantity, parseQuantityMilli, todayIso } from '../../shell/format';
import { DateInput, ErrorLine, Field } from '../../shell/forms';
import { LongText } from '../../shell/LongText';
import { localSource } from '../vouchers/dataSource';
import { itemOption, MasterPicker } from '../vouchers/kit/MasterPicker';
import { itemReader, useMasterRecords } from '../vouchers/kit/masterRecords';
import { plainQuantity } from './quantity';

const batchTracked = (item: Item) => item.batch_tracking;

interface Reports {
  expiry: ExpiryReportRow[];
  reorder: ReorderReportRow[];
  ageing: StockAgeingRow[];
}

// One cell across the table when it has no rows.
function Empty({ columns, text }: { columns: number; text: string }) {
  return (
    <tr>
      <td colSpan={columns} className="muted">
        {text}
      </td>
    </tr>
  );
}

export function BatchExpiryReorder() {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [error, setError] = useState<string | null>(null);
  // The batch-tracked items of any status, read a page at a time as they are searched.
  const items = useMasterRecords<Item>(companyId ? itemReader(companyId, localSource, undefined, batchTracked, null) : null, [companyId], setError);

  const [itemId, setItemId] = useState('');
  const [batches, setBatches] = useState<ItemBatch[]>([]);
  const [batchNumber, setBatchNumber] = useState('');
  const [expiry, setExpiry] = useState('');
  const [opening, setOpening] = useState('0');
  const [reports, setReports] = useState<Reports>({ expiry: [], reorder: [], ageing: [] });

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>Inventory › Batch / Expiry / Reorder</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  const loadBatches = async () => {
    try {
      setBatches(await commandApi.listItemBatches(companyId, itemId));
    } catch (e) {
      setError(String(e));
    }
  };

  const addBatch = async () => {
    // The opening quantity is read from its text, never through a float: a
    // typed 2.01 is 2010 thousandths exactly.
    const text = opening.trim();
    if (!isValidQuantity(text)) {
      setError('Opening quantity must be a number with at most three decimals');
      return;
    }
    try {
      await commandApi.createItemBatch(companyId, {
        item_id: itemId,
        batch_number: batchNumber,
        expiry_date: expiry === '' ? null : expiry,
        opening_qty_milli: parseQuantityMilli(text),
      });
      setBatchNumber('');
      setExpiry('');
      setOpening('0');
      await loadBatches();
    } catch (e) {
      setError(String(e));
    }
  };

  const loadReports = async () => {
    const asOf = todayIso();
    try {
      const [expiryRows, reorder, ageing] = await Promise.all([
        commandApi.getExpiryReport(companyId, asOf),
        commandApi.getReorderReport(companyId),
        commandApi.getStockAgeingReport(companyId, asOf),
      ]);
      setReports({ expiry: expiryRows, reorder, ageing });
    } catch (e) {
      setError(String(e));
    }
  };

  return (
    <div className="screen">
      <h1>Inventory › Batch / Expiry / Reorder</h1>
      <p className="muted">
        Batch tracking, expiry, and reorder level are opt-in per item (edit an item to enable them). Nothing here changes behavior for items that
        don&apos;t use these fields.
      </p>
      <ErrorLine error={error} />

      <section className="card">
        <div className="form-grid">
          <Field label="Item">
            <MasterPicker master={items} toOption={itemOption} value={itemId} onChange={setItemId} ariaLabel="Item" placeholder="Select item" />
          </Field>
          <div className="actions">
            <button type="button" disabled={itemId === ''} onClick={() => void loadBatches()}>
              Load Batches
            </button>
          </div>
          <Field label="Batch Number">
            <input value={batchNumber} onChange={(e) => setBatchNumber(e.target.value)} />
          </Field>
          <Field label="Expiry Date">
            <DateInput value={expiry} onChange={setExpiry} />
          </Field>
          <Field label="Opening Quantity">
            <input value={opening} inputMode="decimal" onChange={(e) => setOpening(e.target.value)} />
          </Field>
          <div className="actions">
            <button type="button" disabled={itemId === '' || batchNumber === ''} onClick={() => void addBatch()}>
              + Add Batch
            </button>
          </div>
        </div>
        {batches.length === 0 ? (
          <p className="muted">No batches loaded.</p>
        ) : (
          <ul aria-label="Batches">
            {batches.map((b) => (
              <li key={b.id}>
                <strong className="long-text" title={b.batch_number}>
                  {b.batch_number}
                </strong>
                {b.expiry_date && <span className="small muted"> expires {formatDate(b.expiry_date)}</span>}
              </li>
            ))}
          </ul>
        )}
      </section>

      <section className="card">
        <div className="screen-header">
          <h2>Reports</h2>
          <div className="actions">
            <button type="button" onClick={() => void loadReports()}>
              Load Reports
            </button>
          </div>
        </div>

        <h3>Expiry</h3>
        <table aria-label="Expiry">
          <thead>
            <tr>
              <th>Item</th>
              <th>Batch</th>
              <th>Expiry</th>
              <th>Qty</th>
              <th>Bucket</th>
            </tr>
          </thead>
          <tbody>
            {reports.expiry.length === 0 ? (
              <Empty columns={5} text="No expiry data." />
            ) : (
              reports.expiry.map((r) => (
                <tr key={r.batch_id}>
                  <td>
                    <LongText text={r.item_name} />
                  </td>
                  <td>{r.batch_number}</td>
                  <td>{formatDate(r.expiry_date)}</td>
                  <td>{plainQuantity(r.closing_qty_scaled)}</td>
                  <td>
                    <span className={r.bucket === 'EXPIRED' ? 'badge' : 'badge muted'}>{r.bucket}</span>
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </table>

        <h3>Reorder</h3>
        <table aria-label="Reorder">
          <thead>
            <tr>
              <th>Item</th>
              <th>Closing Qty</th>
              <th>Reorder Level</th>
              <th>Shortfall</th>
            </tr>
          </thead>
          <tbody>
            {reports.reorder.length === 0 ? (
              <Empty columns={4} text="No items below reorder level." />
            ) : (
              reports.reorder.map((r) => (
                <tr key={r.item_id}>
                  <td>
                    <LongText text={r.item_name} />
                  </td>
                  <td>{plainQuantity(r.closing_qty_scaled)}</td>
                  <td>{plainQuantity(r.reorder_level_milli)}</td>
                  <td>{plainQuantity(r.shortfall_scaled)}</td>
                </tr>
              ))
            )}
          </tbody>
        </table>

        <h3>Stock Ageing (Inbound, Basic)</h3>
        <table aria-label="Stock Ageing">
          <thead>
            <tr>
              <th>Item</th>
              <th>Bucket</th>
              <th>Quantity</th>
            </tr>
          </thead>
          <tbody>
            {reports.ageing.length === 0 ? (
              <Empty columns={3} text="No ageing data." />
            ) : (
              reports.ageing.map((r) => (
                <tr key={`${r.item_id}:${r.bucket}`}>
                  <td>
                    <LongText text={r.item_name} />
                  </td>
                  <td>{r.bucket}</td>
                  <td>{plainQuantity(r.quantity_scaled)}</td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      </section>
    </div>
  );
}
