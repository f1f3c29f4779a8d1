import { describe, expect, it } from 'vitest';
import { onDemandAreas } from './register';

// The tabs listed for an area that loads on demand are exactly its table's,
// each starting afresh exactly when the table's does: a tab missing here
// would show nothing, a stale `fresh` would keep old params.
describe('areas loaded on demand', () => {
  it('list the tabs of their own tables', async () => {
    for (const { load, tabs } of onDemandAreas) {
      const table = await load();
      const actual = Object.fromEntries(Object.entries(table).map(([tab, s]) => [tab, s.fresh ? { fresh: true } : {}]));
      expect(tabs).toEqual(actual);
    }
  });
});
