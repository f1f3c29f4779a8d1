import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useState } from 'react';
import {
  DateInput,
  Field,
  FormActions,
  GstinStateWarning,
  MoneyInput,
  StateSelect,
  firstFieldRef,
  submitOnSaveKeys,
  useFieldErrors,
  type FieldErrors,
} from '.';

afterEach(cleanup);

describe('the form kit', () => {
  it.each([
    ['1250.5', 125050],
    [' 7 ', 700],
    ['12.345', null],
    ['1,25,000', 12500000],
    ['125,000.50', 12500050],
    ['1,2,3', null],
    ['-5', null],
    ['', null],
  ])('a typed amount %j is %j paise, the text kept as typed', (text, paise) => {
    const onChange = vi.fn();
    render(
      <Field label="Opening Balance (₹)">
        <MoneyInput value="0" onChange={onChange} />
      </Field>,
    );
    fireEvent.change(screen.getByLabelText('Opening Balance (₹)'), { target: { value: text } });
    expect(onChange).toHaveBeenCalledWith(text, paise);
  });

  it('reads a typed date within the year, shows it in full, and hands on a problem', () => {
    const onChange = vi.fn();
    const fy = { start_date: '2026-04-01', end_date: '2027-03-31' };
    render(
      <Field label="From">
        <DateInput value="2026-04-01" year={fy} onChange={onChange} />
      </Field>,
    );
    const field = screen.getByRole('textbox') as HTMLInputElement;
    expect(field.value).toBe('01-04-2026');
    fireEvent.change(field, { target: { value: '1-1' } });
    fireEvent.blur(field);
    expect(field.value).toBe('01-01-2027');
    fireEvent.change(field, { target: { value: '31-02-2026' } });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.blur(field);
    expect(screen.getByRole('alert').textContent).toBe('31-02-2026 is not a date: February 2026 has 28 days.');
    expect(field.getAttribute('aria-invalid')).toBe('true');
    fireEvent.change(field, { target: { value: '' } });
    expect(onChange.mock.calls).toEqual([
      ['2027-01-01', null],
      ['', '31-02-2026 is not a date: February 2026 has 28 days.'],
      ['', null],
    ]);
  });

  it.each([
    ['27AAACA1234A1Z5', 'Karnataka', 'This GSTIN is registered in Maharashtra, not Karnataka. Use this'],
    ['27AAACA1234A1Z5', '', 'This GSTIN is registered in Maharashtra. Use this'],
    ['27AAACA1234A1Z5', 'Maharashtra', 'State detected from GSTIN: Maharashtra'],
    ['99AAACA1234A1Z5', 'Karnataka', null],
    ['2', 'Karnataka', null],
  ])('a GSTIN %s with the state %j warns %j', (gstin, state, warning) => {
    const onUseState = vi.fn();
    const { container } = render(<GstinStateWarning gstin={gstin} state={state} onUseState={onUseState} />);
    expect(container.textContent || null).toBe(warning);
    if (warning?.endsWith('Use this')) {
      fireEvent.click(screen.getByRole('button', { name: 'Use this' }));
      expect(onUseState).toHaveBeenCalledWith('Maharashtra');
    }
  });

  // "Use this" went away under the focus, which fell out of the form.
  it('leaves the focus on the State field after "Use this"', async () => {
    function PartyLike() {
      const [state, setState] = useState('');
      return (
        <form aria-label="party">
          <StateSelect value={state} onChange={setState} blankLabel="Not set" />
          <GstinStateWarning gstin="27AAACA1234A1Z5" state={state} onUseState={setState} />
        </form>
      );
    }
    render(<PartyLike />);
    fireEvent.click(screen.getByRole('button', { name: 'Use this' }));
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    expect((document.activeElement as HTMLSelectElement).value).toBe('Maharashtra');
    expect(document.activeElement?.tagName).toBe('SELECT');
  });

  it('shows a field error as an alert beside its control', () => {
    render(
      <Field label="IFSC" error="IFSC must use the format ABCD0123456">
        <input />
      </Field>,
    );
    expect(screen.getByRole('alert').textContent).toBe('IFSC must use the format ABCD0123456');
    expect(screen.getByLabelText(/IFSC/).tagName).toBe('INPUT');
  });

  it('puts Back before the submit button, and holds both while busy', () => {
    const back = vi.fn();
    const { container } = render(<FormActions submit="Continue" busy busyLabel="Saving..." onCancel={back} cancel="Back" cancelFirst holdCancelWhileBusy />);
    const buttons = [...container.querySelectorAll('button')];
    expect(buttons.map((b) => [b.textContent, b.disabled])).toEqual([
      ['Back', true],
      ['Saving...', true],
    ]);
  });
});

