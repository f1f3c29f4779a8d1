// E-Commerce › File Import & Product Mapping: a marketplace order file read
// as text and stored as normalized records, then mapped SKU by SKU to the
// company's items. Nothing here posts a voucher.
//
// The session imported here lives only as long as the screen: leaving it
// forgets the session (its records stay stored). The items are read (a page
// at a time, as they are searched) after an import, so the mapping card
// offers items only after one.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { Item, NormalizedMarketplaceRecord } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatDate, formatRupees } from '../../shell/format';
import { localSource } from '../vouchers/dataSource';
import { itemOption, MasterPicker } from '../vouchers/kit/MasterPicker';
import { itemReader, useMasterRecords } from '../vouchers/kit/masterRecords';

export const importSources = [
  { value: 'AMAZON_FILE', label: 'Amazon (file)' },
  { value: 'FLIPKART_FILE', label: 'Flipkart (file)' },
] as const;

export function MarketplaceImport() {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [source, setSource] = useState<string>('AMAZON_FILE');
  const [fileName, setFileName] = useState('');
  const [content, setContent] = useState('');
  const [sessionId, setSessionId] = useState<string | null>(null);
  const [records, setRecords] = useState<NormalizedMarketplaceRecord[]>([]);
  const [sku, setSku] = useState('');
  const [itemId, setItemId] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  // Every item of any status, read again after each import.
  const items = useMasterRecords<Item>(
    companyId && sessionId ? itemReader(companyId, localSource, undefined, undefined, null) : null,
    [companyId, sessionId],
    setError,
  );

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>E-Commerce › Import</h1>
        <p>Select or create a company first.</p>
      </div>
    );
  }

  const choose = (file: File | undefined) => {
    if (!file) return;
    setFileName(file.name);
    setContent('');
    const reader = new FileReader();
    reader.onload = () => setContent(typeof reader.result === 'string' ? reader.result : '');
    reader.onerror = () => setContent('');
    reader.readAsText(file, 'utf-8');
  };

  const importFile = async () => {
    setError(null);
    setMessage(null);
    try {
      const result = await commandApi.importMarketplaceFile(companyId, source, fileName || 'upload.csv', content);
      setSessionId(result.session_id);
      setMessage(`Imported ${result.record_count} normalized record(s).`);
      setRecords(await commandApi.listNormalizedRecords(companyId, result.session_id));
    } catch (e) {
      setError(String(e));
    }
  };

  const addMapping = async () => {
    setError(null);
    try {
      await commandApi.createItemMapping(companyId, { item_id: itemId, source, external_sku: sku });
      setSku('');
      setItemId('');
      if (sessionId === null) return;
      const resolved = await commandApi.resolveMarketplaceMappings(companyId, sessionId);
      setMessage(`Mapping created. ${resolved} record(s) resolved.`);
      setRecords(await commandApi.listNormalizedRecords(companyId, sessionId));
    } catch (e) {
      setError(String(e));
    }
  };

  return (
    <div className="screen">
      <h1>E-Commerce › File Import &amp; Product Mapping</h1>
      <p className="muted small">
        Local file import only — no Amazon/Flipkart API connection. Imported rows are normalized and stored separately
        from accounting; nothing posts a voucher automatically. Sample CSV columns: order_reference, order_date, sku,
        quantity, taxable_value, cgst, sgst, igst[, record_type, invoice_reference].
      </p>
      {error !== null && <p className="error">{error}</p>}
      {message !== null && <p className="muted">{message}</p>}

      <div className="card form-grid">
        <label className="field">
          <span>Source</span>
          <select value={source} onChange={(e) => setSource(e.target.value)}>
            {importSources.map((s) => (
              <option key={s.value} value={s.value}>
                {s.label}
              </option>
            ))}
          </select>
        </label>
        <label className="field">
          <span>CSV File</span>
          {/* Emptied once read, so that choosing the same file again is a new choice. */}
          <input
            type="file"
            accept=".csv,text/csv"
            onChange={(e) => {
              choose(e.target.files?.[0]);
              e.target.value = '';
            }}
          />
        </label>
        <span className="muted small">{fileName}</span>
        <div className="actions">
          <button type="button" className="btn-primary" disabled={content === ''} onClick={() => void importFile()}>
            Import
          </button>
        </div>
      </div>

      <h2>Product Mapping</h2>
      <div className="card form-grid">
        <label className="field">
          <span>External SKU</span>
          <input value={sku} onChange={(e) => setSku(e.target.value)} />
        </label>
        <label className="field">
          <span>Accounting Item</span>
          <MasterPicker master={items} toOption={itemOption} value={itemId} onChange={setItemId} ariaLabel="Accounting Item" placeholder="Select item" />
        </label>
        <div className="actions">
          <button type="button" disabled={sku === '' || itemId === ''} onClick={() => void addMapping()}>
            + Add Mapping
          </button>
        </div>
      </div>

      <table className="data-table">
        <thead>
          <tr>
            <th>Order Ref</th>
            <th>Date</th>
            <th>SKU</th>
            <th>Qty</th>
            <th>Taxable</th>
            <th>Status</th>
          </tr>
        </thead>
        <tbody>
          {records.length === 0 ? (
            <tr>
              <td colSpan={6}>No records imported yet.</td>
            </tr>
          ) : (
            records.map((r) => (
              <tr key={r.id}>
                <td>{r.order_reference}</td>
                <td>{formatDate(r.order_date)}</td>
                <td>{r.external_sku}</td>
                <td>{r.quantity_scaled / 1000}</td>
                <td>{formatRupees(r.taxable_value_paise)}</td>
                <td>
                  <span className={r.status === 'MAPPED' ? 'badge' : 'badge badge-muted'}>{r.status}</span>
                </td>
              </tr>
            ))
          )}
        </tbody>
      </table>
    </div>
  );
}
