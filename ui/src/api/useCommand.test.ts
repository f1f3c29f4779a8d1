import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred } from '../test/fakeCore';
import { useCommand } from './useCommand';

afterEach(cleanup);

// A call per key whose answers the test releases in any order.
function pending() {
  const asked = new Map<string, ReturnType<typeof deferred<string>>>();
  const call = (key: string) => () => {
    const answer = deferred<string>();
    asked.set(key, answer);
    return answer.promise;
  };
  return { asked, call };
}

describe('useCommand', () => {
  it('drops an answer that arrives after a newer request', async () => {
    const { asked, call } = pending();
    const { result, rerender } = renderHook(({ key }) => useCommand(call(key), [key]), { initialProps: { key: 'c1' } });
    expect(result.current.loading).toBe(true);
    rerender({ key: 'c2' });
    await act(async () => asked.get('c2')!.resolve('years of c2'));
    await act(async () => asked.get('c1')!.resolve('years of c1'));
    expect(result.current.data).toBe('years of c2');
    expect(result.current.loading).toBe(false);
    // A late failure of the older request is dropped as well.
    rerender({ key: 'c3' });
    rerender({ key: 'c4' });
    await act(async () => asked.get('c4')!.resolve('years of c4'));
    await act(async () => asked.get('c3')!.reject('Company not found'));
    expect(result.current).toMatchObject({ data: 'years of c4', error: null });
  });

  it('drops an answer that arrives after unmount, and tells no one of a late error', async () => {
    const { asked, call } = pending();
    const onError = vi.fn();
    const seen: unknown[] = [];
    const { unmount } = renderHook(() => {
      const state = useCommand(call('only'), [], { onError });
      seen.push(state.data);
      return state;
    });
    unmount();
    const renders = seen.length;
    await act(async () => asked.get('only')!.reject('late'));
    expect(onError).not.toHaveBeenCalled();
    expect(seen).toHaveLength(renders);
  });

  it('asks again on reload, keeping the data until the new answer', async () => {
    let n = 0;
    const { result } = renderHook(() => useCommand(() => Promise.resolve(++n), []));
    await act(async () => {});
    expect(result.current.data).toBe(1);
    await act(() => result.current.reload());
    expect(result.current.data).toBe(2);
  });

  it('keeps the last data on an error, reports it, and clears it on the next success', async () => {
    let fail = false;
    const onError = vi.fn();
    const { result } = renderHook(() =>
      useCommand(() => (fail ? Promise.reject('Authentication required.') : Promise.resolve(['row'])), [], { onError }),
    );
    await act(async () => {});
    fail = true;
    await act(() => result.current.reload());
    expect(result.current).toMatchObject({ data: ['row'], error: 'Authentication required.', loading: false });
    expect(onError).toHaveBeenCalledWith('Authentication required.');
    fail = false;
    await act(() => result.current.reload());
    expect(result.current).toMatchObject({ data: ['row'], error: null });
  });

  it('asks nothing for a null call, clears the data and drops what is on its way', async () => {
    const { asked, call } = pending();
    const { result, rerender } = renderHook(({ key }) => useCommand(key ? call(key) : null, [key]), {
      initialProps: { key: 'c1' as string | null },
    });
    await act(async () => asked.get('c1')!.resolve('c1'));
    expect(result.current.data).toBe('c1');
    rerender({ key: 'c2' });
    rerender({ key: null });
    await act(async () => asked.get('c2')!.resolve('c2'));
    expect(result.current).toMatchObject({ data: undefined, error: null, loading: false });
    expect([...asked.keys()]).toEqual(['c1', 'c2']);
  });
});
