import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProviderConfig, ProviderDescriptor } from '../../api/records';
import { callsOf, deferred, handlers, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { ProviderCardList } = await import('./ProviderCardList');
const { providerBadge } = await import('./ProviderCard');

const entry = (provider_type: string, provider_id: string, display_name: string, environments: string[]): ProviderDescriptor => ({
  provider_type,
  provider_id,
  display_name,
  environments,
  production_selected: false,
  test_connection_supported: true,
});

// The registry as the core serves it.
const REGISTRY = [
  entry('EINVOICE', 'mock', 'Mock', ['MOCK']),
  entry('EINVOICE', 'gateway_http', 'Configured GSP Gateway', ['SANDBOX']),
  entry('EWAYBILL', 'mock', 'Mock', ['MOCK']),
  entry('EWAYBILL', 'gateway_http', 'Configured GSP Gateway', ['SANDBOX']),
  entry('WHATSAPP', 'mock', 'Mock', ['MOCK']),
  entry('EMAIL', 'mock', 'Mock', ['MOCK']),
];

const unconfigured = (provider_type: string): ProviderConfig => ({
  company_id: 'c1',
  provider_type,
  provider_id: 'PRODUCTION_PROVIDER_NOT_SELECTED',
  environment: 'DISABLED',
  account_identifier: null,
  sender_name: null,
  sender_address: null,
  secret_reference_present: false,
  status: 'NOT_CONFIGURED',
  updated_at: '',
});

// A small core keeping what was saved, as the core answers it.
let stored: Record<string, ProviderConfig>;
const STATUS: Record<string, string> = { MOCK: 'MOCK', SANDBOX: 'CONFIGURED' };

beforeEach(() => {
  resetCore();
  stored = {};
  handlers.listProviderRegistry = () => REGISTRY;
  handlers.getProviderConfig = (_, type) => stored[type] ?? unconfigured(type);
  handlers.setProviderConfig = (companyId, input) => {
    const before = stored[input.provider_type];
    stored[input.provider_type] = {
      company_id: companyId,
      provider_type: input.provider_type,
      provider_id: input.provider_id,
      environment: input.environment,
      account_identifier: input.account_identifier ?? null,
      sender_name: input.sender_name ?? null,
      sender_address: input.sender_address ?? null,
      secret_reference_present: (before?.secret_reference_present ?? false) || !!input.secret_reference,
      status: STATUS[input.environment] ?? 'NOT_CONFIGURED',
      updated_at: '2025-06-15T04:30:00Z',
    };
    return stored[input.provider_type];
  };
  handlers.listWhatsAppTemplateMapping = () => [];
});
afterEach(cleanup);

function renderCards(types: string[], canEdit = true) {
  return render(<ProviderCardList companyId="c1" providerTypes={types} canEdit={canEdit} />);
}

const card = (heading: string) => screen.getByRole('heading', { name: new RegExp(`^${heading}`) }).closest('section') as HTMLElement;
const badge = (scope: HTMLElement, text: string) => within(scope).getByText(text, { selector: '.badge' });
const options = (select: HTMLElement) => within(select).getAllByRole('option').map((o) => o.textContent);

describe('the provider card', () => {
  it('says it is loading until the configuration arrives, then shows the unconfigured default', async () => {
    const config = deferred<ProviderConfig>();
    handlers.getProviderConfig = () => config.promise;
    renderCards(['WHATSAPP']);
    expect(screen.getByText('Loading WhatsApp provider status...')).toBeTruthy();
    await act(async () => config.resolve(unconfigured('WHATSAPP')));
    const whatsapp = card('WhatsApp Provider');
    expect(badge(whatsapp, 'Disabled').className).toBe('badge badge-muted');
    expect(
      within(whatsapp).getByText(
        'No production whatsapp provider has been selected yet — only Disabled/Mock (and Sandbox, where applicable) are available until an owner selects and configures a real provider.',
      ),
    ).toBeTruthy();
    expect(options(within(whatsapp).getByLabelText('Provider'))).toEqual(['Production Provider Not Selected', 'Mock']);
    expect(options(within(whatsapp).getByLabelText('Environment'))).toEqual(['Disabled']);
    expect(within(whatsapp).getByText('Credential: not saved yet.')).toBeTruthy();
    expect(within(whatsapp).queryByText(/SECURE STORAGE IMPLEMENTATION|backend/)).toBeNull();
    expect(within(whatsapp).getByLabelText('Sender Name')).toBeTruthy();
  });

  it('shows a failed load as its error line', async () => {
    handlers.getProviderConfig = () => {
      throw 'You do not have permission to VIEW NOTIFICATION_SETTINGS.';
    };
    renderCards(['EMAIL']);
    expect((await screen.findByRole('alert')).textContent).toBe('You do not have permission to VIEW NOTIFICATION_SETTINGS.');
    expect(screen.queryByText(/^Loading Email/)).toBeNull();
  });

  it.each([
    ['DISABLED', 'mock', 'Disabled'],
    ['MOCK', 'PRODUCTION_PROVIDER_NOT_SELECTED', 'Production Provider Not Selected'],
    ['MOCK', 'mock', 'Mock/Sandbox'],
    ['SANDBOX', 'gateway_http', 'Configured'],
    ['PRODUCTION', 'gateway_http', 'Configured'],
  ])('badges environment %s with provider %s as %s', (environment, provider_id, badge) => {
    expect(providerBadge({ environment, provider_id })).toBe(badge);
  });

  it('saves Mock for WhatsApp, takes the stored badge and tests the connection', async () => {
    handlers.testProviderConnection = () => ({ status: 'CONNECTION_VERIFIED', message: 'Mock provider verified; no external call was made.' });
    renderCards(['WHATSAPP']);
    await screen.findByRole('heading', { name: /^WhatsApp Provider/ });
    const whatsapp = card('WhatsApp Provider');
    fireEvent.change(within(whatsapp).getByLabelText('Provider'), { target: { value: 'mock' } });
    // The placeholder provider is offered only while it is the one chosen.
    expect(options(within(whatsapp).getByLabelText('Provider'))).toEqual(['Mock']);
    expect(options(within(whatsapp).getByLabelText('Environment'))).toEqual(['Disabled', 'Mock']);
    fireEvent.change(within(whatsapp).getByLabelText('Environment'), { target: { value: 'MOCK' } });
    // No credential for a mock provider.
    expect(within(whatsapp).queryByLabelText(/^Secure Credential Reference/)).toBeNull();
    fireEvent.change(within(whatsapp).getByLabelText('Account / Reference Identifier'), { target: { value: ' +91 98765 43210 ' } });
    fireEvent.change(within(whatsapp).getByLabelText('Sender Name'), { target: { value: 'Acme' } });
    await act(async () => fireEvent.click(within(whatsapp).getByRole('button', { name: 'Configure' })));
    expect(callsOf('setProviderConfig')).toEqual([
      [
        'c1',
        {
          provider_type: 'WHATSAPP',
          provider_id: 'mock',
          environment: 'MOCK',
          account_identifier: ' +91 98765 43210 ',
          sender_name: 'Acme',
          sender_address: null,
          secret_reference: null,
        },
      ],
    ]);
    expect(badge(whatsapp, 'Mock/Sandbox').className).toBe('badge');
    await act(async () => fireEvent.click(within(whatsapp).getByRole('button', { name: 'Test Connection' })));
    expect(callsOf('testProviderConnection')).toEqual([['c1', 'WHATSAPP']]);
    expect(within(whatsapp).getByText('CONNECTION_VERIFIED: Mock provider verified; no external call was made.')).toBeTruthy();
  });

  it('saves a fresh card as shown: the placeholder provider, disabled', async () => {
    renderCards(['EMAIL']);
    await screen.findByRole('heading', { name: /^Email Provider/ });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Configure' })));
    expect(callsOf('setProviderConfig')[0][1]).toMatchObject({ provider_id: 'PRODUCTION_PROVIDER_NOT_SELECTED', environment: 'DISABLED' });
  });

  it('takes a write-only credential for a sandbox gateway, sends it once and empties it', async () => {
    renderCards(['EINVOICE', 'EWAYBILL']);
    await screen.findByRole('heading', { name: /^e-Invoice Provider/ });
    const einvoice = card('e-Invoice Provider');
    // No sender for the GST documents, and no template mapping without WhatsApp.
    expect(within(einvoice).queryByLabelText('Sender Name')).toBeNull();
    expect(screen.queryByText('WhatsApp Template Mapping')).toBeNull();
    expect(await screen.findByRole('heading', { name: /^E-Way Bill Provider/ })).toBeTruthy();
    fireEvent.change(within(einvoice).getByLabelText('Provider'), { target: { value: 'gateway_http' } });
    expect(options(within(einvoice).getByLabelText('Provider'))).toEqual(['Mock', 'Configured GSP Gateway']);
    expect(options(within(einvoice).getByLabelText('Environment'))).toEqual(['Disabled', 'Sandbox']);
    fireEvent.change(within(einvoice).getByLabelText('Environment'), { target: { value: 'SANDBOX' } });
    const credential = within(einvoice).getByLabelText('Secure Credential Reference (required)') as HTMLInputElement;
    expect(credential.type).toBe('password');
    expect(credential.autocomplete).toBe('new-password');
    expect(credential.placeholder).toBe('e.g. os-keychain://... or team-secret://...');
    fireEvent.change(credential, { target: { value: 'os-keychain://gsp' } });
    await act(async () => fireEvent.click(within(einvoice).getByRole('button', { name: 'Configure' })));
    expect(callsOf('setProviderConfig')[0][1]).toEqual({
      provider_type: 'EINVOICE',
      provider_id: 'gateway_http',
      environment: 'SANDBOX',
      account_identifier: null,
      sender_name: null,
      sender_address: null,
      secret_reference: 'os-keychain://gsp',
    });
    const kept = within(einvoice).getByLabelText('Secure Credential Reference (a reference is already on file — leave blank to keep it)') as HTMLInputElement;
    expect(kept.value).toBe('');
    expect(within(einvoice).getByText(/^Credential: saved\./)).toBeTruthy();
    expect(badge(einvoice, 'Configured').className).toBe('badge badge-muted');
    // The form keeps what was chosen.
    expect((within(einvoice).getByLabelText('Environment') as HTMLSelectElement).value).toBe('SANDBOX');
  });

  it('drops an environment the newly chosen provider does not offer', async () => {
    stored.EINVOICE = { ...unconfigured('EINVOICE'), provider_id: 'mock', environment: 'MOCK', status: 'MOCK' };
    renderCards(['EINVOICE']);
    await screen.findByRole('heading', { name: /^e-Invoice Provider/ });
    fireEvent.change(screen.getByLabelText('Provider'), { target: { value: 'gateway_http' } });
    expect((screen.getByLabelText('Environment') as HTMLSelectElement).value).toBe('DISABLED');
  });

  it('shows a refused save and a refused test on its error line, each action clearing the last', async () => {
    handlers.setProviderConfig = () => {
      throw 'Secret reference must point to an approved secure backend';
    };
    handlers.testProviderConnection = () => ({ status: 'NOT_CONFIGURED', message: 'Provider is disabled; no external call was made.' });
    renderCards(['EMAIL']);
    await screen.findByRole('heading', { name: /^Email Provider/ });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Configure' })));
    expect(screen.getByRole('alert').textContent).toBe('Secret reference must point to an approved secure backend');
    expect(badge(document.body, 'Disabled').className).toBe('badge badge-muted');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Test Connection' })));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('NOT_CONFIGURED: Provider is disabled; no external call was made.')).toBeTruthy();
  });

  it('shows "Saving..." while the save runs', async () => {
    const save = deferred<ProviderConfig>();
    handlers.setProviderConfig = () => save.promise;
    renderCards(['EMAIL']);
    await screen.findByRole('heading', { name: /^Email Provider/ });
    fireEvent.click(screen.getByRole('button', { name: 'Configure' }));
    expect((screen.getByRole('button', { name: 'Saving...' }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => save.resolve(unconfigured('EMAIL')));
    expect(screen.getByRole('button', { name: 'Configure' })).toBeTruthy();
  });

  it('without edit permission disables every input and offers no button', async () => {
    stored.WHATSAPP = { ...unconfigured('WHATSAPP'), provider_id: 'mock', environment: 'SANDBOX', status: 'CONFIGURED' };
    handlers.listWhatsAppTemplateMapping = () => [{ event_type: 'PAYMENT_DUE', provider_template_id: 'due_v1' }];
    renderCards(['WHATSAPP'], false);
    await screen.findByRole('heading', { name: /^WhatsApp Provider/ });
    await screen.findByDisplayValue('due_v1');
    for (const input of [...screen.getAllByRole('combobox'), ...screen.getAllByRole('textbox'), screen.getByLabelText(/^Secure Credential/)])
      expect((input as HTMLInputElement).disabled).toBe(true);
    expect(screen.queryAllByRole('button')).toEqual([]);
  });
});

describe('the WhatsApp template mapping card', () => {
  const mapping = (label: string) => screen.getByLabelText(`${label} template ID`) as HTMLInputElement;
  const saveOf = (label: string) => within(mapping(label).closest('tr') as HTMLElement).getByRole('button') as HTMLButtonElement;

  it('lists the mapped identifiers and saves a row exactly as typed', async () => {
    handlers.listWhatsAppTemplateMapping = () => [{ event_type: 'INVOICE_POSTED', provider_template_id: 'inv_v2' }];
    handlers.setWhatsAppTemplateMapping = (_, input) => input;
    renderCards(['WHATSAPP']);
    expect(await screen.findByText('Enter identifiers issued by the selected provider. No real template IDs are built into the app.')).toBeTruthy();
    await screen.findByDisplayValue('inv_v2');
    const rows = within(screen.getByText('WhatsApp Template Mapping').closest('section') as HTMLElement).getAllByRole('row');
    expect(rows.map((r) => within(r).getByRole('rowheader').textContent)).toEqual([
      'Invoice Posted',
      'Payment Due',
      'Payment Overdue',
      'Payment Received',
      'Partial Payment Received',
    ]);
    expect(mapping('Payment Due').placeholder).toBe('Provider template ID');
    // Nothing to save while the row holds only white space.
    fireEvent.change(mapping('Payment Due'), { target: { value: '   ' } });
    expect(saveOf('Payment Due').disabled).toBe(true);
    fireEvent.change(mapping('Payment Due'), { target: { value: ' due reminder ' } });
    await act(async () => fireEvent.click(saveOf('Payment Due')));
    expect(callsOf('setWhatsAppTemplateMapping')).toEqual([['c1', { event_type: 'PAYMENT_DUE', provider_template_id: ' due reminder ' }]]);
    expect(mapping('Payment Due').value).toBe(' due reminder ');
  });

  it('shows "Saving..." on the saving row only, and a refusal on the card\'s error line', async () => {
    const save = deferred<{ event_type: string; provider_template_id: string }>();
    handlers.setWhatsAppTemplateMapping = () => save.promise;
    renderCards(['WHATSAPP']);
    await screen.findByText('WhatsApp Template Mapping');
    fireEvent.change(mapping('Payment Overdue'), { target: { value: 'late_v1' } });
    fireEvent.change(mapping('Payment Received'), { target: { value: 'paid_v1' } });
    fireEvent.click(saveOf('Payment Overdue'));
    expect(saveOf('Payment Overdue').textContent).toBe('Saving...');
    expect(saveOf('Payment Overdue').disabled).toBe(true);
    expect(saveOf('Payment Received').textContent).toBe('Save');
    await act(async () => save.reject('Provider template ID cannot be empty'));
    expect(screen.getByRole('alert').textContent).toBe('Provider template ID cannot be empty');
    expect(saveOf('Payment Overdue').textContent).toBe('Save');
    expect(mapping('Payment Overdue').value).toBe('late_v1');
  });
});
