import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { formatDate, paise, todayIso } from '../../shell/format';
import { callsOf, handlers, mastersByIds, pagedMasters, readyInstallation, resetCore } from '../../test/fakeCore';
import { pickRecord } from '../../test/pickRecord';
import { pressUntil } from '../../test/pressUntil';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { PermissionsProvider } = await import('../../shell/contexts/PermissionsContext');
const { SessionProvider } = await import('../../shell/contexts/SessionContext');
const { ReportsScreen } = await import('./ReportsScreen');

const onNavigate = vi.fn();
function renderScreen(props: { initialTab?: string; initialLedgerId?: string; initialItemId?: string } = {}) {
  return render(
    <SessionProvider>
      <AppDataProvider>
        <PermissionsProvider>
          <ReportsScreen {...props} onNavigate={onNavigate} />
        </PermissionsProvider>
      </AppDataProvider>
    </SessionProvider>,
  );
}

const tbRow = (id: string, name: string, debit: number, credit: number) => ({ ledger_id: id, ledger_name: name, group_name: 'Group', debit_paise: paise(debit), credit_paise: paise(credit) });
const trialBalance = {
  rows: [tbRow('cash', 'Cash', 1000, 0), tbRow('sales', 'Sales', 0, 800), tbRow('acme', 'Acme', 0, 0)],
  total_debit_paise: paise(1000), total_credit_paise: paise(800), is_balanced: false,
};

beforeEach(() => {
  resetCore();
  readyInstallation();
  onNavigate.mockReset();
  handlers.listLedgersPage = pagedMasters([{ id: 'acme', name: 'Acme' }, { id: 'cash', name: 'Cash' }]);
  handlers.listItemsPage = pagedMasters([]);
  handlers.listGodowns = () => [];
  handlers.getTrialBalance = () => trialBalance;
  handlers.getDayBook = () => [];
  handlers.getLedgerReport = () => ({ opening_balance_paise: paise(0), rows: [], closing_balance_paise: paise(0) });
});
afterEach(cleanup);

const today = todayIso();
const title = () => document.querySelector('.reports-header h1')?.textContent;
// The on-screen view; the hidden print host holds the same texts.
const view = () => within(document.querySelector('.report-card') as HTMLElement);

// One of three open purchase bills of one supplier, and the totals of the three.
const payableBill = (n: number) => ({
  bill_id: `b${n}`, party_ledger_id: 'acme', party_name: 'Acme', bill_reference: `PUR/${n}`, bill_date: '2024-04-01', due_date: '2024-05-01',
  original_amount_paise: paise(100), settled_paise: paise(0), outstanding_paise: paise(100), days_outstanding: 40, ageing_bucket: '31-60',
});
const threeBillTotals = { outstanding_paise: paise(300), bill_count: 3, party_count: 1, buckets: [{ ageing_bucket: '31-60', outstanding_paise: paise(300), bill_count: 3 }],
  overdue_paise: paise(0), overdue_bill_count: 0, overdue_party_count: 0 };

