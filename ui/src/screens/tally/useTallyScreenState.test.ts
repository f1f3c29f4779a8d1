import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Company, FullTallyImportPreview } from '../../api/records';
import { company } from '../../test/fakeCore';
import { useTallyScreenState, type PickedFile } from './useTallyScreenState';

afterEach(cleanup);

const picked = (companyName: string | null): PickedFile => ({
  file: { path: '/tmp/master.xml', content: '<ENVELOPE/>', encoding: 'UTF-8' } as PickedFile['file'],
  preview: { company_name: companyName } as FullTallyImportPreview,
});

describe("the Tally page's import state", () => {
  it('goes into the open company, else into a new one, and Cancel brings that choice back', () => {
    const open = company('c1', 'Acme Traders');
    const { result, rerender } = renderHook(({ c }: { c: Company | null }) => useTallyScreenState(c), { initialProps: { c: open as Company | null } });
    expect(result.current.mode).toBe('current');
    act(() => result.current.pickMaster(picked('Tally Co')));
    expect(result.current).toMatchObject({ stage: 'picked', name: 'Tally Co' });
    act(() => result.current.setMode('new'));
    act(() => result.current.reset());
    expect(result.current).toMatchObject({ stage: 'idle', mode: 'current', name: '', master: null });

    rerender({ c: null });
    act(() => result.current.reset());
    expect(result.current.mode).toBe('new');
  });

  it('offers no name for a new company when the file names none', () => {
    const { result } = renderHook(() => useTallyScreenState(null));
    act(() => result.current.pickMaster(picked(null)));
    expect(result.current.name).toBe('');
  });
});
