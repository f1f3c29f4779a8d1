import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FinancialYear, Item, Ledger } from '../../api/records';
import { useFieldErrors } from '../../shell/forms';
import { wholeMaster } from '../vouchers/kit/testMasters';
import { DocumentLinesForm, type DocumentFormState } from './DocumentLinesForm';
import { BAD_LINE, documentLineErrors, type DocumentField } from './documentLines';

const year: FinancialYear = { id: 'y', company_id: 'c', start_date: '2025-04-01', end_date: '2026-03-31', is_current: true, is_closed: false, created_at: '' };
const item = (id: string, name: string) => ({ id, name, item_code: null, barcode: null, hsn_sac: null, unit_code: 'NOS', description: null }) as unknown as Item;
const items = [item('a', 'Alpha'), item('b', 'Beta'), item('c', 'Gamma')];

afterEach(cleanup);

function Harness({ lines, goods = false, onSave, onClose = () => {} }: { lines: string[] | DocumentFormState['lines']; goods?: boolean; onSave?: () => void; onClose?: () => void }) {
  const [form, setForm] = useState<DocumentFormState>({
    partyId: '',
    placeOfSupply: 'Maharashtra',
    date: '2025-06-15',
    lines: lines.map((l) => (typeof l === 'string' ? { item_id: l, qty: '1', rate: '0' } : l)),
    narration: '',
  });
  const fields = useFieldErrors<DocumentField>();
  return (
    <DocumentLinesForm
      title="Quotation"
      dateLabel="Date"
      hint=""
      party={{ label: 'Customer', type: 'CUSTOMER', list: wholeMaster<Ledger>([]), onCreated: () => {} }}
      companyId="c"
      year={year}
      form={form}
      onChange={(patch) => setForm((f) => ({ ...f, ...patch }))}
      onPartyChosen={() => {}}
      items={wholeMaster(items)}
      onItemCreated={async () => {}}
      goods={goods}
      fieldErrors={fields}
      error={null}
      saving={false}
      saveLabel="Save Quotation"
      onSave={onSave ?? (() => fields.show(documentLineErrors(form.lines)))}
      onClose={onClose}
    />
  );
}

const ctrlD = () => fireEvent.keyDown(window, { key: 'd', ctrlKey: true });
const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));

describe('the trade document form', () => {
  it.each([
    // [lines, deleted line, goods, the field that takes the focus]
    [['a', 'b', 'c'], 2, false, 'Quantity 2'],
    [['a', 'b', 'c'], 0, false, 'Quantity 1'],
    [['a', 'b', 'c'], 1, true, 'Item 2'],
    [['a'], 0, false, 'Quantity 1'],
  ])('Ctrl+D deletes the line with the focus and moves to the next one left: %j line %i', async (lines, at, goods, next) => {
    render(<Harness lines={lines} goods={goods} />);
    fireEvent.focus(screen.getByLabelText(`Rate ${at + 1}`));
    ctrlD();
    await settle();
    const left = Math.max(1, lines.length - 1);
    expect(screen.queryAllByLabelText(/^Rate \d/)).toHaveLength(left);
    const field = next.startsWith('Item') ? screen.getByRole('combobox', { name: next }) : screen.getByLabelText(next);
    expect(document.activeElement).toBe(field);
    // The only line deleted leaves one new line.
    if (lines.length === 1) expect((screen.getByRole('combobox', { name: 'Item 1' }) as HTMLInputElement).value).toBe('');
  });

  it('saves on Ctrl+A and asks to close on Escape, from anywhere in the window', () => {
    const onSave = vi.fn();
    const onClose = vi.fn();
    render(<Harness lines={['a']} onSave={onSave} onClose={onClose} />);
    fireEvent.keyDown(window, { key: 'a', ctrlKey: true });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onSave).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('shows every bad cell at once beside it, focuses the first, and drops an error when its cell changes', async () => {
    render(
      <Harness
        lines={[
          { item_id: 'a', qty: '1.2345', rate: '10' },
          { item_id: 'b', qty: '2', rate: 'ten' },
        ]}
      />,
    );
    fireEvent.keyDown(window, { key: 'a', ctrlKey: true });
    await settle();
    expect(screen.getAllByRole('alert').map((a) => a.textContent)).toEqual([BAD_LINE, BAD_LINE]);
    expect(document.activeElement).toBe(screen.getByLabelText('Quantity 1'));
    fireEvent.change(screen.getByLabelText('Quantity 1'), { target: { value: '1' } });
    expect(screen.getAllByRole('alert')).toHaveLength(1);
    expect(screen.getByLabelText('Rate 2').closest('.field-invalid')).not.toBeNull();
  });

  it('shows the amount and the summary of a goods note only', () => {
    const { unmount } = render(<Harness lines={['a', '']} goods />);
    fireEvent.change(screen.getByLabelText('Quantity 1'), { target: { value: '1.5' } });
    fireEvent.change(screen.getByLabelText('Rate 1'), { target: { value: '10.01' } });
    expect(screen.getByText('Subtotal ₹15.02')).toBeTruthy();
    expect(screen.getByText('Items 1')).toBeTruthy();
    unmount();
    render(<Harness lines={['a']} />);
    expect(screen.queryByText(/Subtotal/)).toBeNull();
  });
});
