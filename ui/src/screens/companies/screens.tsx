// The companies' screens, by tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { BusinessProfile } from './BusinessProfile';
import { FinancialYears } from './FinancialYears';
import { ManageCompanies } from './ManageCompanies';

export const companiesScreens: ScreenTable = {
  companies: { render: () => <ManageCompanies /> },
  'business-profile': { render: () => <BusinessProfile /> },
  'financial-years': { render: () => <FinancialYears /> },
};
