// Marketplace Item Mapping: the SKUs of Amazon and Flipkart order files and
// of Amazon MTR reports tied to the company's items, and a card to add one.
//
// Mappings are only added: the core offers no change or removal, and the
// screen says so. The mappings are read a page at a time in the core's order
// (marketplace, then SKU), filtered and searched by the core, whenever the
// company, the marketplace or the search changes. The items are read a page
// at a time as they are searched, and read on for those the mappings name.
import { useEffect, useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { Item } from '../../api/records';
import { usePagedList } from '../../api/usePagedList';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { ErrorLine, Field } from '../../shell/forms';
import { LoadMore } from '../../shell/LoadMore';
import { localSource } from '../vouchers/dataSource';
import { itemOption, MasterPicker } from '../vouchers/kit/MasterPicker';
import { itemReader, useMasterRecords } from '../vouchers/kit/masterRecords';

// The sources this screen offers, with their labels. "AMAZON_MTR" is here so
// an MTR report's SKUs can be mapped at all: its preview and posting look
// mappings up under that source alone.
export const mappingSources = [
  { value: 'AMAZON_FILE', label: 'Amazon' },
  { value: 'FLIPKART_FILE', label: 'Flipkart' },
  { value: 'AMAZON_MTR', label: 'Amazon MTR' },
] as const;

export function sourceLabel(source: string): string {
  return mappingSources.find((s) => s.value === source)?.label ?? source;
}

// The core's filter for the screen's controls: "ALL" and a blank search do not filter.
export function mappingFilter(marketplace: string, search: string) {
  return { source: marketplace === 'ALL' ? null : marketplace, item_id: null, search: search.trim() === '' ? null : search };
}

export function MarketplaceMapping() {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [error, setError] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [marketplace, setMarketplace] = useState('ALL');
  const [search, setSearch] = useState('');
  const filter = mappingFilter(marketplace, search);
  const list = usePagedList(companyId ? (page) => commandApi.listItemMappingsPage(companyId, filter, page) : null, [companyId, JSON.stringify(filter)], {
    onError: setError,
  });
  const mappings = list.rows;
  // Every item of any status.
  const items = useMasterRecords<Item>(companyId ? itemReader(companyId, localSource, undefined, undefined, null) : null, [companyId], setError);
  const { ensure: ensureItems, loaded: itemsLoaded } = items;
  useEffect(() => {
    if (itemsLoaded) ensureItems(mappings.map((m) => m.item_id)).catch((e: unknown) => setError(String(e)));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [mappings, itemsLoaded]);

  const [source, setSource] = useState<string>('AMAZON_FILE');
  const [sku, setSku] = useState('');
  const [title, setTitle] = useState('');
  const [itemId, setItemId] = useState('');

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>Marketplace Item Mapping</h1>
        <p>Select or create a company first.</p>
      </div>
    );
  }

  const nameOf = new Map(items.records.map((i) => [i.id, i.name]));

  const map = async (event: FormEvent) => {
    event.preventDefault();
    const trimmedSku = sku.trim();
    if (trimmedSku === '' || itemId === '') return;
    setError(null);
    setMessage(null);
    try {
      const name = title.trim();
      await commandApi.createItemMapping(companyId, {
        item_id: itemId,
        source,
        external_sku: trimmedSku,
        external_title: name === '' ? null : name,
      });
      setSku('');
      setTitle('');
      setItemId('');
      setMessage('Mapping created.');
      await list.reload();
    } catch (e) {
      setError(String(e));
    }
  };

  return (
    <div className="screen">
      <h1 className="page-title">Marketplace Item Mapping</h1>
      <p className="helper-text">
        Maps an Amazon or Flipkart SKU to one of your accounting items, so a marketplace order file can be resolved to
        the right item before anything is imported into accounting.
      </p>
      <ErrorLine error={error} />

      <div className="form-grid">
        <Field label="Marketplace">
          <select value={marketplace} onChange={(e) => setMarketplace(e.target.value)}>
            <option value="ALL">All</option>
            {mappingSources.map((s) => (
              <option key={s.value} value={s.value}>
                {s.label}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Search (SKU or item name)">
          <input value={search} placeholder="e.g. ABC-123 or item name" onChange={(e) => setSearch(e.target.value)} />
        </Field>
      </div>

      <table className="data-table">
        <thead>
          <tr>
            <th>Marketplace</th>
            <th>External SKU</th>
            <th>External Name</th>
            <th>Mapped Item</th>
            <th>Status</th>
          </tr>
        </thead>
        <tbody>
          {mappings.length === 0 ? (
            <tr>
              <td colSpan={5}>{list.loading ? 'Loading...' : 'No mappings found.'}</td>
            </tr>
          ) : (
            mappings.map((m) => (
              <tr key={m.id}>
                <td>{sourceLabel(m.source)}</td>
                <td>{m.external_sku}</td>
                <td>{m.external_title ?? '-'}</td>
                <td>{nameOf.get(m.item_id) ?? '-'}</td>
                <td>
                  <span className="status-badge">Mapped</span>
                </td>
              </tr>
            ))
          )}
        </tbody>
      </table>
      <LoadMore list={list} />

      <form className="card form-grid" onSubmit={map}>
        <h2 className="section-title wide">Add Mapping</h2>
        <Field label="Marketplace">
          <select value={source} onChange={(e) => setSource(e.target.value)}>
            {mappingSources.map((s) => (
              <option key={s.value} value={s.value}>
                {s.label}
              </option>
            ))}
          </select>
        </Field>
        <Field label="External SKU">
          <input value={sku} onChange={(e) => setSku(e.target.value)} />
        </Field>
        <Field label="External Name (optional)">
          <input value={title} onChange={(e) => setTitle(e.target.value)} />
        </Field>
        <Field label="Accounting Item">
          <MasterPicker master={items} toOption={itemOption} value={itemId} onChange={setItemId} ariaLabel="Accounting Item" placeholder="Select item" />
        </Field>
        <div className="actions wide">
          <button type="submit" className="btn-primary" disabled={sku.trim() === '' || itemId === ''}>
            Map
          </button>
        </div>
        {message !== null && <p className="helper-text wide">{message}</p>}
      </form>

      <p className="helper-text">
        Changing or removing an existing mapping isn't available yet — DEFERRED, needs a backend update/delete endpoint.
        Unmapped SKUs from a specific order file appear when you run <strong>Marketplace File Import</strong> (E-Commerce)
        — a persistent cross-session unmapped count isn't available yet.
      </p>
    </div>
  );
}
