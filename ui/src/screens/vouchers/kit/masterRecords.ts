// The parties, ledgers and items a voucher form picks from, read a page at a
// time so that a book of tens of thousands of ledgers opens its forms at once.
//
// A form first reads one page of each master. When that page holds them all
// (the usual book), the pickers search it in the page, as they always have.
// When there are more, a picker asks the core for the records matching what
// is typed. Every record read, chosen or added on the spot is kept, so the
// form finds the chosen party's state or the chosen item's rate by its id.
//
// The core's paged commands serve a standalone installation, and it reads the
// records a form holds ids of (a stored voucher's party) by those ids. A team
// server lists its masters whole: its list is searched and cut to a page
// here, and read on for ids past the first page.
import { useCallback, useMemo, useRef, useState, type DependencyList } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import type { Item, ItemFilter, Ledger, LedgerFilter } from '../../../api/records';
import { useCommand } from '../../../api/useCommand';
import type { PartyKind } from '../../masters/partyForm';
import type { VoucherDataSource } from '../dataSource';

// The first page: the whole list of most books.
export const firstPageSize = 200;
// The records a typed search offers.
export const searchPageSize = 50;

export interface MasterPage<R> {
  rows: R[];
  // Where the records after these start; null when none match beyond them.
  next: string | null;
}

// Reads the records whose name (or code, GSTIN, phone) contains `search`
// ('' for all), at most `limit` of them (a few more where a reader keeps only
// some of the core's records), by name, from `cursor` (a page's `next`; null
// for the first). `byIds` reads the records of ids (at most a first page's
// worth), whatever the reader's filter; null where the source cannot.
export type MasterRead<R> = ((search: string, limit: number, cursor?: string | null) => Promise<MasterPage<R>>) & {
  byIds?: (ids: string[]) => Promise<R[] | null>;
};

export type MasterSource = () => Promise<Pick<VoucherDataSource, 'mode' | 'listLedgers' | 'listItems'>>;

const byName = (a: { name: string }, b: { name: string }) => a.name.localeCompare(b.name, undefined, { sensitivity: 'base' });

// A page of a whole list: its cursor is the position of the next record.
function cut<R>(rows: R[], limit: number, cursor?: string | null): MasterPage<R> {
  const from = cursor ? Number(cursor) : 0;
  return { rows: rows.slice(from, from + limit), next: rows.length > from + limit ? String(from + limit) : null };
}

// The ledgers or items of ids, read by the core of a standalone installation.
function withIds<R>(
  read: (search: string, limit: number, cursor?: string | null) => Promise<MasterPage<R>>,
  source: MasterSource,
  byIds: (ids: string[]) => Promise<R[]>,
): MasterRead<R> {
  return Object.assign(read, { byIds: async (ids: string[]) => ((await source()).mode === 'LOCAL' ? byIds(ids) : null) });
}

function searchOf(text: string): string | null {
  const search = text.trim();
  return search === '' ? null : search;
}

// The parties of one kind and those of both kinds; only the active ones
// with `activeOnly`.
export function partyReader(companyId: string, kind: PartyKind, source: MasterSource, activeOnly = false): MasterRead<Ledger> {
  return withIds(async (text, limit, cursor = null) => {
    const lists = await source();
    const search = searchOf(text);
    const status = activeOnly ? 'ACTIVE' : null;
    if (lists.mode === 'LOCAL') {
      const page = await commandApi.listPartiesPage(companyId, { search, kind: kind === 'CUSTOMER' ? 'CUSTOMERS' : 'SUPPLIERS', status }, { cursor, limit });
      return { rows: page.rows, next: page.next_cursor };
    }
    const [own, both] = await Promise.all([
      lists.listLedgers(companyId, { party_type: kind, search, status }),
      lists.listLedgers(companyId, { party_type: 'BOTH', search, status }),
    ]);
    return cut([...own, ...both].sort(byName), limit, cursor);
  }, source, (ids) => commandApi.listLedgersByIds(companyId, ids));
}

// The ledgers of `status` (null: of any status); with `groupNames`, only
// those directly in these groups; with `partyType`, only those of that party
// type ("NONE": no party).
export function ledgerReader(
  companyId: string,
  source: MasterSource,
  groupNames?: readonly string[],
  partyType?: string,
  status: string | null = 'ACTIVE',
): MasterRead<Ledger> {
  let groupIds: Promise<string[]> | null = null;
  return withIds(async (text, limit, cursor = null) => {
    const lists = await source();
    const search = searchOf(text);
    if (lists.mode !== 'LOCAL') {
      const all = await lists.listLedgers(companyId, { search, party_type: partyType ?? null });
      return cut(all.filter((l) => (status === null || l.status === status) && (!groupNames || groupNames.includes(l.group_name))), limit, cursor);
    }
    const filter: LedgerFilter = { search, status, party_type: partyType ?? null };
    if (!groupNames) {
      const page = await commandApi.listLedgersPage(companyId, filter, { cursor, limit });
      return { rows: page.rows, next: page.next_cursor };
    }
    // The cash and bank ledgers are few: the groups' first pages, merged,
    // are all there is to page through.
    groupIds ??= commandApi.listAccountGroups(companyId).then((groups) => groups.filter((g) => groupNames.includes(g.name)).map((g) => g.id));
    const pages = await Promise.all(
      (await groupIds).map((group_id) => commandApi.listLedgersPage(companyId, { ...filter, group_id }, { cursor: null, limit: firstPageSize })),
    );
    return cut(pages.flatMap((p) => p.rows).sort(byName), limit, cursor);
  }, source, (ids) => commandApi.listLedgersByIds(companyId, ids));
}

