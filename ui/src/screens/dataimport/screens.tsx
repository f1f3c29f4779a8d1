// The data import screens and the Data & Integrations hub, by tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { BankImport } from './BankImport';
import { DataHub } from './DataHub';
import { ImportData } from './ImportData';
import { Reconciliation } from './Reconciliation';
import { VoucherImport } from './VoucherImport';

export const dataImportScreens: ScreenTable = {
  // Its entries differ only in the import type they open with.
  'import-data': { render: ({ params }) => <ImportData initialType={params.importType} />, fresh: true },
  'bank-import': { render: () => <BankImport /> },
  'data-integrations': { render: ({ onNavigate }) => <DataHub onNavigate={onNavigate} /> },
  'import-vouchers': { render: () => <VoucherImport /> },
  reconciliation: { render: () => <Reconciliation /> },
};
