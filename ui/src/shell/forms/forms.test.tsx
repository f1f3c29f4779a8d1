import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DateInput, Field, FormActions, MoneyInput } from '.';

afterEach(cleanup);

describe('the form kit', () => {
  it.each([
    ['1250.5', 125050],
    [' 7 ', 700],
    ['12.345', null],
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

  it('gives a date only when it is a real one', () => {
    const onChange = vi.fn();
    render(
      <Field label="From">
        <DateInput value="2024-04-01" onChange={onChange} />
      </Field>,
    );
    fireEvent.change(screen.getByLabelText('From'), { target: { value: '2024-02-29' } });
    fireEvent.change(screen.getByLabelText('From'), { target: { value: '' } });
    expect(onChange.mock.calls).toEqual([['2024-02-29'], ['']]);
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
