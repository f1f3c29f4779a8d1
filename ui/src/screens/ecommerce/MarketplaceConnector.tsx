// E-Commerce › Amazon and E-Commerce › Flipkart: the company's connector
// gateway address, connecting a seller account in two steps, and syncing a
// connected account's orders into normalized records for review under
// E-Commerce Import. The two screens are one component; a Marketplace holds
// all that differs between them.
//
// Nothing here contacts a marketplace: the authorize URL is only shown, and
// the seller id that a real gateway would report back is typed by the user.
// The pending connection lives only in the open screen.
import { useEffect, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import type { MarketplaceAccount, MarketplaceConnectStart, MarketplaceConnectorConfig, MarketplaceSyncResult } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatDateTime } from '../../shell/format';

export interface Marketplace {
  name: string;
  notice: string;
  defaultMarketplace: string;
  getConfig: (companyId: string) => Promise<MarketplaceConnectorConfig>;
  setBaseUrl: (companyId: string, baseUrl: string) => Promise<MarketplaceConnectorConfig>;
  connect: (companyId: string) => Promise<MarketplaceConnectStart>;
  complete: (companyId: string, accountId: string, stateToken: string, sellerId: string, marketplace: string) => Promise<MarketplaceAccount>;
  listAccounts: (companyId: string) => Promise<MarketplaceAccount[]>;
  disconnect: (companyId: string, accountId: string) => Promise<unknown>;
  sync: (companyId: string, accountId: string) => Promise<MarketplaceSyncResult>;
}

export const amazon: Marketplace = {
  name: 'Amazon',
  notice:
    'Connectivity foundation only — no live SP-API credentials or public-application approval exist in this environment. ' +
    'Sync uses a deterministic fixture until a real secure connector service is configured. Synced orders are never ' +
    'posted to accounting automatically — map items and preview under E-Commerce Import first.',
  defaultMarketplace: 'IN',
  getConfig: (...args) => commandApi.getAmazonConnectorConfig(...args),
  setBaseUrl: (...args) => commandApi.setAmazonConnectorBaseUrl(...args),
  connect: (...args) => commandApi.connectAmazon(...args),
  complete: (...args) => commandApi.completeAmazonConnect(...args),
  listAccounts: (...args) => commandApi.listAmazonAccounts(...args),
  disconnect: (...args) => commandApi.disconnectAmazon(...args),
  sync: (...args) => commandApi.syncAmazonOrders(...args),
};

export const flipkart: Marketplace = {
  name: 'Flipkart',
  notice:
    'Connectivity foundation only — no live Flipkart Seller API Developer Access exists in this environment. Sync uses ' +
    'a deterministic fixture until a real secure connector service is configured. Read-only: order search/details ' +
    'only, no cancel/dispatch/shipping actions in this phase. Synced orders are never posted to accounting ' +
    'automatically — map items and preview under E-Commerce Import first.',
  defaultMarketplace: 'FLIPKART_IN',
  getConfig: (...args) => commandApi.getFlipkartConnectorConfig(...args),
  setBaseUrl: (...args) => commandApi.setFlipkartConnectorBaseUrl(...args),
  connect: (...args) => commandApi.connectFlipkart(...args),
  complete: (...args) => commandApi.completeFlipkartConnect(...args),
  listAccounts: (...args) => commandApi.listFlipkartAccounts(...args),
  disconnect: (...args) => commandApi.disconnectFlipkart(...args),
  sync: (...args) => commandApi.syncFlipkartOrders(...args),
};

export function syncMessage(result: MarketplaceSyncResult): string {
  return (
    `Fetched ${result.fetched}, inserted ${result.inserted}, duplicates skipped ${result.duplicates_skipped}. ` +
    'Review under E-Commerce Import to map and preview before posting.'
  );
}

const dash = (text: string | null) => (text ? text : '-');
const moment = (text: string | null) => (text ? formatDateTime(text) : '-');

