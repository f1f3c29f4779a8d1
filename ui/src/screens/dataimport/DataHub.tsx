// The Data & Integrations hub: every import, transfer and integration screen
// in one place, with the connection state of each integration. A status the
// core cannot give counts as nothing set up; the hub shows no error.
import type { ReactNode } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { screenEntryById, type ScreenEntry } from '../../shell/navigation/screenRegistry';
import { badgeClass, complianceStatus, connectorStatus, type HubStatus, type MarketplaceAccountStatus } from './importLogic';
import { Unavailable } from './parts';
import './dataimport.css';

const heading = 'Data & Integrations';

const importLinks: readonly [string, string, string][] = [
  ['Excel / CSV Import', 'The general-purpose bulk import every option below uses.', 'import-data'],
  ['Masters', 'Ledgers, items, opening data — all in one place.', 'import-data'],
  ['Customers & Suppliers', 'Customers and suppliers (as ledgers).', 'import-parties'],
  ['Items', 'Item master rows.', 'import-items'],
  ['Opening Balances', 'Ledger opening balances.', 'import-opening-balances'],
  ['Opening Stock', 'Item opening quantities.', 'import-opening-stock'],
  ['Transactions', 'Bulk voucher import from CSV.', 'import-vouchers'],
  ['Amazon MTR Import', 'Import Amazon Merchant Tax Report data into the current company.', 'mtr-import'],
  ['Flipkart File Import', 'Import a Flipkart order export file and preview before posting.', 'ecommerce-import'],
];

const transferLinks: readonly [string, string, string][] = [
  ['Export Company', 'Move this company safely to another installation.', 'company-transfer'],
  ['Import Company', 'Bring a company from another installation.', 'company-transfer'],
  ['Backup & Restore', 'Whole-installation backup, with the real storage paths.', 'backup'],
];

const tallyStatus: HubStatus = {
  badge: 'Available',
  note:
    'One-file full-company import (masters, openings, vouchers) into the current company, with preview before commit — ' +
    'nothing overwritten. Creating a separate new company instead is available as an explicit secondary option.',
};

// A call whose failure counts as its empty answer.
function orNone<T>(call: Promise<T>, none: T): Promise<T> {
  return call.catch(() => none);
}

function Badge({ text }: { text: string }) {
  return <span className={badgeClass(text)}>{text}</span>;
}

function Row({ title, children }: { title: string; children: ReactNode }) {
  return (
    <li role="group" aria-label={title} className="hub-row">
      <strong>{title}</strong> {children}
    </li>
  );
}

function Card({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="card" aria-label={title}>
      <h2>{title}</h2>
      <ul className="hub-list">{children}</ul>
    </section>
  );
}

export function DataHub({ onNavigate }: { onNavigate: (entry: ScreenEntry) => void }) {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const noAccounts: MarketplaceAccountStatus[] = [];
  const amazon = useCommand(companyId ? () => orNone(commandApi.listAmazonAccounts(companyId), noAccounts) : null, [companyId]);
  const flipkart = useCommand(companyId ? () => orNone(commandApi.listFlipkartAccounts(companyId), noAccounts) : null, [companyId]);
  const einvoice = useCommand(companyId ? () => orNone(commandApi.getIntegrationConfig(companyId, 'EINVOICE'), null) : null, [companyId]);
  const ewaybill = useCommand(companyId ? () => orNone(commandApi.getIntegrationConfig(companyId, 'EWAYBILL'), null) : null, [companyId]);

  if (!activeCompany || !companyId) return <Unavailable heading={heading} />;

  const open = (id: string, label: string) => {
    const entry = screenEntryById(id);
    return (
      <button type="button" disabled={!entry} onClick={() => entry && onNavigate(entry)}>
        {label}
      </button>
    );
  };
  const link = ([title, description, id]: readonly [string, string, string]) => (
    <Row key={title} title={title}>
      <span className="muted">{description}</span> {open(id, 'Open')}
    </Row>
  );

  const statuses: [string, string, HubStatus][] = [
    ['Tally Import / Export', 'tally', tallyStatus],
    ['Amazon API Connector', 'amazon', connectorStatus('amazon', (amazon.data ?? noAccounts) as MarketplaceAccountStatus[])],
    ['Flipkart API Connector', 'flipkart', connectorStatus('flipkart', (flipkart.data ?? noAccounts) as MarketplaceAccountStatus[])],
    ['e-Invoice', 'einvoice', complianceStatus(activeCompany.e_invoice_enabled, einvoice.data ?? null)],
    ['e-Way Bill', 'ewaybill', complianceStatus(activeCompany.e_way_bill_enabled, ewaybill.data ?? null)],
  ];
  const compact: [string, string][] = [
    ['Amazon MTR', 'Available'],
    ['Tally Import', 'Available'],
    ['Amazon API', statuses[1][2].badge],
    ['Flipkart API', statuses[2][2].badge],
    ['e-Invoice', statuses[3][2].badge],
    ['e-Way Bill', statuses[4][2].badge],
  ];

  return (
    <div className="screen">
      <h1>{heading}</h1>
      <p className="muted">Simple entry. Safe data movement. Clear connection status.</p>
      <Card title="1. Import Data">{importLinks.map(link)}</Card>
      <Card title="2. Company Transfer & Backup">{transferLinks.map(link)}</Card>
      <section className="card" aria-label="3. Accounting Integrations">
        <h2>3. Accounting Integrations</h2>
        <ul className="hub-list">
          {statuses.map(([title, id, status]) => (
            <Row key={title} title={title}>
              <span className="muted">{status.note}</span> <Badge text={status.badge} /> {open(id, 'Configure')}
            </Row>
          ))}
        </ul>
        <p className="muted small">
          Amazon MTR file import above does not require the Amazon API Connector — connecting the API is only needed for
          automated order sync, not for importing an MTR CSV. GST credentials and environment are configured in Settings
          &gt; GST &amp; Tax.
        </p>
      </section>
      <Card title="4. Integration Status">
        {compact.map(([title, badge]) => (
          <Row key={title} title={title}>
            <Badge text={badge} />
          </Row>
        ))}
      </Card>
    </div>
  );
}
