// One provider type's configuration card: which provider serves it, in which
// environment, under which non-secret account and sender details, and whether
// a credential reference is on file. What the selects offer comes from the
// provider registry; the badge and the credential line follow the record as
// stored, the form keeps what was typed.
//
// The credential entry is write-only: it starts empty, is never filled from
// the core (which never returns it) and is emptied after each save.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import type { ProviderConfig, ProviderDescriptor, SetProviderConfigInput } from '../../api/records';
import { ErrorLine, Field } from '../../shell/forms';

export const NOT_SELECTED = 'PRODUCTION_PROVIDER_NOT_SELECTED';

const LABELS: Record<string, string> = { EINVOICE: 'e-Invoice', EWAYBILL: 'E-Way Bill', WHATSAPP: 'WhatsApp', EMAIL: 'Email' };
const WITH_SENDER = new Set(['WHATSAPP', 'EMAIL']);

export const providerLabel = (type: string): string => LABELS[type] ?? type;

// What the badge says of a stored configuration.
export function providerBadge(config: Pick<ProviderConfig, 'environment' | 'provider_id'>): string {
  if (config.environment === 'DISABLED') return 'Disabled';
  if (config.provider_id === NOT_SELECTED) return 'Production Provider Not Selected';
  if (config.environment === 'MOCK') return 'Mock/Sandbox';
  return 'Configured';
}

// The provider ids of the type's registry entries, each once, labelled with
// the display name of its first entry.
export function providerOptions(entries: readonly ProviderDescriptor[]): { id: string; name: string }[] {
  const seen = new Map<string, string>();
  for (const e of entries) if (!seen.has(e.provider_id)) seen.set(e.provider_id, e.display_name);
  return [...seen].map(([id, name]) => ({ id, name }));
}

// "DISABLED", then the environments the selected provider's entries list.
export function environmentOptions(entries: readonly ProviderDescriptor[], providerId: string): string[] {
  const offered = entries.filter((e) => e.provider_id === providerId).flatMap((e) => e.environments);
  return [...new Set(['DISABLED', ...offered])];
}

export const environmentLabel = (env: string): string => env.slice(0, 1) + env.slice(1).toLowerCase();

// Whether a credential reference is on file, as the user reads it: once
// saved, a reference is never shown again, not even here.
export function credentialLine(present: boolean): string {
  return present
    ? 'Credential: saved. It is never shown again; type a new one to replace it.'
    : 'Credential: not saved yet.';
}

// The credential entry is offered only where a real credential could apply.
const takesCredential = (environment: string) => environment !== 'DISABLED' && environment !== 'MOCK';

interface Props {
  companyId: string;
  providerType: string;
  canEdit: boolean;
}

export function ProviderCard({ companyId, providerType, canEdit }: Props) {
  const label = providerLabel(providerType);
  const loaded = useCommand(
    () =>
      Promise.all([commandApi.listProviderRegistry(), commandApi.getProviderConfig(companyId, providerType)]).then(([registry, config]) => ({
        entries: registry.filter((e) => e.provider_type === providerType),
        config,
      })),
    [companyId, providerType],
  );
  // An answer of another company or type (still shown while the new one is
  // on its way) is not this card's.
  const data = loaded.data && loaded.data.config.company_id === companyId && loaded.data.config.provider_type === providerType ? loaded.data : null;

  if (!data) {
    return (
      <section className="card provider-card">
        {loaded.error ? <ErrorLine error={loaded.error} /> : <p className="muted">{`Loading ${label} provider status...`}</p>}
      </section>
    );
  }
  return <ProviderForm key={`${companyId}:${providerType}`} companyId={companyId} label={label} entries={data.entries} initial={data.config} canEdit={canEdit} />;
}

interface FormProps {
  companyId: string;
  label: string;
  entries: ProviderDescriptor[];
  initial: ProviderConfig;
  canEdit: boolean;
}

