// The companies' screens, by tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { BusinessProfile } from './BusinessProfile';
import { ManageCompanies } from './ManageCompanies';

export const companiesScreens: ScreenTable = {
  companies: { render: () => <ManageCompanies /> },
  'business-profile': { render: () => <BusinessProfile /> },
};
