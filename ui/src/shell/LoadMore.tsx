// The foot of a list read a page at a time: how many rows are shown and, while
// the core has more, the button that reads the next page.
import type { PagedList } from '../api/usePagedList';

export function LoadMore({ list }: { list: Pick<PagedList<unknown>, 'rows' | 'hasMore' | 'loading' | 'loadMore'> }) {
  if (list.rows.length === 0) return null;
  return (
    <div className="list-more">
      <span className="muted">
        {list.rows.length === 1 ? 'Showing 1 row' : `Showing ${list.rows.length} rows`}
        {list.hasMore ? '' : ' (all)'}
      </span>
      {list.hasMore && (
        <button type="button" onClick={() => void list.loadMore()} disabled={list.loading}>
          {list.loading ? 'Loading...' : 'Load more'}
        </button>
      )}
    </div>
  );
}
