// What the BOM and manufacturing screen's user has typed: the list's status
// and search, the BOM being written (its finished item and component rows)
// and the manufacturing entry (finished item, quantity and date).
import { useState } from 'react';
import { isValidQuantity, parseQuantityMilli, todayIso } from '../../shell/format';

// The core's filter for the list's controls: "ALL" and a blank search do not filter.
export function bomFilter(status: string, search: string) {
  return { status: status === 'ALL' ? null : status, search: search.trim() === '' ? null : search };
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

export function useManufacturingState() {
  const [status, setStatus] = useState('ALL');
  const [search, setSearch] = useState('');

  const [finishedId, setFinishedId] = useState('');
  const [rows, setRows] = useState<ComponentRow[]>(() => [newRow()]);

  const [produceId, setProduceId] = useState('');
  const [quantity, setQuantity] = useState('1');
  const [date, setDate] = useState(() => todayIso());

  return {
    status,
    setStatus,
    search,
    setSearch,
    filter: bomFilter(status, search),
    finishedId,
    setFinishedId,
    rows,
    setRow: (key: number, change: Partial<ComponentRow>) => setRows((all) => all.map((r) => (r.key === key ? { ...r, ...change } : r))),
    addRow: () => setRows((all) => [...all, newRow()]),
    removeRow: (key: number) => setRows((all) => all.filter((x) => x.key !== key)),
    produceId,
    setProduceId,
    quantity,
    setQuantity,
    date,
    setDate,
  };
}

export type ManufacturingState = ReturnType<typeof useManufacturingState>;
