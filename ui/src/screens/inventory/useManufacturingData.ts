// What the BOM and manufacturing screen reads and writes: the BOMs a page at
// a time with the status and search applied by the core, the stock-tracked
// goods, the BOM of the chosen finished item, the saving of a BOM and the
// manufacturing entry with its result. One error line serves them all.
import { useEffect, useRef, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { Bom, FinancialYear, Item, ManufacturingResult } from '../../api/records';
import { usePagedList } from '../../api/usePagedList';
import { useAction } from '../../shared/useAction';
import { currentFinancialYear, isValidQuantity, parseQuantityMilli } from '../../shell/format';
import { isStockItem } from '../trade/documentLines';
import { localSource } from '../vouchers/dataSource';
import { itemReader, useMasterRecords } from '../vouchers/kit/masterRecords';
import { bomComponents, type ManufacturingState } from './useManufacturingState';

export function useManufacturingData(companyId: string | null, financialYears: FinancialYear[], state: ManufacturingState) {
  const { filter, finishedId, rows, produceId, quantity, date } = state;
  // One error line, kept until an action clears it or the next error replaces it.
  const { error, setError, run } = useAction({ clearsError: false });

  const lists = usePagedList(companyId ? (page) => commandApi.listBomsPage(companyId, filter, page) : null, [companyId, JSON.stringify(filter)], {
    onError: setError,
  });
  const boms = lists.rows;
  // The active stock-tracked goods, read a page at a time as they are searched.
  const items = useMasterRecords<Item>(companyId ? itemReader(companyId, localSource, 'GOODS', isStockItem) : null, [companyId], setError);
  const nameOf = (id: string) => items.records.find((i) => i.id === id)?.name ?? id;

  const [shown, setShown] = useState<Bom | null>(null);
  // The finished item last chosen: a late answer for an earlier choice is dropped.
  const viewing = useRef('');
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

  // Chooses the finished item and shows its BOM, nothing when it has none.
  const view = async (id: string) => {
    if (!companyId) return;
    state.setFinishedId(id);
    setShown(null);
    viewing.current = id;
    if (id === '') return;
    await run(async () => {
      const bom = await commandApi.getBomForItem(companyId, id).catch((e: unknown) => {
        if (viewing.current === id) throw e;
        return null;
      });
      if (viewing.current === id) setShown(bom);
    });
  };

  const save = async () => {
    if (finishedId === '' || !companyId) return;
    const components = bomComponents(rows);
    if (components.length === 0) {
      setError('Add at least one valid component');
      return;
    }
    await run(async () => {
      setShown(await commandApi.createOrReplaceBom(companyId, { finished_item_id: finishedId, components }));
      setError(null);
      await lists.reload();
    });
  };

  const produce = async () => {
    const year = currentFinancialYear(financialYears);
    if (produceId === '' || !year || !companyId) return;
    if (!isValidQuantity(quantity)) {
      setError('Enter a valid quantity to produce');
      return;
    }
    setError(null);
    await run(async () => {
      setResult(
        await commandApi.createManufacturingEntry(companyId, {
          financial_year_id: year.id,
          voucher_date: date,
          finished_item_id: produceId,
          quantity_to_produce_scaled: parseQuantityMilli(quantity),
        }),
      );
    });
  };

  return { error, lists, boms, items, nameOf, shown, result, view, save, produce };
}
