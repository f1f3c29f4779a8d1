// The masters' screens, by tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { CostCentres } from './CostCentres';

export const mastersScreens: ScreenTable = {
  'cost-centres': { render: () => <CostCentres /> },
};
