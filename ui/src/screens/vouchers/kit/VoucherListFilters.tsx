// The search and filters above a list read a page at a time: a search text,
// a date range and a status among the list's own. The core applies them.
// The voucher lists search the voucher number, the reference and the ledgers
// on the voucher; the trade documents their number and party.
import { useMemo, useState } from 'react';
import type { VoucherStatus } from '../../../api/records';
import { DateInput } from '../../../shell/forms';

export interface ListFilterValue<S extends string = string> {
  search: string;
  fromDate: string;
  toDate: string;
  status: '' | S;
}

export type VoucherListFilterValue = ListFilterValue<VoucherStatus>;

export interface StatusChoice<S extends string = string> {
  value: S;
  label: string;
}

const noFilter = { search: '', fromDate: '', toDate: '', status: '' } as const;

// The controls' value and the filter the core takes, and whether any is set.
export function useListFilter<S extends string = string>() {
  const [value, setValue] = useState<ListFilterValue<S>>(noFilter);
  const filter = useMemo(
    () => ({
      search: value.search.trim() === '' ? null : value.search,
      from_date: value.fromDate === '' ? null : value.fromDate,
      to_date: value.toDate === '' ? null : value.toDate,
      status: value.status === '' ? null : value.status,
    }),
    [value],
  );
  const key = JSON.stringify(filter);
  const active = key !== JSON.stringify({ search: null, from_date: null, to_date: null, status: null });
  return { value, setValue, filter, key, active };
}

export const useVoucherListFilter = () => useListFilter<VoucherStatus>();

const voucherStatuses: readonly StatusChoice<VoucherStatus>[] = [
  { value: 'POSTED', label: 'Posted' },
  { value: 'DRAFT', label: 'Draft' },
  { value: 'CANCELLED', label: 'Cancelled' },
];

export function ListFilters<S extends string>({
  value,
  onChange,
  statuses,
  searchPlaceholder,
}: {
  value: ListFilterValue<S>;
  onChange: (v: ListFilterValue<S>) => void;
  statuses: readonly StatusChoice<S>[];
  searchPlaceholder: string;
}) {
  return (
    <div className="filter-row list-filters" role="search">
      <input type="search" aria-label="Search" placeholder={searchPlaceholder} value={value.search} onChange={(e) => onChange({ ...value, search: e.target.value })} />
      <label>
        From <DateInput aria-label="From date" value={value.fromDate} onChange={(d) => onChange({ ...value, fromDate: d })} />
      </label>
      <label>
        To <DateInput aria-label="To date" value={value.toDate} onChange={(d) => onChange({ ...value, toDate: d })} />
      </label>
      <select aria-label="Status" value={value.status} onChange={(e) => onChange({ ...value, status: e.target.value as ListFilterValue<S>['status'] })}>
        <option value="">All statuses</option>
        {statuses.map((s) => (
          <option key={s.value} value={s.value}>
            {s.label}
          </option>
        ))}
      </select>
    </div>
  );
}

export function VoucherListFilters({ value, onChange }: { value: VoucherListFilterValue; onChange: (v: VoucherListFilterValue) => void }) {
  return <ListFilters value={value} onChange={onChange} statuses={voucherStatuses} searchPlaceholder="Search number, party or reference" />;
}