function TwoFieldForm({ check }: { check: () => FieldErrors<'name' | 'amount'> }) {
  const { errors, show, clear, formRef } = useFieldErrors<'name' | 'amount'>();
  return (
    <form ref={formRef} aria-label="f" onSubmit={(e) => { e.preventDefault(); show(check()); }}>
      <Field label="Name" error={errors.name}>
        <input onChange={() => clear('name')} />
      </Field>
      <Field label="Amount" error={errors.amount}>
        <input />
      </Field>
      <button type="submit">Save</button>
    </form>
  );
}

describe('the errors of a form', () => {
  it.each([
    ['both fields, the first focused', { amount: 'Amount is wrong', name: 'Name is needed' }, 'Name', ['Name is needed', 'Amount is wrong']],
    ['the second field alone, focused', { amount: 'Amount is wrong' }, 'Amount', ['Amount is wrong']],
  ])('show at once beside their fields: %s', async (_, errors, focused, shown) => {
    vi.useFakeTimers();
    render(<TwoFieldForm check={() => errors} />);
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    act(() => vi.advanceTimersByTime(0));
    vi.useRealTimers();
    expect(screen.getAllByRole('alert').map((a) => a.textContent)).toEqual(shown);
    const fields = [...document.querySelectorAll('.field')];
    expect(document.activeElement).toBe(fields[focused === 'Name' ? 0 : 1].querySelector('input'));
    expect(fields.map((f) => f.classList.contains('field-invalid'))).toEqual([shown.includes('Name is needed'), shown.includes('Amount is wrong')]);
  });

  it('lose a field\'s error when it is changed, and all of them when the form is right', () => {
    let errors: FieldErrors<'name' | 'amount'> = { name: 'Name is needed', amount: 'Amount is wrong' };
    render(<TwoFieldForm check={() => errors} />);
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    fireEvent.change(document.querySelector('.field input')!, { target: { value: 'Asha' } });
    expect(screen.getAllByRole('alert').map((a) => a.textContent)).toEqual(['Amount is wrong']);
    errors = {};
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.queryAllByRole('alert')).toEqual([]);
  });
});

describe('firstFieldRef', () => {
  it('puts the focus in the first field that can take it when the form appears', () => {
    render(
      <form ref={firstFieldRef} aria-label="Form">
        <button type="button">Help</button>
        <input aria-label="Locked" disabled />
        <input type="hidden" />
        <input aria-label="Name" />
        <input aria-label="Code" />
      </form>,
    );
    expect(document.activeElement).toBe(screen.getByLabelText('Name'));
  });
});

// A ledger whose status was changed did not save on Enter (the browser saves
// on Enter from a text box only), and Ctrl+S did nothing on the item form.
describe('the save keys of a master form', () => {
  it('save on Enter from a select or a check box and on Ctrl+S, never from a text area', () => {
    const onSubmit = vi.fn((e: { preventDefault: () => void }) => e.preventDefault());
    render(
      <form aria-label="master" onSubmit={onSubmit} onKeyDown={submitOnSaveKeys}>
        <select aria-label="Status">
          <option>ACTIVE</option>
        </select>
        <input aria-label="Registered" type="checkbox" />
        <textarea aria-label="Address" />
        <button type="submit">Save</button>
      </form>,
    );
    fireEvent.keyDown(screen.getByLabelText('Status'), { key: 'Enter' });
    fireEvent.keyDown(screen.getByLabelText('Registered'), { key: 'Enter' });
    expect(onSubmit).toHaveBeenCalledTimes(2);
    fireEvent.keyDown(screen.getByLabelText('Address'), { key: 'Enter' });
    fireEvent.keyDown(screen.getByLabelText('Status'), { key: 'Enter', shiftKey: true });
    expect(onSubmit).toHaveBeenCalledTimes(2);
    expect(fireEvent.keyDown(screen.getByLabelText('Address'), { key: 's', ctrlKey: true })).toBe(false);
    expect(onSubmit).toHaveBeenCalledTimes(3);
  });
});
