// The GST screens, by tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { ItcReconciliation } from './ItcReconciliation';

export const gstScreens: ScreenTable = {
  'itc-reconciliation': { render: () => <ItcReconciliation /> },
};
