// Exactly one screen per tab, given exactly what it needs. The screens of the
// feature subsystems arrive with those subsystems; until then each tab shows a
// placeholder that already receives the props its screen will take.
import type { ReactNode } from 'react';
import { SettingsCenter } from '../screens/settings/SettingsCenter';
import { AllTools } from './navigation/AllTools';
import { UsersAccessScreen } from '../screens/users/access/UsersAccessScreen';
import { CostCentres } from '../screens/masters/CostCentres';
import { dashboardEntry, screenEntryById, type ScreenEntry } from './navigation/screenRegistry';

type PlaceholderProps = { title: string } & Record<string, unknown>;

export function Placeholder({ title }: PlaceholderProps) {
  return (
    <div className="placeholder-screen">
      <h1>{title}</h1>
      <p className="muted">{title} — coming soon</p>
    </div>
  );
}

// Tabs whose screen starts afresh on every navigation, so new params apply.
export const freshTabs: ReadonlySet<string> = new Set(['print-center', 'settings-center', 'presales', 'delivery-receipt', 'reports']);

export interface ScreenSwitchProps {
  entry: ScreenEntry;
  previous: ScreenEntry;
  companyId: string | null;
  onNavigate: (entry: ScreenEntry) => void;
}

export function ScreenSwitch({ entry, previous, companyId, onNavigate }: ScreenSwitchProps): ReactNode {
  const p = entry.params ?? {};
  const nav = { onNavigate };
  const S = Placeholder;
  switch (entry.tab) {
    case 'all-tools':
      return <AllTools onNavigate={onNavigate} />;
    case 'print-center':
      if (!companyId || !(p.voucherId || p.documentId)) return null;
      return (
        <S
          title="Print Center"
          companyId={companyId}
          documentType={p.documentType ?? 'OTHER'}
          voucherId={p.voucherId}
          documentId={p.documentId}
          partyLedgerId={p.partyLedgerId}
          onBack={() => onNavigate(screenEntryById(p.returnTo) ?? dashboardEntry())}
        />
      );
    case 'dashboard':
      return <S title="Dashboard" {...nav} />;
    case 'business-profile':
      return <S title="Business Profile" />;
    case 'companies':
      return <S title="Companies" />;
    case 'financial-years':
      return <S title="Financial Year Closing" />;
    case 'parties':
      return <S title="Customers & Suppliers" {...nav} />;
    case 'settings-center':
      return <SettingsCenter onNavigate={onNavigate} initialCategory={p.settingsCategory} />;
    case 'ledgers':
      return <S title="Accounting Masters" />;
    case 'items':
      return <S title="Items" />;
    case 'inventory':
      return <S title="Godowns / Stock Adjustment" />;
    case 'cost-centres':
      return <CostCentres />;
    case 'tax':
      return <S title="TDS / TCS" />;
    case 'tax-compliance-center':
      return <S title="Tax & Compliance" {...nav} />;
    case 'inventory-advanced':
      return <S title="Batch / Expiry / Reorder" />;
    case 'presales':
      return <S title="Quotations and Sales Orders" initialSubTab={p.subTab} {...nav} />;
    case 'sales':
      return <S title="Sales Invoice" {...nav} />;
    case 'pos':
      return <S title="Barcode / POS" onExit={() => onNavigate(previous.tab !== 'pos' ? previous : dashboardEntry())} />;
    case 'purchase-order':
      return <S title="Purchase Orders" {...nav} />;
    case 'purchase':
      return <S title="Purchase Invoice" {...nav} />;
    case 'delivery-receipt':
      return <S title="Delivery Notes and Receipt Notes" initialSubTab={p.subTab} {...nav} />;
    case 'manufacturing':
      return <S title="BOM / Manufacturing" />;
    case 'bank-import':
      return <S title="Bank Statement Import" />;
    case 'print-settings':
      return <S title="Print Template" />;
    case 'price-lists':
      return <S title="Price Lists" />;
    case 'valuation':
      return <S title="Stock Valuation" />;
    case 'credit-note':
      return <S title="Credit Notes" type="CREDIT_NOTE" {...nav} />;
    case 'debit-note':
      return <S title="Debit Notes" type="DEBIT_NOTE" {...nav} />;
    case 'receipt':
      return <S title="Receipt" type="RECEIPT" {...nav} />;
    case 'payment':
      return <S title="Payment" type="PAYMENT" {...nav} />;
    case 'contra':
      return <S title="Contra" type="CONTRA" {...nav} />;
    case 'journal':
      return <S title="Journal" type="JOURNAL" {...nav} />;
    case 'report-explorer':
      return <S title="Reports" {...nav} />;
    case 'reports':
      return (
        <S
          title={entry.title}
          initialTab={p.reportTab}
          initialLedgerId={p.ledgerId}
          initialItemId={p.itemId}
          {...nav}
        />
      );
    case 'ratio-analysis':
      return <S title="Ratio Analysis" />;
    case 'data-exchange':
      return <S title="Advanced: Export to Tally (Custom Range)" />;
    case 'tally':
      return <S title="Tally Import / Export" {...nav} />;
    case 'gst-ca-hub':
      return <S title="GST & CA" />;
    case 'einvoice':
      return <S title="e-Invoice" />;
    case 'ewaybill':
      return <S title="e-Way Bill" />;
    case 'compliance-settings':
      return <S title="GST & Compliance Settings" />;
    case 'notifications':
      return <S title="Communications & Notifications" />;
    case 'tally-import':
      return <S title="Advanced: Import Masters Only (Tally)" />;
    case 'ecommerce-import':
      return <S title="Marketplace Import & Mapping" />;
    case 'mtr-import':
      return <S title="Amazon MTR Import" />;
    case 'amazon':
      return <S title="Amazon" />;
    case 'flipkart':
      return <S title="Flipkart" />;
    case 'marketplace-mapping':
      return <S title="Marketplace Item Mapping" />;
    case 'data-integrations':
      return <S title="Data & Integrations" {...nav} />;
    case 'reconciliation':
      return <S title="Bank Reconciliation" />;
    case 'itc-reconciliation':
      return <S title="2B / ITC Reconciliation" />;
    case 'audit':
      return <S title="Audit & Integrity" />;
    case 'about':
      return <S title="About" />;
    case 'help-support':
      return <S title="Help & Support" />;
    case 'backup':
      return <S title="Backup & Restore" />;
    case 'users':
      return <UsersAccessScreen />;
    case 'mis-reports':
      return <S title="MIS Reports" />;
    case 'import-data':
      return <S title="Bulk Import (Masters)" initialImportType={p.importType} />;
    case 'import-vouchers':
      return <S title="Bulk Voucher Import" />;
    case 'company-transfer':
      return <S title="Company Export / Import" {...nav} />;
    default:
      return null;
  }
}

