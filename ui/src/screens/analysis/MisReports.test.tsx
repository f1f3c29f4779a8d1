import { cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { paise } from '../../shell/format';
import { handlers, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { MisReports } = await import('./MisReports');

beforeEach(() => {
  resetCore();
  readyInstallation();
});
afterEach(cleanup);

describe('the MIS screen', () => {
  it('shows a refused call in the error line while the other lists still show', async () => {
    handlers.getSalesMis = () => [{ period: '2025-05', taxable_paise: paise(123_450), tax_paise: paise(22_221), total_paise: paise(145_671), voucher_count: 1 }];
    handlers.getPurchaseMis = () => [];
    handlers.getMarketplaceSalesSummary = () => [];
    handlers.getProfitabilityReport = () => {
      throw 'You do not have permission to VIEW PROFIT_LOSS';
    };
    render(
      <AppDataProvider>
        <MisReports />
      </AppDataProvider>,
    );
    expect(await screen.findByText('You do not have permission to VIEW PROFIT_LOSS')).toBeTruthy();
    const sales = await screen.findByRole('region', { name: 'Sales MIS (by month)' });
    expect(await within(sales).findByText('₹1,234.50')).toBeTruthy();
    expect(screen.getByText('No purchases in this period.')).toBeTruthy();
    expect(screen.queryByText('Gross Margin')).toBeNull();
    expect((screen.getByRole('button', { name: 'Print' }) as HTMLButtonElement).disabled).toBe(false);
  });
});