// The items of `status` (null: of any status), of one type where `itemType`
// is given, and of those the ones `keep` keeps. The core cannot filter by
// `keep`: its pages are read on until `limit` kept records (or the last page)
// are in, so a page may hold a few more than `limit`, and a search finds the
// kept records however many others match before them.
export function itemReader(
  companyId: string,
  source: MasterSource,
  itemType?: string,
  keep?: (item: Item) => boolean,
  status: string | null = 'ACTIVE',
): MasterRead<Item> {
  return withIds(async (text, limit, cursor = null) => {
    const lists = await source();
    const filter: ItemFilter = { search: searchOf(text), status, item_type: itemType ?? null };
    if (lists.mode === 'LOCAL') {
      const rows: Item[] = [];
      let next = cursor;
      do {
        const page = await commandApi.listItemsPage(companyId, filter, { cursor: next, limit });
        rows.push(...(keep ? page.rows.filter(keep) : page.rows));
        next = page.next_cursor ?? null;
      } while (keep && next !== null && rows.length < limit);
      return { rows, next };
    }
    const all = await lists.listItems(companyId, { search: filter.search, item_type: filter.item_type });
    return cut(all.filter((i) => (status === null || i.status === status) && (!keep || keep(i))), limit, cursor);
  }, source, (ids) => commandApi.listItemsByIds(companyId, ids));
}

export interface MasterRecords<R extends { id: string }> {
  // Every record known: the first page, then those found or added since.
  records: readonly R[];
  // The first page held every record: the pickers search it in the page.
  complete: boolean;
  // The first page has arrived.
  loaded: boolean;
  loading: boolean;
  // The records matching the text, read from the core and kept.
  find: (text: string) => Promise<R[]>;
  // A record added on the spot, offered at once.
  add: (record: R) => void;
  // Makes known the records of these ids (those of a stored voucher opened
  // for an edit): read by their ids where the reader can, else by reading on
  // past the first page for any not yet known.
  ensure: (ids: readonly string[]) => Promise<void>;
  // Reads the first page again (after a record was added elsewhere).
  reload: () => Promise<void>;
}

const none: never[] = [];

export function useMasterRecords<R extends { id: string }>(
  read: MasterRead<R> | null,
  deps: DependencyList,
  onError: (message: string) => void,
): MasterRecords<R> {
  const readNow = useRef(read);
  readNow.current = read;
  // Found after the first page, for the inputs of `deps`: a change of
  // inputs (another company) starts afresh.
  const inputs = useMemo(() => ({}), deps);
  const inputsNow = useRef(inputs);
  inputsNow.current = inputs;
  const [found, setFound] = useState<{ inputs: object; rows: R[] }>({ inputs, rows: [] });
  const first = useCommand(read ? () => read('', firstPageSize) : null, deps, { onError });
  const current = found.inputs === inputs ? found.rows : none;
  const firstRows = first.data?.rows ?? none;
  const records = useMemo(() => {
    if (current.length === 0) return firstRows;
    const seen = new Set(firstRows.map((r) => r.id));
    return [...firstRows, ...current.filter((r) => !seen.has(r.id))];
  }, [firstRows, current]);

  // A record read again replaces the one kept.
  const remember = useCallback((rows: readonly R[]) => {
    if (rows.length === 0) return;
    const forInputs = inputsNow.current;
    setFound((f) => {
      const kept = f.inputs === forInputs ? f.rows : [];
      const ids = new Set(rows.map((r) => r.id));
      return { inputs: forInputs, rows: [...kept.filter((r) => !ids.has(r.id)), ...rows] };
    });
  }, []);

  const find = useCallback(
    async (text: string) => {
      const reader = readNow.current;
      if (!reader) return [];
      const page = await reader(text, searchPageSize);
      remember(page.rows);
      return page.rows;
    },
    [remember],
  );

  return {
    records,
    complete: first.data !== undefined && first.data.next === null,
    loaded: first.data !== undefined,
    loading: first.loading,
    find,
    add: (record) => remember([record]),
    ensure: async (ids) => {
      const known = new Set(records.map((r) => r.id));
      const missing = new Set(ids.filter((id) => id !== '' && !known.has(id)));
      const reader = readNow.current;
      if (missing.size === 0 || !reader || first.data?.next === null) return;
      const asked = [...missing];
      const chunks: string[][] = [];
      for (let at = 0; at < asked.length; at += firstPageSize) chunks.push(asked.slice(at, at + firstPageSize));
      const byIds = reader.byIds;
      const direct = byIds ? await Promise.all(chunks.map((chunk) => byIds(chunk))) : null;
      if (direct && direct.every((rows) => rows !== null)) {
        remember(direct.flatMap((rows) => rows ?? []));
        return;
      }
      const got: R[] = [];
      // The first page is known: read on from where it ended.
      let cursor: string | null = first.data?.next ?? null;
      do {
        const page: MasterPage<R> = await reader('', firstPageSize, cursor);
        for (const r of page.rows) if (missing.delete(r.id)) got.push(r);
        cursor = page.next;
      } while (cursor !== null && missing.size > 0);
      remember(got);
    },
    reload: first.reload,
  };
}
