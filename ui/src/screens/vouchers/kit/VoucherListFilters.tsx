// The search and filters above a voucher list: a search over the voucher
// number, the reference and the ledgers on the voucher, a date range and a
// status. The core applies them; the list reads a page at a time.
import { useMemo, useState } from 'react';
import type { VoucherListFilter } from '../../../api/records';
import { DateInput } from '../../../shell/forms';

export interface VoucherListFilterValue {
  search: string;
  fromDate: string;
  toDate: string;
  status: '' | 'POSTED' | 'DRAFT' | 'CANCELLED';
}

const noFilter: VoucherListFilterValue = { search: '', fromDate: '', toDate: '', status: '' };

// The controls' value and the filter the core takes, and whether any is set.
export function useVoucherListFilter() {
  const [value, setValue] = useState<VoucherListFilterValue>(noFilter);
  const filter = useMemo<VoucherListFilter>(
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

export function VoucherListFilters({ value, onChange }: { value: VoucherListFilterValue; onChange: (v: VoucherListFilterValue) => void }) {
  return (
    <div className="filter-row list-filters" role="search">
      <input
        type="search"
        aria-label="Search"
        placeholder="Search number, party or reference"
        value={value.search}
        onChange={(e) => onChange({ ...value, search: e.target.value })}
      />
      <label>
        From <DateInput aria-label="From date" value={value.fromDate} onChange={(d) => onChange({ ...value, fromDate: d })} />
      </label>
      <label>
        To <DateInput aria-label="To date" value={value.toDate} onChange={(d) => onChange({ ...value, toDate: d })} />
      </label>
      <select aria-label="Status" value={value.status} onChange={(e) => onChange({ ...value, status: e.target.value as VoucherListFilterValue['status'] })}>
        <option value="">All statuses</option>
        <option value="POSTED">Posted</option>
        <option value="DRAFT">Draft</option>
        <option value="CANCELLED">Cancelled</option>
      </select>
    </div>
  );
}
