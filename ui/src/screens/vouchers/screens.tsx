// The voucher screens, by tab: sales and purchase invoices, credit and debit
// notes, and the four simple vouchers.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { SalesInvoiceScreen } from './invoice/SalesInvoiceScreen';
import { NoteScreen } from './notes/NoteScreen';
import { PurchaseInvoiceScreen } from './purchase/PurchaseInvoiceScreen';
import { SimpleVoucherScreen } from './SimpleVoucherScreen';
import './vouchers.css';

export const voucherScreens: ScreenTable = {
  sales: { render: () => <SalesInvoiceScreen /> },
  purchase: { render: () => <PurchaseInvoiceScreen /> },
  'credit-note': { render: () => <NoteScreen key="CREDIT_NOTE" type="CREDIT_NOTE" /> },
  'debit-note': { render: () => <NoteScreen key="DEBIT_NOTE" type="DEBIT_NOTE" /> },
  receipt: { render: () => <SimpleVoucherScreen key="RECEIPT" voucherType="RECEIPT" /> },
  payment: { render: () => <SimpleVoucherScreen key="PAYMENT" voucherType="PAYMENT" /> },
  contra: { render: () => <SimpleVoucherScreen key="CONTRA" voucherType="CONTRA" /> },
  journal: { render: () => <SimpleVoucherScreen key="JOURNAL" voucherType="JOURNAL" /> },
};