function ProviderForm({ companyId, label, entries, initial, canEdit }: FormProps) {
  const type = initial.provider_type;
  const [config, setConfig] = useState(initial);
  const [form, setForm] = useState(() => ({
    provider_id: initial.provider_id,
    environment: initial.environment,
    account_identifier: initial.account_identifier ?? '',
    sender_name: initial.sender_name ?? '',
    sender_address: initial.sender_address ?? '',
  }));
  const [credential, setCredential] = useState('');
  const [saving, setSaving] = useState(false);
  const [testing, setTesting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [testResult, setTestResult] = useState<string | null>(null);
  const disabled = !canEdit;
  const withSender = WITH_SENDER.has(type);
  const environments = environmentOptions(entries, form.provider_id);

  // Another provider keeps the environment only where it offers it, so the
  // select never shows one environment while the form holds another.
  const chooseProvider = (provider_id: string) =>
    setForm((f) => ({ ...f, provider_id, environment: environmentOptions(entries, provider_id).includes(f.environment) ? f.environment : 'DISABLED' }));

  const configure = async () => {
    setError(null);
    setTestResult(null);
    setSaving(true);
    const orNull = (text: string) => (text === '' ? null : text);
    const input: SetProviderConfigInput = {
      provider_type: type,
      provider_id: form.provider_id === '' && form.environment === 'DISABLED' ? 'mock' : form.provider_id,
      environment: form.environment,
      account_identifier: orNull(form.account_identifier),
      sender_name: withSender ? orNull(form.sender_name) : null,
      sender_address: withSender ? orNull(form.sender_address) : null,
      secret_reference: takesCredential(form.environment) ? orNull(credential) : null,
    };
    try {
      setConfig(await commandApi.setProviderConfig(companyId, input));
      setCredential('');
    } catch (e) {
      setError(String(e));
    } finally {
      setSaving(false);
    }
  };

  const testConnection = async () => {
    setError(null);
    setTestResult(null);
    setTesting(true);
    try {
      const reply = await commandApi.testProviderConnection(companyId, type);
      setTestResult(`${reply.status}: ${reply.message}`);
    } catch (e) {
      setError(String(e));
    } finally {
      setTesting(false);
    }
  };

  const providers = providerOptions(entries);
  return (
    <section className="card provider-card">
      <h3>
        {`${label} Provider`} <span className={config.status === 'MOCK' ? 'badge' : 'badge badge-muted'}>{providerBadge(config)}</span>
      </h3>
      <ErrorLine error={error} />
      {!entries.some((e) => e.production_selected) && (
        <p className="muted">
          {`No production ${label.toLowerCase()} provider has been selected yet — only Disabled/Mock (and Sandbox, where applicable) are available until an owner selects and configures a real provider.`}
        </p>
      )}
      <div className="form-grid">
        <Field label="Provider">
          <select value={form.provider_id} disabled={disabled} onChange={(e) => chooseProvider(e.target.value)}>
            {form.provider_id === NOT_SELECTED && <option value={NOT_SELECTED}>Production Provider Not Selected</option>}
            {providers.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Environment">
          <select value={form.environment} disabled={disabled} onChange={(e) => setForm({ ...form, environment: e.target.value })}>
            {environments.map((env) => (
              <option key={env} value={env}>
                {environmentLabel(env)}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Account / Reference Identifier">
          <input
            value={form.account_identifier}
            disabled={disabled}
            placeholder="Non-secret reference (e.g. registered mobile/sender)"
            onChange={(e) => setForm({ ...form, account_identifier: e.target.value })}
          />
        </Field>
        {withSender && (
          <>
            <Field label="Sender Name">
              <input value={form.sender_name} disabled={disabled} onChange={(e) => setForm({ ...form, sender_name: e.target.value })} />
            </Field>
            <Field label="Sender Address">
              <input value={form.sender_address} disabled={disabled} onChange={(e) => setForm({ ...form, sender_address: e.target.value })} />
            </Field>
          </>
        )}
        {takesCredential(form.environment) && (
          <Field
            label={`Secure Credential Reference ${config.secret_reference_present ? '(a reference is already on file — leave blank to keep it)' : '(required)'}`}
            className="wide"
          >
            <input
              type="password"
              autoComplete="new-password"
              value={credential}
              disabled={disabled}
              placeholder="e.g. os-keychain://... or team-secret://..."
              onChange={(e) => setCredential(e.target.value)}
            />
          </Field>
        )}
      </div>
      <p className="muted">{credentialLine(config.secret_reference_present)}</p>
      {testResult && <p className="muted">{testResult}</p>}
      {canEdit && (
        <div className="actions">
          <button type="button" disabled={saving} onClick={() => void configure()}>
            {saving ? 'Saving...' : 'Configure'}
          </button>
          <button type="button" disabled={testing} onClick={() => void testConnection()}>
            {testing ? 'Testing...' : 'Test Connection'}
          </button>
        </div>
      )}
    </section>
  );
}
