// The masters' screens, by tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { CostCentres } from './CostCentres';
import { Items } from './Items';
import { Ledgers } from './Ledgers';
import { Parties } from './Parties';
import { PriceLists } from './PriceLists';
import './masters.css';

export const mastersScreens: ScreenTable = {
  'cost-centres': { render: () => <CostCentres /> },
  parties: { render: ({ onNavigate }) => <Parties onNavigate={onNavigate} /> },
  ledgers: { render: () => <Ledgers /> },
  items: { render: () => <Items /> },
  'price-lists': { render: () => <PriceLists /> },
};
