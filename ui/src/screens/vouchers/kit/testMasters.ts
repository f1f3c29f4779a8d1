// For component tests: a master whose records are all given, read whole.
import type { MasterRecords } from './masterRecords';

export function wholeMaster<R extends { id: string }>(records: readonly R[]): MasterRecords<R> {
  const text = (r: R) => JSON.stringify(r).toLowerCase();
  return {
    records,
    complete: true,
    loaded: true,
    loading: false,
    find: async (search) => records.filter((r) => text(r).includes(search.trim().toLowerCase())),
    add: () => {},
    ensure: async () => {},
    reload: async () => {},
  };
}
