// The GST & Compliance screens, by tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { ComplianceSettings } from './ComplianceSettings';
import { EInvoice } from './EInvoice';
import { EwayBill } from './EwayBill';

export const complianceScreens: ScreenTable = {
  'compliance-settings': { render: () => <ComplianceSettings /> },
  einvoice: { render: () => <EInvoice /> },
  ewaybill: { render: () => <EwayBill /> },
};
