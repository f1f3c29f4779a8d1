import { cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { paise } from '../../shell/format';
import { handlers, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { Dashboard } = await import('./Dashboard');

beforeEach(() => {
  resetCore();
  readyInstallation();
});
afterEach(cleanup);

const renderIn = (node: React.ReactNode) => render(<AppDataProvider>{node}</AppDataProvider>);

describe('the dashboard without a company', () => {
  it('asks for access when the user may open no company', async () => {
    handlers.getActiveCompany = () => null;
    handlers.listMyCompanyAccess = () => [];
    renderIn(<Dashboard onNavigate={() => {}} />);
    expect(await screen.findByText('No company access assigned. Ask an Owner/Admin to grant you access to a company.')).toBeTruthy();
  });

  it('points to the company selector when companies are open to the user', async () => {
    handlers.getActiveCompany = () => null;
    renderIn(<Dashboard onNavigate={() => {}} />);
    expect(await screen.findByText(/^No company selected yet — pick one from the company selector/)).toBeTruthy();
  });
});

describe('the dashboard of a company', () => {
  it('puts each failed call in its own widgets only, and fails the Action Center when its five counted calls fail', async () => {
    handlers.getProfitAndLoss = () => ({ income_paise: paise(1000), expense_paise: paise(3000), profit_or_loss_paise: paise(-2000) });
    handlers.getPayables = () => [];
    // Every other call is refused as an unbuilt command.
    renderIn(<Dashboard onNavigate={() => {}} />);
    const profit = await screen.findByRole('region', { name: 'Profit' });
    expect(await within(profit).findByRole('heading', { name: 'Net Loss' })).toBeTruthy();
    expect(within(profit).getByText('₹20.00')).toBeTruthy();
    expect(await screen.findByText('Unable to load business summary.')).toBeTruthy();
    expect(await screen.findByText('Unable to load GST summary.')).toBeTruthy();
    expect(await screen.findByText('Unable to load receivables ageing.')).toBeTruthy();
    expect(await screen.findByText('No outstanding payables ageing.')).toBeTruthy();
    expect(await screen.findByText('Unable to load stock levels.')).toBeTruthy();
    expect(await screen.findByText('Unable to load items needing attention.')).toBeTruthy();
    expect(await screen.findByText('Unable to load recent activity.')).toBeTruthy();
    expect(await screen.findByText('No posted sales or purchases in this period.')).toBeTruthy();
  });
});
