import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { deferred } from '../test/fakeCore';
import { useAction } from './useAction';

afterEach(cleanup);

describe('useAction', () => {
  it('is busy, naming the action, until it ends; its failure becomes the error line', async () => {
    const { result } = renderHook(() => useAction<'validate' | 'export'>());
    const answer = deferred<void>();
    let running!: Promise<void>;
    act(() => {
      running = result.current.run(() => answer.promise, 'export');
    });
    expect(result.current).toMatchObject({ busy: true, what: 'export', error: null });
    await act(async () => {
      answer.reject('Export blocked: no ledgers');
      await running;
    });
    expect(result.current).toMatchObject({ busy: false, what: null, error: 'Export blocked: no ledgers' });
  });

  it.each([
    { clearsError: undefined, after: null },
    { clearsError: false, after: 'Ledger not found' },
  ])('a new action with clearsError $clearsError leaves the error line at $after', async ({ clearsError, after }) => {
    const { result } = renderHook(() => useAction({ clearsError }));
    await act(() => result.current.run(() => Promise.reject('Ledger not found')));
    const answer = deferred<void>();
    let running!: Promise<void>;
    act(() => {
      running = result.current.run(() => answer.promise);
    });
    expect(result.current.error).toBe(after);
    await act(async () => {
      answer.resolve();
      await running;
    });
    expect(result.current).toMatchObject({ busy: false, error: after });
  });

  it('words a failure through errorText', async () => {
    const { result } = renderHook(() => useAction({ errorText: (e) => (e instanceof Error ? e.message : String(e)) }));
    await act(() => result.current.run(() => Promise.reject(new Error('Disk full'))));
    expect(result.current.error).toBe('Disk full');
  });
});
