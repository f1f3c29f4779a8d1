// A list read from the core a page at a time: the first page when the inputs
// change (a filter, the company), the next one on "Load more", appended.
//
// The core pages by keyset and hands back an opaque cursor for the page after
// the rows it sent; this hook only keeps it. As with useCommand, only the
// answer to the latest request applies: a page that arrives after the inputs
// changed or after a reload started belongs to a list no longer shown and is
// dropped. A failed page keeps the rows already shown.
import { useCallback, useEffect, useRef, useState, type DependencyList } from 'react';

export interface PageRequest {
  cursor: string | null;
  limit: number;
}

export interface ListPage<R> {
  rows: R[];
  next_cursor?: string | null;
}

export interface PagedList<R> {
  rows: R[];
  loading: boolean;
  error: string | null;
  // Whether the core has rows after the last one shown.
  hasMore: boolean;
  // Whether the first page for the current inputs has arrived.
  answered: boolean;
  loadMore: () => Promise<void>;
  // The list again from its first page (after a save or a delete).
  reload: () => Promise<void>;
}

export const listPageSize = 50;

interface State<R> {
  rows: R[];
  cursor: string | null;
  loading: boolean;
  answered: boolean;
  error: string | null;
}

export function usePagedList<R>(
  read: ((page: PageRequest) => Promise<ListPage<R>>) | null,
  deps: DependencyList,
  options: { onError?: (message: string) => void; pageSize?: number } = {},
): PagedList<R> {
  const [state, setState] = useState<State<R>>(() => ({ rows: [], cursor: null, loading: read !== null, answered: false, error: null }));
  const latest = useRef(0);
  const readRef = useRef(read);
  readRef.current = read;
  const onErrorRef = useRef(options.onError);
  onErrorRef.current = options.onError;
  const stateRef = useRef(state);
  stateRef.current = state;
  const pageSize = options.pageSize ?? listPageSize;

  const fetchPage = useCallback(
    async (fromStart: boolean) => {
      const current = readRef.current;
      const mine = ++latest.current;
      if (current === null) {
        setState({ rows: [], cursor: null, loading: false, answered: false, error: null });
        return;
      }
      const cursor = fromStart ? null : stateRef.current.cursor;
      if (!fromStart && cursor === null) return;
      setState((s) => ({ ...s, loading: true, answered: fromStart ? false : s.answered }));
      try {
        const page = await current({ cursor, limit: pageSize });
        if (mine !== latest.current) return;
        setState((s) => ({
          rows: fromStart ? page.rows : [...s.rows, ...page.rows],
          cursor: page.next_cursor ?? null,
          loading: false,
          answered: true,
          error: null,
        }));
      } catch (e) {
        if (mine !== latest.current) return;
        const message = String(e);
        setState((s) => ({ ...s, loading: false, error: message }));
        onErrorRef.current?.(message);
      }
    },
    [pageSize],
  );

  useEffect(() => {
    void fetchPage(true);
    return () => {
      // Whatever is still on its way belongs to inputs that are gone.
      latest.current++;
    };
    // The caller's deps decide when to start again.
  }, deps);

  return {
    rows: state.rows,
    loading: state.loading,
    error: state.error,
    hasMore: state.cursor !== null,
    answered: state.answered,
    loadMore: () => fetchPage(false),
    reload: () => fetchPage(true),
  };
}
