import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { CLOSE_AFTER_BLUR_MS, SEARCHING_TEXT } from './SearchableSelect';
import { ledgerOption, MasterPicker } from './MasterPicker';
import { firstPageSize, useMasterRecords, type MasterPage, type MasterRead, type MasterRecords } from './masterRecords';

afterEach(cleanup);

interface Row {
  id: string;
  name: string;
}

// A book of `count` ledgers "Ledger 00001" … read by name as the core reads it.
function book(count: number) {
  const rows: Row[] = Array.from({ length: count }, (_, at) => ({ id: `l${at + 1}`, name: `Ledger ${String(at + 1).padStart(5, '0')}` }));
  const asked: Array<{ search: string; limit: number; cursor: string | null }> = [];
  // Answers wait while `hold` is set, so a test can let a later one overtake.
  const held: Array<() => void> = [];
  let hold = false;
  const read: MasterRead<Row> = async (search, limit, cursor = null) => {
    asked.push({ search, limit, cursor });
    if (hold) await new Promise<void>((go) => held.push(go));
    const matching = rows.filter((r) => r.name.toLowerCase().includes(search.trim().toLowerCase()));
    const from = cursor ? Number(cursor) : 0;
    const page: MasterPage<Row> = { rows: matching.slice(from, from + limit), next: matching.length > from + limit ? String(from + limit) : null };
    return page;
  };
  return { rows, asked, read, held, setHold: (on: boolean) => (hold = on) };
}

let master: MasterRecords<Row> | null = null;

function Harness({ read, initial = '' }: { read: MasterRead<Row>; initial?: string }) {
  const [value, setValue] = useState(initial);
  master = useMasterRecords<Row>(read, [read], () => {});
  return (
    <>
      <MasterPicker master={master} toOption={ledgerOption} value={value} onChange={setValue} ariaLabel="Ledger" />
      <output aria-label="chosen">{value}</output>
    </>
  );
}

const box = () => screen.getByRole('combobox', { name: 'Ledger' }) as HTMLInputElement;
const shown = () => screen.queryAllByRole('option').map((o) => o.textContent);
const type = (text: string) => {
  fireEvent.focus(box());
  fireEvent.change(box(), { target: { value: text } });
};

