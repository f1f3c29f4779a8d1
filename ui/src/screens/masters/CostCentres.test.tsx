import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CostCentre } from '../../api/records';
import { paise } from '../../shell/format';
import { callsOf, handlers, readyInstallation, resetCore, year } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { CostCentres, defaultReportPeriod } = await import('./CostCentres');

const centre = (id: string, name: string, parent_id: string | null = null): CostCentre => ({ id, name, parent_id, status: 'ACTIVE' });

function renderScreen() {
  return render(
    <AppDataProvider>
      <CostCentres />
    </AppDataProvider>,
  );
}

const input = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

beforeEach(() => {
  resetCore();
  readyInstallation();
  handlers.listCostCentres = () => [];
});
afterEach(cleanup);

describe('the cost-centres screen', () => {
  it('asks for a company when none is open', async () => {
    handlers.getActiveCompany = () => null;
    renderScreen();
    expect(await screen.findByText('Select or create a company first.')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Cost Centres' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: '+ Add Cost Centre' })).toBeNull();
  });

  it('lists the cost centres in the order received, with their parents', async () => {
    handlers.listCostCentres = () => [centre('a', 'alpha'), centre('b', 'Beta', 'a'), centre('o', 'Orphan', 'gone')];
    renderScreen();
    expect(await screen.findByText('Masters › Cost Centres')).toBeTruthy();
    const items = (await screen.findAllByRole('listitem')).map((li) => li.textContent);
    expect(items).toEqual(['alpha', 'Beta under alpha', 'Orphan under —']);
    const parents = within(input('Parent (optional)') as unknown as HTMLElement).getAllByRole('option');
    expect(parents.map((o) => o.textContent)).toEqual(['None', 'alpha', 'Beta', 'Orphan']);
  });

  it('says when there are none', async () => {
    renderScreen();
    expect(await screen.findByText('No cost centres yet.')).toBeTruthy();
  });

  it('adds a cost centre as typed, then clears the form and reloads', async () => {
    let list = [centre('a', 'Branches')];
    handlers.listCostCentres = () => list;
    handlers.createCostCentre = (_, body) => {
      list = [...list, centre('s', body.name.trim(), 'a')];
      return list[1];
    };
    renderScreen();
    await screen.findByRole('listitem');
    fireEvent.change(input('Name *'), { target: { value: ' Stores ' } });
    fireEvent.change(input('Parent (optional)'), { target: { value: 'a' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '+ Add Cost Centre' })));
    expect(callsOf('createCostCentre')).toEqual([['c1', { name: ' Stores ', parent_id: 'a' }]]);
    expect(await screen.findByText('under Branches')).toBeTruthy();
    expect(input('Name *').value).toBe('');
    expect(input('Parent (optional)').value).toBe('');
    expect(callsOf('listCostCentres')).toHaveLength(2);
  });

  it('sends no parent for "None" and keeps the form when the core refuses', async () => {
    handlers.createCostCentre = () => {
      throw "A cost centre named 'Stores' already exists";
    };
    renderScreen();
    await screen.findByText('No cost centres yet.');
    fireEvent.change(input('Name *'), { target: { value: 'Stores' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '+ Add Cost Centre' })));
    expect(callsOf('createCostCentre')).toEqual([['c1', { name: 'Stores', parent_id: null }]]);
    expect((await screen.findByRole('alert')).textContent).toBe("A cost centre named 'Stores' already exists");
    expect(input('Name *').value).toBe('Stores');
    // A later success leaves the message.
    handlers.createCostCentre = () => centre('x', 'Other');
    fireEvent.change(input('Name *'), { target: { value: 'Other' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '+ Add Cost Centre' })));
    expect(screen.getByRole('alert').textContent).toBe("A cost centre named 'Stores' already exists");
  });

  it('does not submit an empty name', async () => {
    handlers.createCostCentre = () => centre('x', '');
    renderScreen();
    await screen.findByText('No cost centres yet.');
    expect(input('Name *').required).toBe(true);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '+ Add Cost Centre' })));
    expect(callsOf('createCostCentre')).toHaveLength(0);
  });

  it('loads the report for the current year and shows rupees', async () => {
    handlers.getCostCentreReport = () => [
      { cost_centre_id: 'a', cost_centre_name: 'admin', income_paise: paise(-200), expense_paise: paise(740000), net_paise: paise(-740200) },
      { cost_centre_id: 's', cost_centre_name: 'Stores', income_paise: paise(1000000), expense_paise: paise(0), net_paise: paise(1000000) },
    ];
    renderScreen();
    await screen.findByDisplayValue('01-04-2024');
    expect(input('From').value).toBe('01-04-2024');
    expect(input('To').value).toBe('31-03-2025');
    expect(screen.getByText('No cost-centre-tagged entries in this period.')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Load Report' })));
    expect(callsOf('getCostCentreReport')).toEqual([['c1', '2024-04-01', '2025-03-31']]);
    const cells = screen.getAllByRole('row').slice(1).map((row) => within(row).getAllByRole('cell').map((c) => c.textContent));
    expect(cells).toEqual([
      ['admin', '-₹2.00', '₹7,400.00', '-₹7,402.00'],
      ['Stores', '₹10,000.00', '₹0.00', '₹10,000.00'],
    ]);
  });

  it('does nothing while a date is empty', async () => {
    handlers.getCostCentreReport = () => [];
    renderScreen();
    await screen.findByDisplayValue('31-03-2025');
    fireEvent.change(input('To'), { target: { value: '' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Load Report' })));
    expect(callsOf('getCostCentreReport')).toHaveLength(0);
  });

  it('shows a refused report unchanged', async () => {
    handlers.getCostCentreReport = () => {
      throw 'Cost centre totals are too large to report';
    };
    renderScreen();
    await screen.findByDisplayValue('01-04-2024');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Load Report' })));
    expect(screen.getByRole('alert').textContent).toBe('Cost centre totals are too large to report');
  });

  it('takes the current year, else the first listed, for the default period', () => {
    const first = year('c1', '2023-04-01', '2024-03-31', false);
    const current = year('c1', '2024-04-01', '2025-03-31', true);
    expect(defaultReportPeriod([first, current])).toEqual({ from: '2024-04-01', to: '2025-03-31' });
    expect(defaultReportPeriod([first, { ...current, is_current: false }])).toEqual({ from: '2023-04-01', to: '2024-03-31' });
    expect(defaultReportPeriod([])).toBeNull();
  });
});
