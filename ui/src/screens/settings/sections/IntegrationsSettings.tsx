// E-Commerce & Integrations: the connection status of each marketplace, read
// from its newest account, and the ways to the two connector screens. A
// failed list counts as no account.
import { commandApi } from '../../../api/commandApi.gen';
import { useCommand } from '../../../api/useCommand';
import type { MarketplaceAccount } from '../../../api/records';
import { useAppData } from '../../../shell/contexts/AppDataContext';
import { SettingsCard, SettingsLinkRow, SettingsRow, SettingsStatusBadge, type Navigate } from '../SettingsParts';

// The status shown for a marketplace whose accounts are listed newest first.
export function connectorStatus(accounts: readonly MarketplaceAccount[]): string {
  const newest = accounts[0];
  if (!newest) return 'Not Configured';
  if (newest.connection_status === 'CONNECTED') return 'Connected';
  if (newest.connection_status === 'ERROR') return 'Error';
  return 'Authorization Required';
}

const none: MarketplaceAccount[] = [];

export function IntegrationsSettings({ onNavigate }: { onNavigate: Navigate }) {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const lists = useCommand(
    companyId
      ? () =>
          Promise.all([
            commandApi.listAmazonAccounts(companyId).catch(() => none),
            commandApi.listFlipkartAccounts(companyId).catch(() => none),
          ])
      : null,
    [companyId],
  );
  const [amazon, flipkart] = lists.data ?? [none, none];

  return (
    <SettingsCard title="E-Commerce & Integrations">
      {!activeCompany ? (
        <p className="muted">Select a company first.</p>
      ) : (
        <>
          <SettingsRow title="Amazon Status">
            <SettingsStatusBadge status={connectorStatus(amazon)} />
          </SettingsRow>
          <SettingsRow title="Flipkart Status">
            <SettingsStatusBadge status={connectorStatus(flipkart)} />
          </SettingsRow>
          <p className="muted small">
            Both connectors currently use a mock/sandbox fixture in this environment — live marketplace API access requires
            real credentials.
          </p>
          <SettingsLinkRow title="Amazon" description="Connect and sync Amazon orders." targetId="amazon" onNavigate={onNavigate} />
          <SettingsLinkRow title="Flipkart" description="Connect and sync Flipkart orders." targetId="flipkart" onNavigate={onNavigate} />
        </>
      )}
    </SettingsCard>
  );
}
