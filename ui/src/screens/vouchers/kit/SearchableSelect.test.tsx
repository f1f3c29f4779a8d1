import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { handleFormKeyDown } from './keys';
import { CLOSE_AFTER_BLUR_MS, filterOptions, SEARCHING_TEXT, SearchableSelect, type PickerOption } from './SearchableSelect';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const options: PickerOption[] = [
  { id: '1', label: 'Ramesh Traders' },
  { id: '2', label: 'Traders Ram' },
  { id: '3', label: 'Bharat', sublabel: 'Ramnagar' },
];

describe('filterOptions', () => {
  it.each([
    ['ram', null, ['Ramesh Traders', 'Traders Ram', 'Bharat']],
    [' Ramesh Traders ', null, ['Ramesh Traders']],
    ['traders', null, ['Traders Ram', 'Ramesh Traders']],
    ['xyz', null, []],
    ['', null, ['Ramesh Traders', 'Traders Ram', 'Bharat']],
    // The box still showing the choice lists everything.
    ['bharat', 'Bharat', ['Ramesh Traders', 'Traders Ram', 'Bharat']],
  ])('%j (chosen %j) shows %j', (text, chosen, labels) => {
    expect(filterOptions(options, text, chosen).map((o) => o.label)).toEqual(labels);
  });
});

function Picker({ initial = '', list = options }: { initial?: string; list?: PickerOption[] }) {
  const [value, setValue] = useState(initial);
  return (
    <form aria-label="f" onKeyDown={(e) => handleFormKeyDown(e, { onPost: () => {} })}>
      <SearchableSelect options={list} value={value} onChange={setValue} ariaLabel="Party" />
      <input aria-label="next" />
      <output aria-label="chosen">{value}</output>
    </form>
  );
}

const box = () => screen.getByRole('combobox', { name: 'Party' }) as HTMLInputElement;
const shown = () => screen.queryAllByRole('option').map((o) => o.textContent);