export function MarketplaceConnector({ market }: { market: Marketplace }) {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [baseUrl, setBaseUrl] = useState('');
  const [pending, setPending] = useState<MarketplaceConnectStart | null>(null);
  const [sellerId, setSellerId] = useState('');
  const [marketplaceCode, setMarketplaceCode] = useState(market.defaultMarketplace);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const loaded = useCommand(
    companyId
      ? async () => {
          const [config, accounts] = await Promise.all([market.getConfig(companyId), market.listAccounts(companyId)]);
          return { config, accounts };
        }
      : null,
    [companyId, market],
    { onError: setError },
  );
  useEffect(() => {
    if (loaded.data) setBaseUrl(loaded.data.config.connector_base_url ?? '');
  }, [loaded.data]);

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>{`E-Commerce › ${market.name}`}</h1>
        <p>Select or create a company first.</p>
      </div>
    );
  }
  const accounts = loaded.data?.accounts ?? [];
  const reload = () => void loaded.reload();

  const save = async () => {
    if (baseUrl === '') return;
    setError(null);
    try {
      await market.setBaseUrl(companyId, baseUrl);
      setNotice('Connector service URL saved.');
    } catch (e) {
      setError(String(e));
    }
  };

  const connect = async () => {
    setError(null);
    setNotice(null);
    try {
      const started = await market.connect(companyId);
      setPending(started);
      if (started.authorize_url) {
        setNotice(`Open the authorization URL below, then complete the connection once ${market.name} redirects back.`);
      } else {
        setError(`${market.name} connector service configuration required — set the connector service URL above first.`);
      }
      reload();
    } catch (e) {
      setError(String(e));
    }
  };

  const complete = async () => {
    if (!pending) return;
    setError(null);
    try {
      await market.complete(companyId, pending.account_id, pending.state, sellerId, marketplaceCode);
      setPending(null);
      setSellerId('');
      setNotice(`${market.name} account connected.`);
      reload();
    } catch (e) {
      setError(String(e));
    }
  };

  const sync = async (account: MarketplaceAccount) => {
    setError(null);
    setNotice(null);
    try {
      setNotice(syncMessage(await market.sync(companyId, account.id)));
      reload();
    } catch (e) {
      setError(String(e));
    }
  };

  const disconnect = async (account: MarketplaceAccount) => {
    try {
      await market.disconnect(companyId, account.id);
      reload();
    } catch (e) {
      setError(String(e));
    }
  };

  return (
    <div className="screen">
      <h1>{`E-Commerce › ${market.name}`}</h1>
      <p className="muted small">{market.notice}</p>
      {error !== null && <p className="error">{error}</p>}
      {notice !== null && <p className="muted">{notice}</p>}

      <div className="card form-grid">
        <label className="field wide">
          <span>{`Connector Service URL (your own secure gateway — never ${market.name} directly)`}</span>
          <input value={baseUrl} placeholder="https://connector.example.com" onChange={(e) => setBaseUrl(e.target.value)} />
        </label>
        <div className="actions">
          <button type="button" onClick={() => void save()}>
            Save
          </button>
          <button type="button" className="btn-primary" onClick={() => void connect()}>
            {`Connect ${market.name}`}
          </button>
        </div>
      </div>

      {pending && (
        <section className="card form-grid">
          <h2 className="wide">Complete Connection</h2>
          {pending.authorize_url ? (
            <p className="wide">
              Authorize URL: <code>{pending.authorize_url}</code> (open in a browser; a real deployment redirects back
              automatically — enter the resulting seller id here to simulate that callback).
            </p>
          ) : (
            <p className="error small wide">{`${market.name} connector service configuration required.`}</p>
          )}
          <label className="field">
            <span>Seller ID</span>
            <input value={sellerId} onChange={(e) => setSellerId(e.target.value)} />
          </label>
          <label className="field">
            <span>Marketplace</span>
            <input value={marketplaceCode} onChange={(e) => setMarketplaceCode(e.target.value)} />
          </label>
          <div className="actions wide">
            <button type="button" className="btn-primary" disabled={sellerId === ''} onClick={() => void complete()}>
              Complete Connection
            </button>
          </div>
        </section>
      )}

      <table className="data-table">
        <thead>
          <tr>
            <th>Seller</th>
            <th>Marketplace</th>
            <th>Status</th>
            <th>Last Sync</th>
            <th>Last Success</th>
            <th>Actions</th>
          </tr>
        </thead>
        <tbody>
          {accounts.length === 0 ? (
            <tr>
              <td colSpan={6}>{`No ${market.name} accounts connected yet.`}</td>
            </tr>
          ) : (
            accounts.map((a) => (
              <tr key={a.id}>
                <td>{dash(a.seller_identifier)}</td>
                <td>{dash(a.marketplace)}</td>
                <td>
                  <span className={a.connection_status === 'CONNECTED' ? 'badge' : 'badge badge-muted'}>{a.connection_status}</span>
                  {a.sync_error_summary && <div className="muted small">{a.sync_error_summary}</div>}
                </td>
                <td>{moment(a.last_sync_at)}</td>
                <td>{moment(a.last_success_at)}</td>
                <td>
                  {a.connection_status === 'CONNECTED' && (
                    <>
                      <button type="button" onClick={() => void sync(a)}>
                        Sync
                      </button>{' '}
                      <button type="button" onClick={() => void disconnect(a)}>
                        Disconnect
                      </button>
                    </>
                  )}
                </td>
              </tr>
            ))
          )}
        </tbody>
      </table>
    </div>
  );
}
