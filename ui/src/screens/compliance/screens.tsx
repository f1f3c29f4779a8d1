// The GST & Compliance screens, by tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { ComplianceSettings } from './ComplianceSettings';
import { EInvoice } from './EInvoice';

export const complianceScreens: ScreenTable = {
  'compliance-settings': { render: () => <ComplianceSettings /> },
  einvoice: { render: () => <EInvoice /> },
};
