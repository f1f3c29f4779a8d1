// The reports screen, by tab. Every report entry of the registry opens it
// afresh with its own tab, ledger or item.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { ReportsScreen } from './ReportsScreen';

export const reportsScreens: ScreenTable = {
  reports: {
    fresh: true,
    render: ({ params: p, onNavigate }) => (
      <ReportsScreen initialTab={p.reportTab} initialLedgerId={p.ledgerId} initialItemId={p.itemId} onNavigate={onNavigate} />
    ),
  },
};