describe('the reports screen', () => {
  it('opens the trial balance as of today, from the financial year, and runs a changed date only on "Run"', async () => {
    renderScreen({ initialTab: 'trial-balance' });
    await screen.findAllByText('Cash');
    await waitFor(() => expect(callsOf('getTrialBalance')).toHaveLength(2));
    expect(title()).toBe('Trial Balance');
    expect(screen.getByText(`Acme Traders · As of ${formatDate(today)}`)).toBeTruthy();
    expect((screen.getByLabelText('As Of') as HTMLInputElement).value).toBe(formatDate(today));
    expect(screen.queryByLabelText('From')).toBeNull();
    expect(screen.getByText(/This can happen if opening ledger balances were entered without an offsetting entry\.$/)).toBeTruthy();
    const runs = callsOf('getTrialBalance').length;
    expect(callsOf('getTrialBalance')[runs - 1]).toEqual(['c1', today]);

    fireEvent.change(screen.getByLabelText('As Of'), { target: { value: '31-03-2025' } });
    await act(async () => {});
    expect(callsOf('getTrialBalance')).toHaveLength(runs);
    fireEvent.click(screen.getByRole('button', { name: 'Run' }));
    await waitFor(() => expect(callsOf('getTrialBalance')).toHaveLength(runs + 1));
    expect(callsOf('getTrialBalance')[runs]).toEqual(['c1', '2025-03-31']);
  });

  it('shows the year-end carry as the carry of the year it closes, with no party, and opens it in the print centre', async () => {
    handlers.getDayBook = () => [{
      voucher_id: 'carry', voucher_date: '2025-04-01', voucher_number: 'OPN/25-26/00001', voucher_type: 'OPENING',
      party_ledger_name: '', reference_number: 'FY 2024-25', debit_paise: paise(1250000), credit_paise: paise(1250000),
    }];
    renderScreen({ initialTab: 'daybook' });
    await screen.findAllByText('OPN/25-26/00001');
    const row = view().getByText('OPN/25-26/00001').closest('tr') as HTMLTableRowElement;
    expect([...row.cells].slice(0, 5).map((c) => c.textContent)).toEqual([formatDate('2025-04-01'), 'OPN/25-26/00001', 'Year-end Carry', '', 'FY 2024-25']);
    expect(within(row).queryByRole('button', { name: 'Delete' })).toBeNull();
    fireEvent.click(within(row).getByRole('button', { name: 'View' }));
    expect(onNavigate).toHaveBeenCalledTimes(1);
    expect(onNavigate.mock.calls[0][0]).toMatchObject({ id: 'print-center', params: { voucherId: 'carry', documentType: 'OPENING', returnTo: 'day-book' } });
  });

  it('moves over the rows with the keyboard, drills into a ledger with Enter and comes back with Escape', async () => {
    // The screen runs the report twice as it opens (again once the financial
    // year is known), and a new answer clears the active row. The second answer
    // has one more row, so the test presses keys only once it is drawn.
    handlers.getTrialBalance = () =>
      callsOf('getTrialBalance').length < 2 ? trialBalance : { ...trialBalance, rows: [...trialBalance.rows, tbRow('bank', 'Bank', 0, 0)] };
    const { container } = renderScreen({ initialTab: 'trial-balance' });
    await screen.findAllByText('Bank');
    const active = () => container.querySelector('tr.active-row')?.firstElementChild?.textContent;
    // Pressed again if the clearing, still pending as the row was drawn, came after the key.
    await pressUntil('ArrowUp', () => expect(active()).toBe('Bank'));
    fireEvent.keyDown(window, { key: 'Home' });
    expect(active()).toBe('Cash');
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    fireEvent.keyDown(window, { key: 'Enter' });
    await waitFor(() => expect(callsOf('getLedgerReport')).toEqual([['c1', 'sales', '2024-04-01', today]]));
    expect(title()).toBe('Ledger');
    const crumb = screen.getByRole('navigation', { name: 'Breadcrumb' });
    expect(crumb.textContent).toBe('Reports › Trial Balance › Ledger — F2 Period · Enter Drill Down · Esc Back');
    const runs = callsOf('getTrialBalance').length;
    fireEvent.keyDown(window, { key: 'Escape' });
    await waitFor(() => expect(title()).toBe('Trial Balance'));
    await waitFor(() => expect(callsOf('getTrialBalance')).toHaveLength(runs + 1));
  });

  it('in a large book names a ledger a drill-down opened past the first page, and finds an item past it by search', async () => {
    const ledgers = Array.from({ length: 250 }, (_, at) => ({ id: `l${at}`, name: `Ledger ${String(at).padStart(3, '0')}`, group_name: 'Sundry Debtors' }));
    handlers.listLedgersPage = pagedMasters(ledgers);
    handlers.listLedgersByIds = mastersByIds(ledgers);
    renderScreen({ initialTab: 'ledger', initialLedgerId: 'l240' });
    await waitFor(() => expect(callsOf('getLedgerReport').at(-1)).toEqual(['c1', 'l240', '2024-04-01', today]));
    expect(await view().findByText('Ledger 240')).toBeTruthy();
    expect((screen.getByRole('combobox', { name: 'Ledger' }) as HTMLInputElement).value).toBe('Ledger 240');
    // The first page, then the ledger opened, by its id.
    expect(callsOf('listLedgersPage').map((call) => call[2])).toEqual([{ cursor: null, limit: 200 }]);
    expect(callsOf('listLedgersByIds')).toEqual([['c1', ['l240']]]);

    // Of the items only the stock-tracked ones are offered, however many others come first.
    const untracked = Array.from({ length: 250 }, (_, at) => ({ id: `s${at}`, name: `Service ${String(at).padStart(3, '0')}`, track_inventory: false }));
    handlers.listItemsPage = pagedMasters([...untracked, { id: 'rod', name: 'Steel Rod', track_inventory: true }]);
    handlers.getStockMovementReport = () => ({ opening_qty_scaled: 0, rows: [] });
    cleanup();
    renderScreen({ initialTab: 'stock-movement' });
    await pickRecord('Item', 'Steel Rod');
    fireEvent.click(screen.getByRole('button', { name: 'Run' }));
    await waitFor(() => expect(callsOf('getStockMovementReport').at(-1)?.[1]).toBe('rod'));
  });

  it('focuses the date with F2 and leaves the rows alone while typing in it', async () => {
    const { container } = renderScreen({ initialTab: 'trial-balance' });
    await screen.findAllByText('Cash');
    await pressUntil('F2', () => expect(document.activeElement).toBe(screen.getByLabelText('As Of')));
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    expect(container.querySelector('tr.active-row')).toBeNull();
  });

  it('shows the one fixed card for any failure, keeps the old result, and retries', async () => {
    renderScreen({ initialTab: 'trial-balance' });
    await screen.findAllByText('Cash');
    handlers.getTrialBalance = () => {
      throw 'Permission denied: TRIAL_BALANCE VIEW';
    };
    fireEvent.click(screen.getByRole('button', { name: 'Run' }));
    const card = await screen.findByRole('alert');
    expect(card.textContent).toBe('Unable to load this report.Retry');
    expect(view().getByText('Cash')).toBeTruthy();
    handlers.getTrialBalance = () => trialBalance;
    fireEvent.click(within(card).getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(screen.queryByText('Unable to load this report.')).toBeNull());
  });

  it('refuses a from date after the to date on receivables without asking the core', async () => {
    handlers.getReceivablesPage = () => ({ rows: [], next_cursor: null, totals: { outstanding_paise: paise(0), bill_count: 0, party_count: 0, buckets: [], overdue_paise: paise(0), overdue_bill_count: 0, overdue_party_count: 0 } });
    renderScreen({ initialTab: 'receivables' });
    await waitFor(() => expect((screen.getByLabelText('From') as HTMLInputElement).value).toBe('01-04-2024'));
    await waitFor(() => expect(callsOf('getReceivablesPage').length).toBeGreaterThan(0));
    const runs = callsOf('getReceivablesPage').length;
    fireEvent.change(screen.getByLabelText('From'), { target: { value: '01-01-2099' } });
    fireEvent.click(screen.getByRole('button', { name: 'Run' }));
    await screen.findByText('Unable to load this report.');
    expect(callsOf('getReceivablesPage')).toHaveLength(runs);
  });

  it('reads the payables a page at a time with the totals of all of them, and the rest only for an export', async () => {
    handlers.getPayablesPage = (_company: string, _asOf: string, _filter: unknown, page: { cursor?: string | null }) =>
      page.cursor === null ? { rows: [payableBill(1), payableBill(2)], next_cursor: 'after-2', totals: threeBillTotals } : { rows: [payableBill(3)], next_cursor: null, totals: threeBillTotals };
    handlers.getPayables = () => [payableBill(1), payableBill(2), payableBill(3)];
    renderScreen({ initialTab: 'payables' });
    // The run for the year's dates replaces the first.
    await waitFor(() => expect((screen.getByLabelText('From') as HTMLInputElement).value).toBe('01-04-2024'));
    expect(await screen.findAllByText('PUR/2')).not.toHaveLength(0);
    expect(screen.queryAllByText('PUR/3')).toHaveLength(0);
    // The ageing and the total are of every bill, not of the page.
    expect(screen.getAllByText('₹3.00').length).toBeGreaterThan(0);
    expect(screen.getByText('Showing 2 rows')).toBeTruthy();
    for (const call of callsOf('getPayablesPage')) expect(call[3]).toEqual({ cursor: null, limit: 50 });

    fireEvent.click(screen.getByRole('button', { name: 'Load more' }));
    expect(await screen.findAllByText('PUR/3')).not.toHaveLength(0);
    expect(callsOf('getPayablesPage').at(-1)?.[3]).toEqual({ cursor: 'after-2', limit: 50 });
    expect(screen.getByText('Showing 3 rows (all)')).toBeTruthy();
    expect(callsOf('getPayables')).toEqual([]);
  });

  it('reads the rest of the bills whole before exporting them', async () => {
    handlers.getPayablesPage = () => ({ rows: [payableBill(1)], next_cursor: 'after-1', totals: threeBillTotals });
    handlers.getPayables = () => [payableBill(1), payableBill(2), payableBill(3)];
    handlers.saveFileAs = () => '/work/payables.csv';
    renderScreen({ initialTab: 'payables' });
    await waitFor(() => expect((screen.getByLabelText('From') as HTMLInputElement).value).toBe('01-04-2024'));
    expect(await screen.findAllByText('PUR/1')).not.toHaveLength(0);
    fireEvent.click(screen.getAllByRole('button', { name: 'Export CSV' })[0]);
    await waitFor(() => expect(callsOf('saveFileAs')).toHaveLength(1));
    expect(callsOf('getPayables')).toHaveLength(1);
    const csv = atob(callsOf('saveFileAs')[0][3] as string);
    for (const n of [1, 2, 3]) expect(csv).toContain(`PUR/${n}`);
    expect(await screen.findAllByText('PUR/3')).not.toHaveLength(0);
    expect(screen.queryByRole('button', { name: 'Load more' })).toBeNull();
    // The screen says where the file went.
    expect((await screen.findByRole('status')).textContent).toBe('CSV saved to /work/payables.csv');
  });

  // "Download PDF" saved the file and said nothing; a failed save read
  // "Unable to load this report.".
  it('says where the PDF was saved, or that it was not', async () => {
    handlers.getPayablesPage = () => ({ rows: [payableBill(1)], next_cursor: null, totals: threeBillTotals });
    handlers.getPayables = () => [payableBill(1)];
    handlers.getReportPdf = () => 'JVBERi0=';
    handlers.saveFileAs = () => '/home/asha/Downloads/Payables.pdf';
    renderScreen({ initialTab: 'payables' });
    expect(await screen.findAllByText('PUR/1')).not.toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: 'Download PDF' }));
    expect((await screen.findByRole('status')).textContent).toBe('PDF saved to /home/asha/Downloads/Payables.pdf');
    handlers.saveFileAs = () => {
      throw 'disk full';
    };
    fireEvent.click(screen.getByRole('button', { name: 'Download PDF' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Unable to save the file. Please try again.');
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('shows the GSTR-3B working and counts validation issues, informational rows listed but not counted', async () => {
    const zero = Object.fromEntries(['outward_intrastate_taxable_paise', 'outward_interstate_taxable_paise', 'output_cgst_paise', 'output_sgst_paise', 'output_igst_paise',
      'credit_note_taxable_paise', 'credit_note_cgst_paise', 'credit_note_sgst_paise', 'credit_note_igst_paise', 'debit_note_output_cgst_paise', 'debit_note_output_sgst_paise',
      'debit_note_output_igst_paise', 'net_output_cgst_paise', 'net_output_sgst_paise', 'net_output_igst_paise', 'input_cgst_paise', 'input_sgst_paise', 'input_igst_paise',
      'debit_note_input_cgst_paise', 'debit_note_input_sgst_paise', 'debit_note_input_igst_paise', 'net_input_cgst_paise', 'net_input_sgst_paise', 'net_input_igst_paise',
      'outward_non_taxable_paise'].map((k) => [k, paise(0)]));
    handlers.getGstr3bWorking = () => ({ from_date: '2024-04-01', to_date: today, ...zero, outward_intrastate_taxable_paise: paise(125000) });
    handlers.getGstrValidationWarnings = () => [{ voucher_id: 'v', voucher_number: 'S/1', severity: 'INFO', issue: 'Resolved', detail: 'd' }];
    renderScreen({ initialTab: 'gstr3b' });
    await screen.findAllByText('(a) Outward taxable supplies — invoices');
    const outward = view().getByText('(a) Outward taxable supplies — invoices');
    expect([...outward.closest('tr')!.cells].map((c) => c.textContent)).toEqual(['(a) Outward taxable supplies — invoices', '₹1,250.00', '₹0.00', '₹0.00', '₹0.00']);
    expect(view().getByText('6.1 Payment of tax')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'GST Validation' }));
    await waitFor(() => expect(view().getByText('0 issues found')).toBeTruthy());
    expect(view().getByText('Resolved')).toBeTruthy();
  });

  it('opens the GSTR-1 working on the last complete month and counts its vouchers in words; other tabs go back to the year', async () => {
    const now = new Date(`${today}T00:00:00Z`);
    const first = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() - 1, 1)).toISOString().slice(0, 10);
    const last = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), 0)).toISOString().slice(0, 10);
    handlers.getGstr1Working = () => ({
      from_date: first, to_date: last, b2b: [], b2c: [], credit_notes: [], debit_notes: [], hsn_summary: [], nil_exempt: [],
      document_summary: [{ voucher_type: 'SALES', count: 1, first_number: 'S/1', last_number: 'S/1' }],
    });
    renderScreen({ initialTab: 'gstr1' });
    await screen.findAllByText('Documents Issued');
    expect(callsOf('getGstr1Working')[0].slice(1)).toEqual([first, last]);
    expect((screen.getByLabelText('From') as HTMLInputElement).value).toBe(formatDate(first));
    expect((screen.getByLabelText('To') as HTMLInputElement).value).toBe(formatDate(last));
    const sales = view().getByText('Invoices for outward supply').closest('tr')!;
    expect([...sales.cells].map((c) => c.textContent)).toEqual(['Invoices for outward supply', 'S/1', 'S/1', '1 voucher']);
    fireEvent.click(screen.getByRole('tab', { name: 'Day Book' }));
    await waitFor(() => expect((screen.getByLabelText('To') as HTMLInputElement).value).toBe(formatDate(today)));
  });

  it('closes the HSN summary with a total row of taxable value and each tax, quantities left unsummed', async () => {
    const hsn = (code: string, unit: string, taxable: number, cgst: number, sgst: number, igst: number) => ({
      hsn_sac: code, description: code, unit_code: unit, quantity_scaled: 2000, taxable_paise: paise(taxable), gst_rate_basis_points: 1800,
      cgst_paise: paise(cgst), sgst_paise: paise(sgst), igst_paise: paise(igst), total_paise: paise(taxable + cgst + sgst + igst),
    });
    handlers.getHsnSummary = () => [hsn('1001', 'KGS', 100000, 9000, 9000, 0), hsn('9983', 'NOS', 50000, 0, 0, 9000)];
    renderScreen({ initialTab: 'hsn-summary' });
    await screen.findAllByText('Total', { selector: 'td' });
    const total = view().getByText('Total', { selector: 'td' }).closest('tr')!;
    expect([...total.cells].map((c) => c.textContent)).toEqual(['Total', '₹1,500.00', '', '₹90.00', '₹90.00', '₹90.00', '₹1,770.00']);
  });
});