describe('the master picker', () => {
  it('in a small book reads one page and searches it without asking again', async () => {
    const b = book(3);
    render(<Harness read={b.read} />);
    await waitFor(() => expect(master?.loaded).toBe(true));
    type('0002');
    expect(shown()).toEqual(['Ledger 00002']);
    await act(() => new Promise((r) => setTimeout(r, 300)));
    expect(b.asked).toEqual([{ search: '', limit: firstPageSize, cursor: null }]);
  });

  it('in a large book opens on one page, finds a record beyond it by what is typed and keeps it chosen', async () => {
    const b = book(20_000);
    render(<Harness read={b.read} />);
    await waitFor(() => expect(master?.loaded).toBe(true));
    expect(master?.records).toHaveLength(firstPageSize);
    type('19999');
    // Until the search answers, the page is searched as it stands.
    expect(shown()).toEqual([]);
    await waitFor(() => expect(shown()).toEqual(['Ledger 19999']));
    expect(b.asked.at(-1)).toEqual({ search: '19999', limit: 50, cursor: null });
    fireEvent.keyDown(box(), { key: 'Enter' });
    expect(screen.getByLabelText('chosen').textContent).toBe('l19999');
    expect(box().value).toBe('Ledger 19999');
    // Opened again, it offers the first page with the choice still shown.
    fireEvent.blur(box());
    fireEvent.focus(box());
    expect(shown()).toContain('Ledger 19999');
    expect(shown()).toContain('Ledger 00001');
  });

  it('drops the answer to an older text that arrives after the text changed', async () => {
    const b = book(1_000);
    render(<Harness read={b.read} />);
    await waitFor(() => expect(master?.loaded).toBe(true));
    b.setHold(true);
    type('0090');
    await waitFor(() => expect(b.held).toHaveLength(1));
    // Cleared: the first page is offered again, and the late answer changes nothing.
    type('');
    expect(shown()).toHaveLength(firstPageSize);
    await act(async () => b.held[0]());
    expect(shown()).toContain('Ledger 00150');
  });

  const leaveBox = () => act(async () => {
    fireEvent.blur(box());
    await new Promise((r) => setTimeout(r, CLOSE_AFTER_BLUR_MS + 10));
  });
  const judged = () => [screen.queryByRole('alert')?.textContent ?? null, box().value, screen.getByLabelText('chosen').textContent];

  it('takes a name typed in full and left before its search answered, once the answer is in', async () => {
    const b = book(20_000);
    render(<Harness read={b.read} initial="l1" />);
    await waitFor(() => expect(box().value).toBe('Ledger 00001'));
    b.setHold(true);
    type('Ledger 19999');
    expect(screen.getByText(SEARCHING_TEXT)).toBeTruthy();
    await leaveBox();
    await waitFor(() => expect(b.held).toHaveLength(1));
    expect(judged()).toEqual([null, 'Ledger 19999', '']);
    await act(async () => b.held[0]());
    expect(judged()).toEqual([null, 'Ledger 19999', 'l19999']);
  });

  it('before its first page is in, searches what is typed and says nothing matches only after the answer', async () => {
    const b = book(3);
    b.setHold(true);
    render(<Harness read={b.read} />);
    fireEvent.focus(box());
    expect([shown(), screen.getByText(SEARCHING_TEXT).tagName]).toEqual([[], 'LI']);
    type('Nobody');
    await leaveBox();
    await waitFor(() => expect(b.held).toHaveLength(2));
    expect(judged()).toEqual([null, 'Nobody', '']);
    await act(async () => b.held[1]());
    expect(judged()).toEqual(['Nothing matches "Nobody" — choose one from the list', 'Nobody', '']);
  });

  // An Enter pressed before the core answered found nothing in the first
  // page and was lost to the form: it now waits for the answer.
  it('takes the first match of the answer to the text as typed for an Enter pressed before it', async () => {
    const b = book(20_000);
    render(<Harness read={b.read} />);
    await waitFor(() => expect(master?.loaded).toBe(true));
    b.setHold(true);
    type('1999');
    type('19999');
    fireEvent.keyDown(box(), { key: 'Enter' });
    await waitFor(() => expect(b.held).toHaveLength(1));
    expect([screen.getByLabelText('chosen').textContent, b.asked.at(-1)?.search]).toEqual(['', '19999']);
    await act(async () => b.held[0]());
    await waitFor(() => expect(screen.getByLabelText('chosen').textContent).toBe('l19999'));
    expect(box().value).toBe('Ledger 19999');
  });

  it("shows a stored voucher's record beyond the first page once it is made known", async () => {
    const b = book(1_000);
    render(<Harness read={b.read} initial="l950" />);
    await waitFor(() => expect(master?.loaded).toBe(true));
    expect(box().value).toBe('');
    await act(() => master!.ensure(['l950', 'l3']));
    expect(box().value).toBe('Ledger 00950');
    // Read on page by page until found; the known one asked nothing.
    expect(b.asked.map((a) => a.cursor)).toEqual([null, '200', '400', '600', '800']);
  });

  it('reads the records of ids by their ids where the reader can, a first page of them at a time', async () => {
    const b = book(1_000);
    const byIdsAsked: string[][] = [];
    const read: MasterRead<Row> = Object.assign(b.read, {
      byIds: async (ids: string[]) => {
        byIdsAsked.push(ids);
        return b.rows.filter((r) => ids.includes(r.id));
      },
    });
    render(<Harness read={read} initial="l950" />);
    await waitFor(() => expect(master?.loaded).toBe(true));
    const many = Array.from({ length: 250 }, (_, at) => `gone${at}`);
    await act(() => master!.ensure(['l950', 'l3', ...many]));
    expect(box().value).toBe('Ledger 00950');
    // No page after the first; ids of no record are not looked for further.
    expect(b.asked.map((a) => a.cursor)).toEqual([null]);
    expect(byIdsAsked.map((ids) => ids.length)).toEqual([firstPageSize, 51]);
    expect(byIdsAsked[0]![0]).toBe('l950');
  });
});
