import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FinancialYear, YearEndSummary } from '../../api/records';
import { callsOf, handlers, readyInstallation, resetCore, year } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { FinancialYears, closedMessage } = await import('./FinancialYears');

function renderScreen() {
  return render(
    <AppDataProvider>
      <FinancialYears />
    </AppDataProvider>,
  );
}

const summary = (debit: number, credit: number): YearEndSummary =>
  ({
    fy_id: 'fy-2024-04-01',
    is_balanced: debit === credit,
    total_debit_paise: debit,
    total_credit_paise: credit,
    receivables_paise: 150000,
    payables_paise: 0,
    stock_value_paise: 2500,
    draft_voucher_count: 2,
    high_severity_issue_count: 0,
    opening_stock_paise: 0,
    opening_debit_paise: 0,
    opening_credit_paise: 0,
    opening_difference_paise: 0,
  }) as YearEndSummary;

let years: FinancialYear[];

beforeEach(() => {
  resetCore();
  readyInstallation();
  years = [year('c1', '2024-04-01', '2025-03-31')];
  handlers.listFinancialYears = () => years;
  handlers.getAccountingLockDate = () => '2025-03-31';
  handlers.setAccountingLockDate = () => null;
  vi.spyOn(window, 'alert').mockImplementation(() => {
    throw new Error('no alert');
  });
  vi.spyOn(window, 'confirm').mockImplementation(() => {
    throw new Error('no confirm');
  });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('Financial Years', () => {
  it('shows the summary card, with the unbalanced line in error style', async () => {
    handlers.getYearEndSummary = () => summary(100000, 99999);
    renderScreen();
    fireEvent.click(await screen.findByRole('button', { name: 'Year-End Summary' }));
    const card = await screen.findByRole('region', { name: 'Year-End Summary' });
    expect(card.textContent).toContain('Trial Balance: ₹1,000.00 Dr / ₹999.99 Cr — NOT BALANCED (closing will be blocked)');
    expect(within(card).getByText('— NOT BALANCED (closing will be blocked)', { exact: false }).className).toBe('error');
    expect(card.textContent).toContain('Receivables: ₹1,500.00 · Payables: ₹0.00 · Stock Value: ₹25.00');
    expect(card.textContent).toContain('Draft vouchers: 2 · High-severity integrity issues: 0');
    expect(card.textContent).not.toContain('opening balances');
    fireEvent.click(within(card).getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('region', { name: 'Year-End Summary' })).toBeNull();
  });

  it('names an opening difference and what to do, in error style', async () => {
    // Items' stock 1,000.00 with no capital: out by the stock from the first day.
    handlers.getYearEndSummary = () =>
      ({ ...summary(140000, 40000), opening_stock_paise: 100000, opening_difference_paise: 100000 }) as YearEndSummary;
    renderScreen();
    fireEvent.click(await screen.findByRole('button', { name: 'Year-End Summary' }));
    const card = await screen.findByRole('region', { name: 'Year-End Summary' });
    const note = within(card).getByText(/^The opening balances differ/);
    expect(note.textContent).toBe(
      "The opening balances differ by ₹1,000.00 Dr: the items' opening stock ₹1,000.00, the ledgers' openings ₹0.00 Dr / " +
        '₹0.00 Cr. Enter the capital that includes the opening stock.',
    );
    expect(note.className).toBe('error');
  });

  it('closes only once confirmed in the page and tells the warnings one per line', async () => {
    handlers.closeFinancialYear = (_, fyId) => {
      years = [{ ...years[0], is_closed: true, is_current: false }];
      return { closed_fy_id: fyId, next_fy_id: 'n', warnings: ['3 drafts', '1 line'] };
    };
    renderScreen();
    fireEvent.click(await screen.findByRole('button', { name: 'Close Financial Year' }));
    const ask = screen.getByRole('region', { name: 'Confirm Close' });
    expect(ask.textContent).toContain('Close the financial year 01-04-2024 → 31-03-2025?');
    fireEvent.click(within(ask).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('region', { name: 'Confirm Close' })).toBeNull();
    expect(callsOf('closeFinancialYear')).toEqual([]);

    fireEvent.click(screen.getByRole('button', { name: 'Close Financial Year' }));
    fireEvent.click(within(screen.getByRole('region', { name: 'Confirm Close' })).getByRole('button', { name: 'Yes, Close Year' }));
    await screen.findByRole('button', { name: 'Reopen' });
    expect(callsOf('closeFinancialYear')).toEqual([['c1', years[0].id]]);
    expect(screen.getByRole('status').textContent).toBe('Financial year closed with warnings:\n3 drafts\n1 line');
    expect(screen.getByRole('status').className).toBe('notice');
    expect(screen.getByText('01-04-2024 → 31-03-2025 · Closed')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Year-End Summary' })).toBeNull();
    expect(closedMessage([])).toBe('Financial year closed.');
  });

  // A close without warnings was told in the error colour.
  it('tells a close without warnings as a success', async () => {
    handlers.closeFinancialYear = (_, fyId) => {
      years = [{ ...years[0], is_closed: true, is_current: false }];
      return { closed_fy_id: fyId, next_fy_id: 'n', warnings: [] };
    };
    renderScreen();
    fireEvent.click(await screen.findByRole('button', { name: 'Close Financial Year' }));
    fireEvent.click(within(screen.getByRole('region', { name: 'Confirm Close' })).getByRole('button', { name: 'Yes, Close Year' }));
    const told = await screen.findByRole('status');
    expect([told.textContent, told.className]).toEqual(['Financial year closed.', 'success']);
  });

  it('reopens only once confirmed in the page and tells its warning', async () => {
    years = [{ ...years[0], is_closed: true }];
    handlers.reopenFinancialYear = () => {
      years = [{ ...years[0], is_closed: false }];
      return { warning: 'The following financial year already has posted vouchers.' };
    };
    renderScreen();
    fireEvent.click(await screen.findByRole('button', { name: 'Reopen' }));
    const ask = screen.getByRole('region', { name: 'Confirm Reopen' });
    expect(callsOf('reopenFinancialYear')).toEqual([]);
    fireEvent.click(within(ask).getByRole('button', { name: 'Yes, Reopen Year' }));
    expect((await screen.findByRole('status')).textContent).toBe('The following financial year already has posted vouchers.');
    expect(callsOf('reopenFinancialYear')).toEqual([['c1', years[0].id]]);
  });

  it('shows a refused closing above the list', async () => {
    handlers.closeFinancialYear = () => Promise.reject('FY 2024-25 ends on 31-03-2025; close it after that date.');
    renderScreen();
    fireEvent.click(await screen.findByRole('button', { name: 'Close Financial Year' }));
    fireEvent.click(screen.getByRole('button', { name: 'Yes, Close Year' }));
    expect((await screen.findByRole('alert')).textContent).toBe('FY 2024-25 ends on 31-03-2025; close it after that date.');
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('creates a year with the check box as set', async () => {
    handlers.createFinancialYear = (input) => ({ ...year('c1', input.start_date, input.end_date, false), id: 'new' });
    renderScreen();
    fireEvent.click(await screen.findByRole('button', { name: '+ New Financial Year' }));
    const form = screen.getByRole('form', { name: 'New Financial Year' });
    for (const [label, value] of [
      ['Start Date', '1-4-2025'],
      ['End Date', '31-3-2026'],
    ]) {
      const input = within(form).getByLabelText(label);
      fireEvent.change(input, { target: { value } });
      fireEvent.blur(input);
    }
    fireEvent.click(within(form).getByLabelText('Set as current financial year'));
    fireEvent.submit(form);
    await waitFor(() => expect(screen.queryByRole('form')).toBeNull());
    expect(callsOf('createFinancialYear')).toEqual([
      [{ company_id: 'c1', start_date: '2025-04-01', end_date: '2026-03-31', set_current: false }],
    ]);
  });

  it('clears the lock date only on Save, sending null', async () => {
    renderScreen();
    const field = (await screen.findByLabelText('Lock Date')) as HTMLInputElement;
    await waitFor(() => expect(field.value).toBe('31-03-2025'));
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    expect(field.value).toBe('');
    expect(screen.queryByRole('button', { name: 'Clear' })).toBeNull();
    expect(callsOf('setAccountingLockDate')).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('Saved.');
    expect(callsOf('setAccountingLockDate')).toEqual([['c1', null]]);
  });
});
