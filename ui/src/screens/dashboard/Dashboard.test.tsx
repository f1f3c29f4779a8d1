import { cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { paise } from '../../shell/format';
import { callsOf, deferred, handlers, readyInstallation, resetCore } from '../../test/fakeCore';
import { formatDateTime } from '../../shell/format';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { Dashboard } = await import('./Dashboard');
const { SessionProvider } = await import('../../shell/contexts/SessionContext');
const { PermissionsProvider } = await import('../../shell/contexts/PermissionsContext');

beforeEach(() => {
  resetCore();
  readyInstallation();
});
afterEach(cleanup);

const emptyTotals = { outstanding_paise: paise(0), bill_count: 0, party_count: 0, buckets: [], overdue_paise: paise(0), overdue_bill_count: 0, overdue_party_count: 0 };
const noBills = { rows: [], next_cursor: null, totals: emptyTotals };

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
    handlers.getPayablesPage = () => noBills;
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

describe('the receivables and payables of the dashboard', () => {
  it('asks only for the totals, with the part due before today, and draws the ageing and the overdue alert', async () => {
    const bucket = (ageing_bucket: string, rupees: number, bill_count: number) => ({ ageing_bucket, outstanding_paise: paise(rupees * 100), bill_count });
    const totals = { outstanding_paise: paise(100000), bill_count: 4, party_count: 2,
      buckets: [bucket('0-30', 400, 1), bucket('31-60', 0, 0), bucket('61-90', 100, 1), bucket('91-180', 300, 1), bucket('180+', 200, 1)],
      overdue_paise: paise(60000), overdue_bill_count: 3, overdue_party_count: 2 };
    handlers.getReceivablesPage = () => ({ rows: [], next_cursor: 'more', totals });
    handlers.getPayablesPage = () => noBills;
    renderIn(<Dashboard onNavigate={() => {}} />);
    const ageing = await screen.findByRole('region', { name: 'Receivables Ageing' });
    expect(await within(ageing).findByText('₹1,000.00')).toBeTruthy();
    const row = (label: string) => within(ageing).getByRole('rowheader', { name: label }).closest('tr')!.textContent;
    expect(row('90+ days')).toContain('₹500.00');
    expect(row('61-90 days')).toContain('₹100.00');
    expect(await screen.findByText('₹600.00 overdue from 2 customers')).toBeTruthy();
    expect(await screen.findByText('No outstanding payables ageing.')).toBeTruthy();

    const asked = callsOf('getReceivablesPage');
    expect(asked).toHaveLength(1);
    const today = new Date();
    const iso = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}-${String(today.getDate()).padStart(2, '0')}`;
    expect(asked[0].slice(2)).toEqual([{ overdue_before: iso }, { cursor: null, limit: 1 }]);
    expect(callsOf('getReceivables')).toEqual([]);
  });
});

describe('the data integrity alert of the dashboard', () => {
  const issue = (severity: string) => ({ issue: 'Posted voucher is unbalanced', severity, reference: 'J/1', suggested_action: 'Reverse it' });
  const hoursAgo = (h: number) => new Date(Date.now() - h * 3600 * 1000).toISOString();

  it('shows a recent kept scan with its time and does not scan again', async () => {
    const at = hoursAgo(2);
    handlers.getLastIntegrityScan = () => ({ scanned_at: at, issues: [issue('HIGH'), issue('HIGH'), issue('MEDIUM')] });
    renderIn(<Dashboard onNavigate={() => {}} />);
    expect(await screen.findByText('2 data integrity issues found')).toBeTruthy();
    expect(screen.getByText(`Last checked ${formatDateTime(at)}`)).toBeTruthy();
    expect(callsOf('dataIntegrityCheck')).toEqual([]);
  });

  it.each([
    ['missing', null],
    ['older than a day', { scanned_at: hoursAgo(25), issues: [issue('HIGH')] }],
  ])('shows a %s kept scan at once, then scans once in the background and shows the fresh result', async (_, kept) => {
    const scan = deferred<ReturnType<typeof issue>[]>();
    let stored = kept;
    handlers.getLastIntegrityScan = () => stored;
    handlers.dataIntegrityCheck = () => scan.promise;
    renderIn(<Dashboard onNavigate={() => {}} />);
    if (kept) {
      expect(await screen.findByText('1 data integrity issue found')).toBeTruthy();
      expect(screen.getByText(`Last checked ${formatDateTime(kept.scanned_at)}`)).toBeTruthy();
    } else {
      expect(await screen.findByText('Checking data integrity…')).toBeTruthy();
    }
    await vi.waitFor(() => expect(callsOf('dataIntegrityCheck')).toHaveLength(1));

    const now = new Date().toISOString();
    stored = { scanned_at: now, issues: [issue('HIGH'), issue('HIGH')] };
    scan.resolve(stored.issues);
    expect(await screen.findByText('2 data integrity issues found')).toBeTruthy();
    expect(screen.getByText(`Last checked ${formatDateTime(now)}`)).toBeTruthy();
    expect(callsOf('dataIntegrityCheck')).toHaveLength(1);
  });
});

describe('the dashboard of a limited role', () => {
  it('leaves out the widgets of reports the role may not read, and does not ask for them', async () => {
    handlers.getMyCompanyRolePermissions = () => ['DASHBOARD', 'SALES', 'PAYABLES'].map((module) => ({ module, action: 'VIEW' }));
    handlers.getPayablesPage = () => noBills;
    render(
      <SessionProvider>
        <AppDataProvider>
          <PermissionsProvider>
            <Dashboard onNavigate={() => {}} />
          </PermissionsProvider>
        </AppDataProvider>
      </SessionProvider>,
    );
    expect(await screen.findByText('No outstanding payables ageing.')).toBeTruthy();
    await vi.waitFor(() => expect(screen.queryByRole('region', { name: 'Profit' })).toBeNull());
    for (const name of ['Receivables Ageing', 'GST Summary', 'Cash Inflow vs Outflow', 'Recent Activity']) expect(screen.queryByRole('region', { name })).toBeNull();
    expect(screen.queryByText(/Unable to load (receivables|GST|recent|profit)/)).toBeNull();
    expect(screen.getByRole('region', { name: 'Low Stock Items' })).toBeTruthy();
  });
});

describe('the stock value of the dashboard while costing is kept again', () => {
  it('says the value is being completed and asks again until it is whole', async () => {
    const summary = (left: number, value: number) => ({
      period_from: '2024-04-01', period_to: '2025-03-31', total_sales_paise: paise(0), total_purchases_paise: paise(0),
      receivables_paise: paise(0), payables_paise: paise(0), cash_and_bank_paise: paise(0), stock_value_paise: paise(value),
      stock_value_has_estimates: false, low_stock_item_count: 0, stock_value_items_being_completed: left,
    });
    const answers = [summary(3, 1000), summary(0, 4000)];
    handlers.getDashboardSummary = () => answers.shift() ?? summary(0, 4000);
    renderIn(<Dashboard onNavigate={() => {}} />);
    expect(await screen.findByText('Being completed: 3 items still being valued')).toBeTruthy();
    expect(await screen.findByText('₹40.00', {}, { timeout: 5000 })).toBeTruthy();
    expect(screen.queryByText(/Being completed/)).toBeNull();
    expect(callsOf('getDashboardSummary').length).toBe(2);
  }, 10000);
});
