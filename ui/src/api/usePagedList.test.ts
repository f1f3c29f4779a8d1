import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { deferred } from '../test/fakeCore';
import { usePagedList, type ListPage, type PageRequest } from './usePagedList';

afterEach(cleanup);

// Pages of the filter `key`, answered by the test in any order.
function pending() {
  const asked: { key: string; page: PageRequest; answer: ReturnType<typeof deferred<ListPage<string>>> }[] = [];
  const read = (key: string) => (page: PageRequest) => {
    const answer = deferred<ListPage<string>>();
    asked.push({ key, page, answer });
    return answer.promise;
  };
  return { asked, read };
}

describe('usePagedList', () => {
  it('appends the next page from the cursor and stops when there is none', async () => {
    const { asked, read } = pending();
    const { result } = renderHook(() => usePagedList(read('all'), [], { pageSize: 2 }));
    expect(asked[0].page).toEqual({ cursor: null, limit: 2 });
    await act(async () => asked[0].answer.resolve({ rows: ['a', 'b'], next_cursor: 'after-b' }));
    expect(result.current).toMatchObject({ rows: ['a', 'b'], hasMore: true, loading: false });
    await act(async () => void result.current.loadMore());
    expect(asked[1].page).toEqual({ cursor: 'after-b', limit: 2 });
    await act(async () => asked[1].answer.resolve({ rows: ['c'], next_cursor: null }));
    expect(result.current).toMatchObject({ rows: ['a', 'b', 'c'], hasMore: false });
    await act(async () => void result.current.loadMore());
    expect(asked).toHaveLength(2);
  });

  it('starts again on a new filter and drops the old list\'s late page', async () => {
    const { asked, read } = pending();
    const { result, rerender } = renderHook(({ key }) => usePagedList(read(key), [key]), { initialProps: { key: 'old' } });
    rerender({ key: 'new' });
    await act(async () => asked[1].answer.resolve({ rows: ['n1'], next_cursor: null }));
    await act(async () => asked[0].answer.resolve({ rows: ['o1', 'o2'], next_cursor: 'x' }));
    expect(result.current).toMatchObject({ rows: ['n1'], hasMore: false });
  });

  it('keeps the rows shown when a page fails', async () => {
    const { asked, read } = pending();
    const { result } = renderHook(() => usePagedList(read('all'), []));
    await act(async () => asked[0].answer.resolve({ rows: ['a'], next_cursor: 'after-a' }));
    await act(async () => void result.current.loadMore());
    await act(async () => asked[1].answer.reject('The list position is not valid; open the list again from the start'));
    expect(result.current).toMatchObject({ rows: ['a'], hasMore: true, error: 'The list position is not valid; open the list again from the start' });
  });
});
