// The voucher screens, by tab: sales and purchase invoices, credit and debit
// notes, and the four simple vouchers.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { SalesInvoiceScreen } from './invoice/SalesInvoiceScreen';
import { NoteScreen } from './notes/NoteScreen';
import { PurchaseInvoiceScreen } from './purchase/PurchaseInvoiceScreen';
import { SimpleVoucherScreen } from './SimpleVoucherScreen';
import './vouchers.css';

export const voucherScreens: ScreenTable = {
  sales: { render: ({ onNavigate }) => <SalesInvoiceScreen onNavigate={onNavigate} /> },
  purchase: { render: ({ onNavigate }) => <PurchaseInvoiceScreen onNavigate={onNavigate} /> },
  'credit-note': { render: ({ onNavigate }) => <NoteScreen key="CREDIT_NOTE" type="CREDIT_NOTE" onNavigate={onNavigate} /> },
  'debit-note': { render: ({ onNavigate }) => <NoteScreen key="DEBIT_NOTE" type="DEBIT_NOTE" onNavigate={onNavigate} /> },
  receipt: { render: ({ onNavigate }) => <SimpleVoucherScreen key="RECEIPT" voucherType="RECEIPT" onNavigate={onNavigate} /> },
  payment: { render: ({ onNavigate }) => <SimpleVoucherScreen key="PAYMENT" voucherType="PAYMENT" onNavigate={onNavigate} /> },
  contra: { render: ({ onNavigate }) => <SimpleVoucherScreen key="CONTRA" voucherType="CONTRA" onNavigate={onNavigate} /> },
  journal: { render: ({ onNavigate }) => <SimpleVoucherScreen key="JOURNAL" voucherType="JOURNAL" onNavigate={onNavigate} /> },
};
