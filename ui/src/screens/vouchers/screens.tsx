// The voucher screens, by tab: sales invoices and the four simple vouchers.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { SalesInvoiceScreen } from './invoice/SalesInvoiceScreen';
import { SimpleVoucherScreen } from './SimpleVoucherScreen';
import './vouchers.css';

export const voucherScreens: ScreenTable = {
  sales: { render: () => <SalesInvoiceScreen /> },
  receipt: { render: () => <SimpleVoucherScreen key="RECEIPT" voucherType="RECEIPT" /> },
  payment: { render: () => <SimpleVoucherScreen key="PAYMENT" voucherType="PAYMENT" /> },
  contra: { render: () => <SimpleVoucherScreen key="CONTRA" voucherType="CONTRA" /> },
  journal: { render: () => <SimpleVoucherScreen key="JOURNAL" voucherType="JOURNAL" /> },
};
