// The GST screens, by tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { GstCaHub } from './GstCaHub';
import { ItcReconciliation } from './ItcReconciliation';

export const gstScreens: ScreenTable = {
  'gst-ca-hub': { render: () => <GstCaHub /> },
  'itc-reconciliation': { render: () => <ItcReconciliation /> },
};
