// The guard's state machine, driven as the shell and the top bar drive it,
// with the voucher form's state set through the voucher-entry context.
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred } from '../../test/fakeCore';
import { useVoucherEntryContext, VoucherEntryProvider, type VoucherFormInfo } from '../contexts/VoucherContexts';
import { screenEntryById, type ScreenEntry } from './screenRegistry';
import { RETURN_TO_COMPANY_SELECTOR, useCompanySwitchGuard, useNavigationGuard } from './useNavigationGuard';

afterEach(cleanup);

const receipt = screenEntryById('receipt')!;
const payment = screenEntryById('payment')!;
const journal = screenEntryById('journal')!;

function setup(form: VoucherFormInfo | null) {
  const navigate = vi.fn<(entry: ScreenEntry) => void>();
  const { result } = renderHook(
    () => ({ guard: useNavigationGuard(navigate), entry: useVoucherEntryContext() }),
    { wrapper: VoucherEntryProvider },
  );
  act(() => result.current.entry.setInfo(form));
  return { navigate, result };
}

describe('useNavigationGuard', () => {
  it('lets a request through at once without a form or with a clean one', () => {
    for (const form of [null, { isDirty: false }]) {
      const { navigate, result } = setup(form);
      let moved = false;
      act(() => {
        moved = result.current.guard.requestNavigate(receipt);
      });
      expect(moved).toBe(true);
      expect(navigate).toHaveBeenCalledWith(receipt);
      expect(result.current.guard.pending).toBeNull();
      cleanup();
    }
  });

  it('holds a request while the form is dirty; a later request replaces it; Stay drops it', () => {
    const { navigate, result } = setup({ isDirty: true });
    act(() => void result.current.guard.requestNavigate(receipt));
    act(() => void result.current.guard.requestNavigate(payment));
    expect(result.current.guard.pending).toBe(payment);
    expect(result.current.guard.canSaveDraft).toBe(false);
    act(() => result.current.guard.cancelPending());
    expect(result.current.guard.pending).toBeNull();
    expect(navigate).not.toHaveBeenCalled();
  });

  it('discards and moves to the pending target', async () => {
    const { navigate, result } = setup({ isDirty: true });
    act(() => void result.current.guard.requestNavigate(journal));
    await act(() => result.current.guard.discardAndSwitch());
    expect(navigate).toHaveBeenCalledWith(journal);
    expect(result.current.guard.pending).toBeNull();
  });

  it('moves only once the draft is saved, and stays pending when it is not', async () => {
    const save = deferred<boolean>();
    const onSaveDraft = vi.fn(() => save.promise);
    const { navigate, result } = setup({ isDirty: true, onSaveDraft });
    expect(result.current.guard.canSaveDraft).toBe(true);
    act(() => void result.current.guard.requestNavigate(payment));
    let done!: Promise<boolean>;
    act(() => {
      done = result.current.guard.saveDraftAndSwitch();
    });
    expect(navigate).not.toHaveBeenCalled();
    await act(async () => {
      save.resolve(false);
      expect(await done).toBe(false);
    });
    expect(result.current.guard.pending).toBe(payment);
    expect(navigate).not.toHaveBeenCalled();

    onSaveDraft.mockImplementationOnce(() => Promise.reject('disk full'));
    await act(() => result.current.guard.saveDraftAndSwitch());
    expect(result.current.guard.pending).toBe(payment);

    onSaveDraft.mockImplementationOnce(() => Promise.resolve(true));
    await act(() => result.current.guard.saveDraftAndSwitch());
    expect(navigate).toHaveBeenCalledWith(payment);
    expect(result.current.guard.pending).toBeNull();
  });

  it('does nothing for save or discard when nothing is pending or no draft can be kept', async () => {
    const { navigate, result } = setup({ isDirty: true });
    expect(await result.current.guard.discardAndSwitch()).toBe(false);
    act(() => void result.current.guard.requestNavigate(payment));
    expect(await result.current.guard.saveDraftAndSwitch()).toBe(false);
    expect(result.current.guard.pending).toBe(payment);
    expect(navigate).not.toHaveBeenCalled();
  });

  it('reads the form as it is at the moment of the request', () => {
    const { navigate, result } = setup({ isDirty: true });
    act(() => result.current.entry.setInfo({ isDirty: false }));
    act(() => void result.current.guard.requestNavigate(payment));
    expect(navigate).toHaveBeenCalledWith(payment);
  });
});

describe('useCompanySwitchGuard', () => {
  it('awaits the switch, the return to the selector included', async () => {
    const order: string[] = [];
    const switchCompany = vi.fn(async (id: string) => {
      await Promise.resolve();
      order.push(id);
    });
    const { result } = renderHook(
      () => ({ guard: useCompanySwitchGuard(switchCompany), entry: useVoucherEntryContext() }),
      { wrapper: VoucherEntryProvider },
    );
    act(() => result.current.entry.setInfo({ isDirty: true }));
    act(() => void result.current.guard.requestSwitch(RETURN_TO_COMPANY_SELECTOR));
    expect(result.current.guard.pending).toBe(RETURN_TO_COMPANY_SELECTOR);
    await act(async () => {
      await result.current.guard.discardAndSwitch();
      order.push('after');
    });
    expect(order).toEqual([RETURN_TO_COMPANY_SELECTOR, 'after']);
  });
});
