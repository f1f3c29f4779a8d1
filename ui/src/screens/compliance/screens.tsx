// The GST & Compliance screens, by tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { ComplianceSettings } from './ComplianceSettings';
import { EInvoice } from './EInvoice';
import { EwayBill } from './EwayBill';

export const complianceScreens: ScreenTable = {
  'compliance-settings': { render: () => <ComplianceSettings /> },
  // Opened from a voucher, the screen starts with that voucher chosen.
  einvoice: { render: ({ params }) => <EInvoice voucherId={params.voucherId} />, fresh: true },
  ewaybill: { render: ({ params }) => <EwayBill voucherId={params.voucherId} />, fresh: true },
};
