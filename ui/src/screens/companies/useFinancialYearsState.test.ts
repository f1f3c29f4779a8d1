import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, resetCore, handlers } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));

const { useFinancialYearsState } = await import('./useFinancialYearsState');
const { useFinancialYearsData } = await import('./useFinancialYearsData');

// The two hooks as the screen puts them together.
function useLockDate(companyId: string) {
  const state = useFinancialYearsState();
  useFinancialYearsData(companyId, async () => undefined, state);
  return state;
}

beforeEach(resetCore);
afterEach(cleanup);

describe('the lock date of the financial-years screen', () => {
  it('keeps what the user typed before the stored date arrived; another company shows its own', async () => {
    const answers = new Map<string, ReturnType<typeof deferred<string | null>>>();
    handlers.getAccountingLockDate = (companyId) => {
      const answer = deferred<string | null>();
      answers.set(companyId, answer);
      return answer.promise;
    };
    const { result, rerender } = renderHook(({ id }) => useLockDate(id), { initialProps: { id: 'c1' } });
    act(() => result.current.editLockDate('2025-06-30'));
    await act(async () => answers.get('c1')!.resolve('2025-03-31'));
    expect(result.current.lockDate).toBe('2025-06-30');

    rerender({ id: 'c2' });
    await act(async () => answers.get('c2')!.resolve('2024-03-31'));
    expect(result.current.lockDate).toBe('2024-03-31');
    expect(result.current.saved).toBe(false);
  });
});
