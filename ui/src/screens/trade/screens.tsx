// The trade-document screens, by tab: quotations and sales orders, purchase
// orders, delivery and receipt notes, and the point of sale. The two-tab
// screens start afresh on every navigation, so the entry's sub-tab applies.
import { dashboardEntry } from '../../shell/navigation/screenRegistry';
import type { ScreenTable } from '../../shell/screens/screenTable';
import { GoodsNotesScreen } from './GoodsNotesScreen';
import { PosScreen } from './PosScreen';
import { PresalesScreen } from './PresalesScreen';
import { PurchaseOrderScreen } from './PurchaseOrderScreen';
import { openedOnList } from '../print/printCenterEntry';

export const tradeScreens: ScreenTable = {
  presales: { fresh: true, render: ({ params, onNavigate }) => <PresalesScreen initialSubTab={params.subTab} onNavigate={onNavigate} /> },
  pos: { render: ({ previous, onNavigate }) => <PosScreen onExit={() => onNavigate(previous.tab !== 'pos' ? previous : dashboardEntry())} /> },
  'purchase-order': { render: ({ onNavigate }) => <PurchaseOrderScreen onNavigate={onNavigate} /> },
  'delivery-receipt': {
    fresh: true,
    render: ({ params, onNavigate }) => <GoodsNotesScreen initialSubTab={params.subTab} startOnList={openedOnList(params)} onNavigate={onNavigate} />,
  },
};