describe('the picker', () => {
  it('ranks as the user types and chooses with Enter, which goes no further', async () => {
    render(<Picker />);
    fireEvent.focus(box());
    fireEvent.change(box(), { target: { value: 'ram' } });
    expect(shown()).toEqual(['Ramesh Traders', 'Traders Ram', 'Bharat · Ramnagar']);
    fireEvent.keyDown(box(), { key: 'ArrowDown' });
    fireEvent.keyDown(box(), { key: 'ArrowDown' });
    fireEvent.keyDown(box(), { key: 'ArrowDown' });
    expect(screen.getByRole('option', { selected: true }).textContent).toBe('Bharat · Ramnagar');
    fireEvent.keyDown(box(), { key: 'Enter' });
    expect(screen.getByLabelText('chosen').textContent).toBe('3');
    expect(box().value).toBe('Bharat');
    // The focus moves on after the event, once.
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(document.activeElement).toBe(screen.getByLabelText('next'));
  });

  it('keeps the focus on an Enter when nothing matches, and on leaving keeps the name with an error, the choice cleared', () => {
    vi.useFakeTimers();
    render(<Picker initial="1" />);
    box().focus();
    fireEvent.focus(box());
    // Reopened on the choice, the list shows everything.
    expect(shown()).toHaveLength(3);
    fireEvent.change(box(), { target: { value: 'xyz' } });
    expect(screen.getByText('No matches')).toBeTruthy();
    fireEvent.keyDown(box(), { key: 'Enter' });
    act(() => vi.advanceTimersByTime(1));
    expect([document.activeElement, screen.queryByText('No matches') !== null]).toEqual([box(), true]);
    fireEvent.blur(box());
    act(() => vi.advanceTimersByTime(CLOSE_AFTER_BLUR_MS - 1));
    expect(screen.queryByText('No matches')).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect([screen.queryByRole('listbox'), box().value, screen.getByLabelText('chosen').textContent]).toEqual([null, 'xyz', '']);
    expect(screen.getByRole('alert').textContent).toBe('Nothing matches "xyz" — choose one from the list');
    expect(box().getAttribute('aria-invalid')).toBe('true');
    // Typing again takes the error away.
    fireEvent.focus(box());
    fireEvent.change(box(), { target: { value: 'ram' } });
    expect([screen.queryByRole('alert'), box().getAttribute('aria-invalid')]).toEqual([null, null]);
  });

  it.each([
    ['a name typed in full, in any case, is taken', 'traders ram', '2', 'Traders Ram', false],
    ['a part of a name is not guessed at', 'Trad', '', 'Trad', true],
    ['an emptied box keeps the choice', '', '1', 'Ramesh Traders', false],
  ])('on leaving the box: %s', (_, typed, chosen, shownText, flagged) => {
    vi.useFakeTimers();
    render(<Picker initial="1" />);
    fireEvent.focus(box());
    fireEvent.change(box(), { target: { value: typed } });
    fireEvent.blur(box());
    act(() => vi.advanceTimersByTime(CLOSE_AFTER_BLUR_MS));
    expect([screen.getByLabelText('chosen').textContent, box().value, screen.queryByRole('alert') !== null]).toEqual([chosen, shownText, flagged]);
  });

  // A Tab was taken for a choice of the highlighted option, so tabbing past
  // an empty line put the first item on it; it now takes only what was typed
  // or moved to.
  it.each([
    ['through an empty box leaves it empty', '', [], ''],
    ['through a chosen box keeps the choice', '3', [], '3'],
    ['after typing takes the first match', '', [{ type: 'ram' }], '1'],
    ['after typing and moving down takes the option moved to', '', [{ type: 'ram' }, 'ArrowDown'], '2'],
    ['after moving down in an empty box takes the option moved to', '', ['ArrowDown', 'ArrowDown'], '2'],
    ['after typing and clearing the box keeps the choice', '2', [{ type: 'ram' }, { type: '' }], '2'],
  ] as const)('Tab %s', (_, initial, keys, chosen) => {
    vi.useFakeTimers();
    render(<Picker initial={initial} />);
    box().focus();
    fireEvent.focus(box());
    for (const key of keys) {
      if (typeof key === 'string') fireEvent.keyDown(box(), { key });
      else fireEvent.change(box(), { target: { value: key.type } });
    }
    fireEvent.keyDown(box(), { key: 'Tab' });
    fireEvent.blur(box());
    act(() => vi.advanceTimersByTime(CLOSE_AFTER_BLUR_MS));
    expect([screen.getByLabelText('chosen').textContent, screen.queryByRole('alert')]).toEqual([chosen, null]);
  });

  it('moves on from an empty box on an Enter with nothing typed, choosing nothing; a moved highlight is taken', async () => {
    render(<Picker />);
    box().focus();
    fireEvent.focus(box());
    expect([shown().length, screen.queryByRole('option', { selected: true })]).toEqual([3, null]);
    fireEvent.keyDown(box(), { key: 'Enter' });
    expect([screen.getByLabelText('chosen').textContent, document.activeElement]).toEqual(['', screen.getByLabelText('next')]);
    box().focus();
    fireEvent.focus(box());
    fireEvent.keyDown(box(), { key: 'ArrowDown' });
    fireEvent.keyDown(box(), { key: 'Enter' });
    expect(screen.getByLabelText('chosen').textContent).toBe('1');
  });

  it('keeps the choice on an Enter with nothing typed, and takes the name typed again', async () => {
    render(<Picker initial="3" />);
    box().focus();
    fireEvent.focus(box());
    fireEvent.keyDown(box(), { key: 'Enter' });
    expect(screen.getByLabelText('chosen').textContent).toBe('3');
    box().focus();
    fireEvent.focus(box());
    fireEvent.change(box(), { target: { value: 'bharat' } });
    expect(shown()).toEqual(['Bharat · Ramnagar']);
    fireEvent.keyDown(box(), { key: 'Enter' });
    expect(screen.getByLabelText('chosen').textContent).toBe('3');
  });

  it('closes on Escape without letting it reach the page', () => {
    const pageSaw = vi.fn();
    window.addEventListener('keydown', pageSaw);
    render(<Picker initial="2" />);
    fireEvent.focus(box());
    fireEvent.change(box(), { target: { value: 'bh' } });
    fireEvent.keyDown(box(), { key: 'Escape' });
    window.removeEventListener('keydown', pageSaw);
    expect([screen.queryByRole('listbox'), box().value, pageSaw.mock.calls.length]).toEqual([null, 'Traders Ram', 0]);
  });

  // A picker whose options for the typed text come later: `answer` puts them in.
  function Searched({ initial }: { initial: string }) {
    const [value, setValue] = useState(initial);
    const [list, setList] = useState<PickerOption[]>(options.slice(0, 1));
    const [searching, setSearching] = useState(true);
    return (
      <>
        <SearchableSelect options={list} value={value} onChange={setValue} ariaLabel="Party" searching={searching} />
        <button
          type="button"
          onClick={() => {
            setList([...options.slice(0, 1), { id: '9', label: 'Ravi Traders' }]);
            setSearching(false);
          }}
        >
          answer
        </button>
        <output aria-label="chosen">{value}</output>
      </>
    );
  }

  it.each([
    ['a name the answer holds is taken', 'ravi traders', '9', 'Ravi Traders'],
    ['a name it does not hold is flagged only then', 'Ravi', '', 'Ravi'],
  ])('while the options are on their way the list says so, and a name left then waits for them: %s', (_, typed, chosen, shownText) => {
    vi.useFakeTimers();
    render(<Searched initial="1" />);
    fireEvent.focus(box());
    fireEvent.change(box(), { target: { value: typed } });
    expect([shown(), screen.getByText(SEARCHING_TEXT).tagName, screen.queryByText('No matches')]).toEqual([[], 'LI', null]);
    fireEvent.blur(box());
    act(() => vi.advanceTimersByTime(CLOSE_AFTER_BLUR_MS));
    // Left before the answer: no error, the text kept, the former choice not left behind it.
    expect([screen.queryByRole('alert'), box().value, screen.getByLabelText('chosen').textContent]).toEqual([null, typed, '']);
    fireEvent.click(screen.getByRole('button', { name: 'answer' }));
    expect([screen.getByLabelText('chosen').textContent, box().value, screen.queryByRole('alert') !== null]).toEqual([chosen, shownText, chosen === '']);
  });

  // An Enter pressed before the answer for the text was in was lost, or took
  // a match of an earlier text: it now waits for the answer and takes its
  // first match, or stays with "No matches".
  function Slow({ answer }: { answer: PickerOption[] }) {
    const [value, setValue] = useState('');
    const [list, setList] = useState<PickerOption[]>(options);
    const [searching, setSearching] = useState(false);
    return (
      <form aria-label="f" onKeyDown={(e) => handleFormKeyDown(e, { onPost: () => {} })}>
        <SearchableSelect
          options={list}
          value={value}
          onChange={setValue}
          ariaLabel="Party"
          searching={searching}
          onTextChange={(t) => setSearching(t !== '')}
        />
        <button type="button" tabIndex={-1} onClick={() => (setList(answer), setSearching(false))}>
          answer
        </button>
        <input aria-label="next" />
        <output aria-label="chosen">{value}</output>
      </form>
    );
  }

  it.each([
    ['takes the first match of the answer and moves on', [{ id: '7', label: 'Trident Steel' }, { id: '8', label: 'Steel Mart' }], '8', 'next'],
    ['says "No matches" and stays when the answer holds none', [], '', 'Party'],
  ])('an Enter while the answer is out waits for it: %s', async (_, answer, chosen, focus) => {
    render(<Slow answer={answer} />);
    box().focus();
    fireEvent.focus(box());
    // "ram" matches options of the earlier list; they are not what "steel" asks for.
    fireEvent.change(box(), { target: { value: 'ram' } });
    fireEvent.change(box(), { target: { value: 'steel' } });
    fireEvent.keyDown(box(), { key: 'Enter' });
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect([screen.getByLabelText('chosen').textContent, document.activeElement]).toEqual(['', box()]);
    fireEvent.click(screen.getByRole('button', { name: 'answer' }));
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(screen.getByLabelText('chosen').textContent).toBe(chosen);
    expect(document.activeElement).toBe(focus === 'next' ? screen.getByLabelText('next') : box());
    if (chosen === '') expect(screen.getByText('No matches')).toBeTruthy();
  });

  it('a Tab while the answer is out takes its first match once it is in, and leaves the focus where the user went', async () => {
    render(<Slow answer={[{ id: '7', label: 'Trident Steel' }]} />);
    box().focus();
    fireEvent.focus(box());
    fireEvent.change(box(), { target: { value: 'steel' } });
    fireEvent.keyDown(box(), { key: 'Tab' });
    screen.getByLabelText('next').focus();
    fireEvent.blur(box());
    await act(() => new Promise((r) => setTimeout(r, CLOSE_AFTER_BLUR_MS + 10)));
    expect([screen.getByLabelText('chosen').textContent, screen.queryByRole('alert')]).toEqual(['', null]);
    fireEvent.click(screen.getByRole('button', { name: 'answer' }));
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect([screen.getByLabelText('chosen').textContent, box().value, document.activeElement]).toEqual(['7', 'Trident Steel', screen.getByLabelText('next')]);
  });

  it('an Enter that waits is dropped when the user types on', async () => {
    render(<Slow answer={[{ id: '8', label: 'Steel Mart' }]} />);
    box().focus();
    fireEvent.focus(box());
    fireEvent.change(box(), { target: { value: 'steel' } });
    fireEvent.keyDown(box(), { key: 'Enter' });
    fireEvent.change(box(), { target: { value: 'steelx' } });
    fireEvent.click(screen.getByRole('button', { name: 'answer' }));
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect([screen.getByLabelText('chosen').textContent, document.activeElement, screen.queryByText('No matches') !== null]).toEqual(['', box(), true]);
  });

  it('says so when there is nothing to choose from', () => {
    render(<Picker list={[]} />);
    expect(box().placeholder).toBe('None available');
    fireEvent.focus(box());
    expect(screen.getByText('No matches')).toBeTruthy();
  });
});
