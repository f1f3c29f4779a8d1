// What the items screen reads: the units and the items that pass the filters,
// the current stock with the low-stock marks, and, for an item being edited,
// a summary of its advanced features.
//
// The list follows the filters (every keystroke of the search asks again)
// and is read a page at a time;
// the stock summary and the reorder report are asked once per company and
// again only after a change of an item, since the summary reads every
// movement of the books. An answer to an older request is dropped.
import { commandApi } from '../../api/commandApi.gen';
import type { Item, UnitOfMeasure } from '../../api/records';
import { useCommand } from '../../api/useCommand';
import { usePagedList } from '../../api/usePagedList';

const noUnits: UnitOfMeasure[] = [];

export interface ItemsFilter {
  search: string;
  item_type: string;
  gst_rate: string;
  status: string;
}

export const noItemsFilter: ItemsFilter = { search: '', item_type: '', gst_rate: '', status: '' };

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

export type ItemStock = ReturnType<typeof readStock>;

export function useItemsData(companyId: string | null, filter: ItemsFilter, onError: (message: string) => void) {
  const unitList = useCommand(companyId ? () => commandApi.listUnitsOfMeasure(companyId) : null, [companyId], { onError });
  const list = usePagedList<Item>(
    companyId
      ? (page) =>
          commandApi.listItemsPage(
            companyId,
            {
              search: filter.search === '' ? null : filter.search,
              item_type: filter.item_type === '' ? null : filter.item_type,
              gst_rate_basis_points: filter.gst_rate === '' ? null : Number(filter.gst_rate),
              status: filter.status === '' ? null : filter.status,
            },
            page,
          )
      : null,
    [companyId, filter],
    { onError },
  );
  const units = unitList.data ?? noUnits;
  const stock = useCommand(
    companyId
      ? async () => {
          const [summary, reorder] = await Promise.all([commandApi.getStockSummary(companyId, null), commandApi.getReorderReport(companyId)]);
          return readStock(summary as unknown as Record<string, unknown>[], reorder as unknown as Record<string, unknown>[]);
        }
      : null,
    [companyId],
  );

  // After a change of an item: the list, then the stock.
  const reloadAll = async () => {
    await Promise.all([unitList.reload(), list.reload()]);
    await stock.reload();
  };

  return { units, items: list.rows, list, loading: list.loading, stock: stock.data, reloadAll };
}

// Every marketplace mapping of one item, read through the item's own pages.
async function itemMappingSources(companyId: string, itemId: string): Promise<string[]> {
  const sources: string[] = [];
  let cursor: string | null = null;
  do {
    const page: { rows: { source: string }[]; next_cursor?: string | null } = await commandApi.listItemMappingsPage(
      companyId,
      { source: null, item_id: itemId, search: null },
      { cursor, limit: 200 },
    );
    for (const m of page.rows) sources.push(m.source);
    cursor = page.next_cursor ?? null;
  } while (cursor !== null);
  return sources;
}

// Whether the edited item has a bill of materials, and how many marketplace
// mappings it has on each marketplace (Amazon's order files and MTR reports
// both count for Amazon); nothing while no stored item is edited.
export function useItemAdvancedSummary(companyId: string | null, itemId: string | null) {
  const advanced = useCommand(
    companyId && itemId
      ? async () => {
          const [bom, sources] = await Promise.all([commandApi.getBomForItem(companyId, itemId), itemMappingSources(companyId, itemId)]);
          const count = (marketplace: string) => sources.filter((s) => s.startsWith(marketplace)).length;
          return { bom: bom !== null, amazon: count('AMAZON_'), flipkart: count('FLIPKART_') };
        }
      : null,
    [companyId, itemId],
  );
  return advanced.data;
}

export type ItemAdvancedSummary = NonNullable<ReturnType<typeof useItemAdvancedSummary>>;
