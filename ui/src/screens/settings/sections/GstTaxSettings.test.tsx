import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Company } from '../../../api/records';
import { callsOf, company, handlers, readyInstallation, resetCore } from '../../../test/fakeCore';

vi.mock('../../../api/commandApi.gen', async () => ({ commandApi: (await import('../../../test/fakeCore')).fakeApi }));
// The registry as if the e-Invoice screen had not arrived.
vi.mock('../../../shell/navigation/screenRegistry', async (original) => {
  const real = await original<typeof import('../../../shell/navigation/screenRegistry')>();
  return { ...real, screenEntryById: (id: string) => (id === 'einvoice' ? undefined : real.screenEntryById(id)) };
});
vi.mock('../../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../../shell/contexts/AppDataContext');
const { GstTaxSettings, integrationStatus } = await import('./GstTaxSettings');

let stored: Company;
function renderSection(onNavigate = vi.fn()) {
  return render(
    <AppDataProvider>
      <GstTaxSettings onNavigate={onNavigate} />
    </AppDataProvider>,
  );
}

beforeEach(() => {
  resetCore();
  readyInstallation();
  stored = company('c1', 'Acme Traders', { gstin: '27AAACA1234A1Z5', tds_enabled: true, e_invoice_enabled: true });
  handlers.getActiveCompany = () => stored;
  handlers.listCompanies = () => [stored];
  handlers.getIntegrationConfig = (_, purpose) => (purpose === 'EINVOICE' ? { environment: 'SANDBOX' } : {});
  handlers.setTdsEnabled = (_, enabled) => {
    stored = { ...stored, tds_enabled: enabled };
    return null;
  };
});
afterEach(cleanup);

describe('the GST & Tax section', () => {
  it.each([
    [false, 'SANDBOX', 'Not Configured'],
    [true, 'SANDBOX', 'Sandbox Ready'],
    [true, 'PRODUCTION', 'Authorization Required'],
    [true, null, 'Authorization Required'],
  ])('names an integration switched %s with %s "%s"', (enabled, environment, status) => {
    expect(integrationStatus(enabled, environment)).toBe(status);
  });

  it('shows the registration and the integrations, and flips TDS to the opposite of the stored value', async () => {
    renderSection();
    expect(await screen.findByText('Registered (27AAACA1234A1Z5)')).toBeTruthy();
    expect(await screen.findByText('Sandbox Ready')).toBeTruthy();
    expect(screen.getByText('Not Configured')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Disable TDS' })));
    expect(callsOf('setTdsEnabled')).toEqual([['c1', false]]);
    expect(await screen.findByRole('button', { name: 'Enable TDS' })).toBeTruthy();
  });

  it('shows a refused switch as it came back', async () => {
    handlers.setTcsEnabled = () => {
      throw 'Company c1 not found';
    };
    renderSection();
    const tcs = await screen.findByRole('button', { name: 'Enable TCS' });
    await act(async () => fireEvent.click(tcs));
    expect(callsOf('setTcsEnabled')).toEqual([['c1', true]]);
    expect(screen.getByRole('alert').textContent).toBe('Company c1 not found');
  });

  it('opens a linked screen, and keeps "Open" disabled when the registry lacks the target', async () => {
    const onNavigate = vi.fn();
    renderSection(onNavigate);
    const einvoice = (await screen.findByRole('button', { name: 'Open e-Invoice' })) as HTMLButtonElement;
    expect(einvoice.disabled).toBe(true);
    const tds = screen.getByRole('button', { name: 'Open TDS / TCS' }) as HTMLButtonElement;
    expect(tds.disabled).toBe(false);
    fireEvent.click(tds);
    expect(onNavigate.mock.calls[0][0].id).toBe('tds-tcs');
    expect(screen.getByText('DEFERRED — ENGINE SUPPORT REQUIRED')).toBeTruthy();
  });

  it('asks for a company when none is open', async () => {
    handlers.getActiveCompany = () => null;
    renderSection();
    expect(await screen.findByText('Select a company first.')).toBeTruthy();
  });
});
