// The tax compliance centre's tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { TaxComplianceCenter } from './TaxComplianceCenter';

export const taxCentreScreens: ScreenTable = {
  'tax-compliance-center': { render: ({ onNavigate }) => <TaxComplianceCenter onNavigate={onNavigate} /> },
};
