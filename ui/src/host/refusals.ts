// A refusal of the core's permission check names the action and the module
// by their codes ("You do not have permission to CREATE PARTIES."). A user
// reads it in words instead: "You cannot create ledgers in this company".
// Any other text is left as it is.

const ACTION_WORDS: Readonly<Record<string, string>> = {
  VIEW: 'see',
  CREATE: 'create',
  EDIT: 'change',
  POST: 'post',
  CANCEL: 'cancel',
  ARCHIVE: 'archive',
  PRINT: 'print',
  EXPORT: 'export',
  APPROVE: 'approve',
  FILE: 'file',
};

const MODULE_WORDS: Readonly<Record<string, string>> = {
  DASHBOARD: 'the dashboard',
  PARTIES: 'ledgers',
  ITEMS: 'items',
  SALES: 'sales vouchers',
  PURCHASE: 'purchase vouchers',
  CREDIT_NOTE: 'credit notes',
  DEBIT_NOTE: 'debit notes',
  RECEIPT: 'receipts',
  PAYMENT: 'payments',
  CONTRA: 'contra vouchers',
  JOURNAL: 'journal vouchers',
  INVENTORY: 'stock',
  PARTY_LEDGER: 'party ledgers',
  DAY_BOOK: 'the day book',
  SALES_REGISTER: 'the sales register',
  PURCHASE_REGISTER: 'the purchase register',
  TRIAL_BALANCE: 'the trial balance',
  PROFIT_LOSS: 'the profit and loss account',
  BALANCE_SHEET: 'the balance sheet',
  RECEIVABLES: 'receivables',
  PAYABLES: 'payables',
  PRINT_PDF: 'documents for printing',
  GST_REPORTS: 'GST reports',
  GSTR1: 'the GSTR-1 working',
  GSTR3B: 'the GSTR-3B working',
  HSN: 'the HSN summary',
  TALLY_EXPORT: 'Tally exports',
  CA_EXPORT: 'CA exports',
  EINVOICE: 'e-Invoices',
  EWAYBILL: 'e-Way Bills',
  BACKUP_RESTORE: 'backups',
  COMPANY_SETTINGS: 'company settings',
  USER_MANAGEMENT: 'users',
  ROLE_MANAGEMENT: 'roles',
  DEVICE_MANAGEMENT: 'devices',
  COMPLIANCE_SETTINGS: 'compliance settings',
  NOTIFICATION_SETTINGS: 'notification settings',
  NOTIFICATIONS: 'notifications',
  GST_RETURN: 'GST returns',
  GST_FILE: 'GST filings',
  INCOME_TAX: 'income tax',
  INCOME_TAX_FILE: 'income tax filings',
  TDS_TCS: 'TDS and TCS',
  TDS_TCS_FILE: 'TDS and TCS filings',
  TAX_SETTINGS: 'tax settings',
};

const REFUSAL = /You do not have permission to ([A-Z_0-9]+) ([A-Z_0-9]+)\./g;

export function refusalInWords(text: string): string {
  return text.replace(REFUSAL, (whole, action: string, module: string) => {
    const verb = ACTION_WORDS[action];
    const noun = MODULE_WORDS[module];
    return verb && noun ? `You cannot ${verb} ${noun} in this company` : whole;
  });
}
