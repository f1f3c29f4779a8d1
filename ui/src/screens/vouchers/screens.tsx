// The voucher screens, by tab: sales and purchase invoices, credit and debit
// notes, and the four simple vouchers.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { SalesInvoiceScreen } from './invoice/SalesInvoiceScreen';
import { NoteScreen } from './notes/NoteScreen';
import { PurchaseInvoiceScreen } from './purchase/PurchaseInvoiceScreen';
import { SimpleVoucherScreen } from './SimpleVoucherScreen';
import { openedOnList } from '../print/printCenterEntry';
import './vouchers.css';

// Each opens on a new voucher, or on its list when the user comes back to it from a print.
export const voucherScreens: ScreenTable = {
  sales: { render: ({ params, onNavigate }) => <SalesInvoiceScreen startOnList={openedOnList(params)} onNavigate={onNavigate} /> },
  purchase: { render: ({ params, onNavigate }) => <PurchaseInvoiceScreen startOnList={openedOnList(params)} onNavigate={onNavigate} /> },
  'credit-note': { render: ({ params, onNavigate }) => <NoteScreen key="CREDIT_NOTE" type="CREDIT_NOTE" startOnList={openedOnList(params)} onNavigate={onNavigate} /> },
  'debit-note': { render: ({ params, onNavigate }) => <NoteScreen key="DEBIT_NOTE" type="DEBIT_NOTE" startOnList={openedOnList(params)} onNavigate={onNavigate} /> },
  receipt: { render: ({ params, onNavigate }) => <SimpleVoucherScreen key="RECEIPT" voucherType="RECEIPT" startOnList={openedOnList(params)} onNavigate={onNavigate} /> },
  payment: { render: ({ params, onNavigate }) => <SimpleVoucherScreen key="PAYMENT" voucherType="PAYMENT" startOnList={openedOnList(params)} onNavigate={onNavigate} /> },
  contra: { render: ({ params, onNavigate }) => <SimpleVoucherScreen key="CONTRA" voucherType="CONTRA" startOnList={openedOnList(params)} onNavigate={onNavigate} /> },
  journal: { render: ({ params, onNavigate }) => <SimpleVoucherScreen key="JOURNAL" voucherType="JOURNAL" startOnList={openedOnList(params)} onNavigate={onNavigate} /> },
};
