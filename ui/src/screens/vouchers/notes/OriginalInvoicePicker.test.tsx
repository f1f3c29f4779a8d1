import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SalesInvoiceRow } from '../../../api/records';
import { paise } from '../../../shell/format';
import { calls, callsOf, handlers, pagedVouchers, resetCore } from '../../../test/fakeCore';
import { firstPageSize } from '../kit/masterRecords';

vi.mock('../../../api/commandApi.gen', async () => ({ commandApi: (await import('../../../test/fakeCore')).fakeApi }));

const { OriginalInvoicePicker } = await import('./OriginalInvoicePicker');

const invoice = (n: number, customer: string, extra: Partial<SalesInvoiceRow> = {}): SalesInvoiceRow => ({
  id: `inv-${n}`,
  voucher_number: `SAL/${String(n).padStart(5, '0')}`,
  voucher_date: '2025-06-03',
  customer_name: customer,
  status: 'POSTED',
  taxable_paise: paise(25_000),
  gst_paise: paise(4_500),
  grand_total_paise: paise(29_500),
  ...extra,
});

// The core's search matches the number or any ledger on the invoice: a
// customer's name also finds the invoices of customers whose names hold it.
function book(rows: SalesInvoiceRow[]) {
  handlers.listSalesInvoicesPage = pagedVouchers(rows, (inv) => inv.customer_name);
}

function Harness({ customer, initial = '' }: { customer: string | null; initial?: string }) {
  const [reference, setReference] = useState(initial);
  return (
    <>
      <OriginalInvoicePicker companyId="c1" customerName={customer} reference={reference} onChoose={(inv) => setReference(inv.voucher_number)} onError={() => {}} />
      <output aria-label="reference">{reference}</output>
    </>
  );
}

const box = () => screen.getByRole('combobox', { name: 'Original Invoice' }) as HTMLInputElement;
const offered = () => screen.queryAllByRole('option').map((o) => o.textContent);
const searches = () => callsOf('listSalesInvoicesPage').map(([, filter, page]) => [(filter as { search: string }).search, (page as { cursor: string | null }).cursor]);

beforeEach(resetCore);
afterEach(cleanup);

describe("the credit note's original invoice", () => {
  it("offers the customer's own posted invoices, read a page by the customer's name, never the whole list", async () => {
    book([invoice(1, 'Mehta Traders'), invoice(2, 'Mehta Traders Pune'), invoice(3, 'Mehta Traders', { status: 'DRAFT' }), invoice(4, 'Ravi & Co'), invoice(5, 'Mehta Traders')]);
    render(<Harness customer="Mehta Traders" />);
    await waitFor(() => expect(box().placeholder).toBe("Choose from the customer's invoices"));
    fireEvent.focus(box());
    expect(offered()).toEqual(['SAL/00001 · 03-06-2025 · ₹295.00', 'SAL/00005 · 03-06-2025 · ₹295.00']);
    expect(callsOf('listSalesInvoicesPage')).toEqual([['c1', { search: 'Mehta Traders', status: 'POSTED' }, { cursor: null, limit: firstPageSize }]]);
    expect(calls.filter(([name]) => name === 'listSalesInvoices')).toEqual([]);
    fireEvent.mouseDown(screen.getByRole('option', { name: /^SAL\/00005/ }));
    expect(screen.getByLabelText('reference').textContent).toBe('SAL/00005');
    expect(box().value).toBe('SAL/00005');
  });

  it.each([
    ['no customer chosen', null, [], 'Choose the customer first', true],
    ['a customer without invoices', 'Mehta Traders', [invoice(4, 'Ravi & Co')], 'No invoices of this customer', false],
  ])('says so with %s', async (_, customer, rows, placeholder, disabled) => {
    book(rows);
    render(<Harness customer={customer} />);
    await waitFor(() => expect(box().placeholder).toBe(placeholder));
    expect(box().disabled).toBe(disabled);
  });

  it("in a book beyond a page, searches the number typed and offers only the customer's own", async () => {
    book(Array.from({ length: 500 }, (_, at) => invoice(at + 1, at % 2 ? 'Ravi & Co' : 'Mehta Traders')));
    render(<Harness customer="Mehta Traders" />);
    await waitFor(() => expect(searches()).toEqual([['Mehta Traders', null]]));
    fireEvent.focus(box());
    fireEvent.change(box(), { target: { value: 'SAL/0049' } });
    await waitFor(() => expect(offered()).toEqual(['SAL/00491 · 03-06-2025 · ₹295.00', 'SAL/00493 · 03-06-2025 · ₹295.00', 'SAL/00495 · 03-06-2025 · ₹295.00', 'SAL/00497 · 03-06-2025 · ₹295.00', 'SAL/00499 · 03-06-2025 · ₹295.00']));
    expect(callsOf('listSalesInvoicesPage').at(-1)).toEqual(['c1', { search: 'SAL/0049', status: 'POSTED' }, { cursor: null, limit: 50 }]);
  });

  it('reads on for the customer among many others whose names hold theirs, a few pages at most', async () => {
    const others = Array.from({ length: 2_000 }, (_, at) => invoice(at + 1, 'Mehta Traders Pune'));
    book([...others, invoice(9_999, 'Mehta Traders')]);
    render(<Harness customer="Mehta Traders" />);
    await act(async () => {});
    await waitFor(() => expect(searches()).toHaveLength(5));
    await act(async () => {});
    expect(searches().map(([, cursor]) => cursor)).toEqual([null, '200', '400', '600', '800']);
    fireEvent.focus(box());
    expect(offered()).toEqual([]);
  });

  it('shows the invoice an edited note names though it is beyond the first page', async () => {
    book(Array.from({ length: 500 }, (_, at) => invoice(at + 1, 'Mehta Traders')));
    render(<Harness customer="Mehta Traders" initial="SAL/00420" />);
    await waitFor(() => expect(box().value).toBe('SAL/00420'));
    expect(callsOf('listSalesInvoicesPage').at(-1)).toEqual(['c1', { search: 'SAL/00420', status: 'POSTED' }, { cursor: null, limit: 50 }]);
  });
});
