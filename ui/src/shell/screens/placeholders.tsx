// The tabs whose subsystems have not arrived yet. Each shows the placeholder,
// already given the props its screen will take; a subsystem that arrives
// moves its tabs from here into its own screens.tsx.
import { dashboardEntry } from '../navigation/screenRegistry';
import { Placeholder } from './Placeholder';
import type { ScreenDefinition, ScreenProps, ScreenTable } from './screenTable';

// A placeholder with a fixed title and, optionally, props worked out from the tab.
function placeholder(title: string, props: (p: ScreenProps) => Record<string, unknown> = () => ({}), fresh = false): ScreenDefinition {
  return { render: (p) => <Placeholder title={title} {...props(p)} />, fresh };
}

// Screens that navigate are handed the navigate function.
const nav = ({ onNavigate }: ScreenProps) => ({ onNavigate });

export const placeholderScreens: ScreenTable = {
  dashboard: placeholder('Dashboard', nav),
  'tax-compliance-center': placeholder('Tax & Compliance', nav),
  presales: placeholder('Quotations and Sales Orders', (p) => ({ initialSubTab: p.params.subTab, ...nav(p) }), true),
  pos: placeholder('Barcode / POS', ({ previous, onNavigate }) => ({
    onExit: () => onNavigate(previous.tab !== 'pos' ? previous : dashboardEntry()),
  })),
  'purchase-order': placeholder('Purchase Orders', nav),
  'delivery-receipt': placeholder('Delivery Notes and Receipt Notes', (p) => ({ initialSubTab: p.params.subTab, ...nav(p) }), true),
  'bank-import': placeholder('Bank Statement Import'),
  'report-explorer': placeholder('Reports', nav),
  reports: {
    fresh: true,
    render: ({ entry, params: p, onNavigate }) => (
      <Placeholder title={entry.title} initialTab={p.reportTab} initialLedgerId={p.ledgerId} initialItemId={p.itemId} onNavigate={onNavigate} />
    ),
  },
  'ratio-analysis': placeholder('Ratio Analysis'),
  'data-exchange': placeholder('Advanced: Export to Tally (Custom Range)'),
  tally: placeholder('Tally Import / Export', nav),
  'gst-ca-hub': placeholder('GST & CA'),
  einvoice: placeholder('e-Invoice'),
  ewaybill: placeholder('e-Way Bill'),
  'compliance-settings': placeholder('GST & Compliance Settings'),
  notifications: placeholder('Communications & Notifications'),
  'tally-import': placeholder('Advanced: Import Masters Only (Tally)'),
  'ecommerce-import': placeholder('Marketplace Import & Mapping'),
  'mtr-import': placeholder('Amazon MTR Import'),
  amazon: placeholder('Amazon'),
  flipkart: placeholder('Flipkart'),
  'marketplace-mapping': placeholder('Marketplace Item Mapping'),
  'data-integrations': placeholder('Data & Integrations', nav),
  reconciliation: placeholder('Bank Reconciliation'),
  audit: placeholder('Audit & Integrity'),
  about: placeholder('About'),
  'help-support': placeholder('Help & Support'),
  backup: placeholder('Backup & Restore'),
  'mis-reports': placeholder('MIS Reports'),
  'import-data': placeholder('Bulk Import (Masters)', ({ params }) => ({ initialImportType: params.importType })),
  'import-vouchers': placeholder('Bulk Voucher Import'),
  'company-transfer': placeholder('Company Export / Import', nav),
};
