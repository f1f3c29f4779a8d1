import { cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { paise, todayIso } from '../../shell/format';
import { callsOf, handlers, readyInstallation, resetCore } from '../../test/fakeCore';
import { periodDays } from './ratios';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { RatioAnalysis } = await import('./RatioAnalysis');

beforeEach(() => {
  resetCore();
  readyInstallation();
});
afterEach(cleanup);

describe('the ratio analysis', () => {
  it('takes the receivable days from the open bills\' total, asking for no bill', async () => {
    const income = paise(3_650_000);
    handlers.getProfitAndLoss = () => ({ income_paise: income, expense_paise: paise(0), profit_or_loss_paise: income });
    handlers.getBalanceSheet = () => ({ total_liabilities_paise: paise(0), total_equity_paise: paise(100) });
    // The outstanding equals the income: the receivable days are the period's days.
    handlers.getReceivablesPage = () => ({ rows: [], next_cursor: 'more', totals: { outstanding_paise: income, bill_count: 9, party_count: 3, buckets: [], overdue_paise: paise(0), overdue_bill_count: 0, overdue_party_count: 0 } });
    handlers.getProfitabilityReport = () => ({ gross_margin_basis_points: 0, cogs_paise: paise(0) });
    handlers.getStockValuationReport = () => [];
    render(
      <AppDataProvider>
        <RatioAnalysis />
      </AppDataProvider>,
    );
    const table = await screen.findByRole('table', { name: 'Financial ratios' });
    const row = within(table).getByRole('rowheader', { name: /^Receivable Days/ }).closest('tr')!;
    const [, , , page] = callsOf('getReceivablesPage')[0];
    expect(page).toEqual({ cursor: null, limit: 1 });
    const [, from, to] = callsOf('getProfitAndLoss')[0] as [string, string, string];
    expect(to).toBe(todayIso());
    expect(row.textContent).toContain(`${periodDays(from, to)} days`);
  });
});
