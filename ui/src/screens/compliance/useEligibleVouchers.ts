// The vouchers a compliance document can be made for, by number: the posted
// ones of the kinds the screen serves are offered in the picker, and every
// listed document names its voucher's number.
//
// The picker reads a page of each kind through its paged command (posted
// only), then, in a larger book, what is typed, as the master pickers do. A
// kind the user may not read is left out rather than failing the screen.
// The documents' lists name vouchers of any age: a voucher the picker has
// not read is looked up by its id, once, when a list row asks for it.
import { useEffect, useRef, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { PageRequest, VoucherListFilter } from '../../api/records';
import { formatDate, formatRupees } from '../../shell/format';
import { useMasterRecords, type MasterPage, type MasterRead } from '../vouchers/kit/masterRecords';
import type { PickerOption } from '../vouchers/kit/SearchableSelect';

export type EligibleKind = 'SALES' | 'CREDIT_NOTE' | 'PURCHASE';

export interface ListedVoucher {
  id: string;
  kind: EligibleKind;
  voucher_number: string;
  voucher_date: string;
  party: string | null;
  status: string;
  total_paise: number;
}

const KIND_NAMES: Record<EligibleKind, string> = { SALES: 'Sales Invoice', CREDIT_NOTE: 'Credit Note', PURCHASE: 'Purchase Invoice' };

// One page of one kind's posted vouchers matching `search`.
async function pageOfKind(companyId: string, kind: EligibleKind, search: string | null, page: PageRequest): Promise<MasterPage<ListedVoucher>> {
  const filter: VoucherListFilter = { search, status: 'POSTED' };
  switch (kind) {
    case 'SALES': {
      const got = await commandApi.listSalesInvoicesPage(companyId, filter, page);
      const rows = got.rows.map((v) => ({
        id: v.id, kind, voucher_number: v.voucher_number, voucher_date: v.voucher_date, party: v.customer_name, status: v.status, total_paise: v.grand_total_paise,
      }));
      return { rows, next: got.next_cursor };
    }
    case 'PURCHASE': {
      const got = await commandApi.listPurchaseInvoicesPage(companyId, filter, page);
      const rows = got.rows.map((v) => ({
        id: v.id, kind, voucher_number: v.voucher_number, voucher_date: v.voucher_date, party: v.supplier_name, status: v.status, total_paise: v.grand_total_paise,
      }));
      return { rows, next: got.next_cursor };
    }
    case 'CREDIT_NOTE': {
      const got = await commandApi.listNotesPage(companyId, 'CREDIT_NOTE', filter, page);
      const rows = got.rows.map((v) => ({
        id: v.id, kind, voucher_number: v.voucher_number, voucher_date: v.voucher_date, party: null, status: v.status, total_paise: v.total_paise,
      }));
      return { rows, next: got.next_cursor };
    }
  }
}

const newestFirst = (a: ListedVoucher, b: ListedVoucher) =>
  b.voucher_date.localeCompare(a.voucher_date) || b.voucher_number.localeCompare(a.voucher_number);

// The kinds read side by side: a page holds each kind's page at the same
// place, newest first, and its cursor carries each kind's own (a kind with
// nothing after its page is left out of it).
export function eligibleReader(companyId: string, kinds: readonly EligibleKind[]): MasterRead<ListedVoucher> {
  return async (text, limit, cursor = null) => {
    const after: Partial<Record<EligibleKind, string>> | null = cursor ? JSON.parse(cursor) : null;
    const search = text.trim() === '' ? null : text.trim();
    const pages = await Promise.all(
      kinds.map(async (kind) => {
        if (after && after[kind] === undefined) return { kind, rows: [], next: null };
        const page = await pageOfKind(companyId, kind, search, { cursor: after?.[kind] ?? null, limit }).catch(() => ({ rows: [], next: null }));
        return { kind, ...page };
      }),
    );
    const more = pages.filter((p) => p.next !== null);
    return {
      rows: pages.flatMap((p) => p.rows).sort(newestFirst),
      next: more.length === 0 ? null : JSON.stringify(Object.fromEntries(more.map((p) => [p.kind, p.next]))),
    };
  };
}

// A voucher's number by its id: asked of each kind's own command in turn
// (another kind's voucher is no such voucher to it); null when none has it.
async function numberById(companyId: string, kinds: readonly EligibleKind[], id: string): Promise<string | null> {
  const getters: Record<EligibleKind, (company: string, id: string) => Promise<{ voucher_number: string }>> = {
    SALES: commandApi.getSalesInvoice,
    CREDIT_NOTE: commandApi.getNote,
    PURCHASE: commandApi.getPurchaseInvoice,
  };
  for (const kind of kinds) {
    try {
      return (await getters[kind](companyId, id)).voucher_number;
    } catch {
      // Not of this kind, or not readable as it: the next kind may have it.
    }
  }
  return null;
}

// A posted voucher as a picker option: its number, then what it is.
export function voucherOption(v: ListedVoucher): PickerOption {
  const parts = [KIND_NAMES[v.kind], formatDate(v.voucher_date), ...(v.party ? [v.party] : []), formatRupees(v.total_paise)];
  return { id: v.id, label: v.voucher_number, sublabel: parts.join(' · ') };
}

const ignore = () => {};

// `chosen`: the voucher the screen was opened for, made known to the picker
// however old it is.
export function useEligibleVouchers(companyId: string | null, kinds: readonly EligibleKind[], chosen = '') {
  const key = kinds.join(',');
  const master = useMasterRecords(companyId ? eligibleReader(companyId, kinds) : null, [companyId, key], ignore);
  // Numbers looked up by id for the current company: null when no kind has the voucher.
  const [named, setNamed] = useState<{ companyId: string | null; numbers: Map<string, string | null> }>({ companyId, numbers: new Map() });
  const numbers = named.companyId === companyId ? named.numbers : null;
  const wanted = useRef(new Set<string>());
  const asked = useRef<{ companyId: string | null; ids: Set<string> }>({ companyId, ids: new Set() });

  const known = (id: string) => master.records.find((v) => v.id === id)?.voucher_number ?? numbers?.get(id);
  // Until the picker's first page is in, nothing is looked up: most rows are found there.
  const numberOf = (id: string) => {
    const number = known(id);
    if (number === undefined && !master.loading) wanted.current.add(id);
    return number ?? '—';
  };

  const lookUp = (company: string, ids: string[]) => {
    if (asked.current.companyId !== company) asked.current = { companyId: company, ids: new Set() };
    const fresh = ids.filter((id) => !asked.current.ids.has(id));
    fresh.forEach((id) => asked.current.ids.add(id));
    return Promise.all(fresh.map(async (id) => [id, await numberById(company, kinds, id)] as const)).then((found) => {
      if (found.length === 0) return;
      setNamed((n) => {
        const kept = n.companyId === company ? n.numbers : new Map<string, string | null>();
        return { companyId: company, numbers: new Map([...kept, ...found]) };
      });
    });
  };

  // The rows just shown asked for the numbers not known.
  useEffect(() => {
    const ids = [...wanted.current];
    wanted.current.clear();
    if (companyId && ids.length > 0) void lookUp(companyId, ids);
  });

  // The voucher the screen was opened for: its number, then its row found by it.
  useEffect(() => {
    if (!companyId || chosen === '' || !master.loaded || master.records.some((v) => v.id === chosen)) return;
    void numberById(companyId, kinds, chosen).then((number) => (number === null ? undefined : master.find(number)));
  }, [companyId, chosen, master.loaded]);

  return { master, numberOf, reload: master.reload };
}
