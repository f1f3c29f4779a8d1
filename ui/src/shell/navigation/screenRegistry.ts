// Every screen a user can open is one entry of this ordered table; the shell
// shows the screen that an entry's tab selects. There are no addresses or
// routes: navigating means handing an entry to the shell's navigate function.
// The order matters: it is the order of the sidebar, All Tools and Quick Find.

export type ScreenCategory =
  | 'Home'
  | 'Sales'
  | 'Purchases'
  | 'Parties'
  | 'Items & Stock'
  | 'Cash & Bank'
  | 'Accounting'
  | 'GST & Compliance'
  | 'Reports'
  | 'E-Commerce'
  | 'Data & Tally'
  | 'Settings'
  | 'Help';

export interface ScreenEntry {
  id: string;
  title: string;
  category: ScreenCategory;
  tab: string;
  // Initial values for the screen; screens that navigate may add their own to
  // a copy of an entry.
  params?: Record<string, string | undefined>;
  keywords?: readonly string[];
  advanced?: boolean;
  sidebarHidden?: boolean;
}

export const primaryCategories: readonly ScreenCategory[] = [
  'Home',
  'Sales',
  'Purchases',
  'Parties',
  'Items & Stock',
  'Cash & Bank',
  'Accounting',
  'GST & Compliance',
  'Reports',
];

export const secondaryCategories: readonly ScreenCategory[] = ['E-Commerce', 'Data & Tally', 'Settings', 'Help'];

export const screenCategories: readonly ScreenCategory[] = [...primaryCategories, ...secondaryCategories];

// The sidebar's own label of a category; everything else shows the category's name.
export function categoryLabel(category: ScreenCategory): string {
  return category === 'Parties' ? 'Customers & Suppliers' : category;
}

export const screenRegistry: readonly ScreenEntry[] = [
  { id: 'dashboard', title: 'Dashboard', category: 'Home', tab: 'dashboard', keywords: ['home', 'summary', 'overview'] },
  { id: 'sales-invoice', title: 'Sales Invoice', category: 'Sales', tab: 'sales', keywords: ['invoice', 'bill', 'customer'] },
  { id: 'quotations', title: 'Quotations', category: 'Sales', tab: 'presales', params: { subTab: 'quotations' }, keywords: ['quotation', 'proforma', 'estimate'] },
  { id: 'sales-orders', title: 'Sales Orders', category: 'Sales', tab: 'presales', params: { subTab: 'orders' }, keywords: ['order', 'so'] },
  { id: 'delivery-notes', title: 'Delivery Notes', category: 'Sales', tab: 'delivery-receipt', params: { subTab: 'delivery' }, keywords: ['dispatch', 'dc'] },
  { id: 'credit-notes', title: 'Credit Notes', category: 'Sales', tab: 'credit-note', keywords: ['return', 'sales return'] },
  { id: 'purchase-invoice', title: 'Purchase Invoice', category: 'Purchases', tab: 'purchase', keywords: ['bill', 'supplier', 'vendor'] },
  { id: 'purchase-orders', title: 'Purchase Orders', category: 'Purchases', tab: 'purchase-order', keywords: ['po', 'order'] },
  { id: 'receipt-notes', title: 'Receipt Notes', category: 'Purchases', tab: 'delivery-receipt', params: { subTab: 'receipt' }, keywords: ['grn', 'goods receipt'] },
  { id: 'debit-notes', title: 'Debit Notes', category: 'Purchases', tab: 'debit-note', keywords: ['return', 'purchase return'] },
  { id: 'parties', title: 'Customers & Suppliers', category: 'Parties', tab: 'parties', keywords: ['party', 'parties', 'customer', 'supplier', 'ledger', 'account'] },
  { id: 'ledgers-full', title: 'Accounting Masters', category: 'Accounting', tab: 'ledgers', keywords: ['ledger', 'chart of accounts', 'account', 'advanced', 'tax ledger', 'system ledger'], advanced: true },
  { id: 'receivables', title: 'Receivables', category: 'Parties', tab: 'reports', params: { reportTab: 'receivables' }, keywords: ['outstanding', 'debtors', 'ageing'], sidebarHidden: true },
  { id: 'payables', title: 'Payables', category: 'Parties', tab: 'reports', params: { reportTab: 'payables' }, keywords: ['outstanding', 'creditors', 'ageing'], sidebarHidden: true },
  { id: 'items', title: 'Items', category: 'Items & Stock', tab: 'items', keywords: ['product', 'stock item', 'sku'] },
  { id: 'godowns', title: 'Godowns / Stock Adjustment', category: 'Items & Stock', tab: 'inventory', keywords: ['warehouse', 'adjustment'] },
  { id: 'batch', title: 'Batch / Expiry / Reorder', category: 'Items & Stock', tab: 'inventory-advanced', keywords: ['expiry', 'reorder', 'ageing', 'batch'], advanced: true },
  { id: 'pos', title: 'Barcode / POS', category: 'Items & Stock', tab: 'pos', keywords: ['point of sale', 'scanner', 'fast sale'], advanced: true },
  { id: 'manufacturing', title: 'BOM / Manufacturing', category: 'Items & Stock', tab: 'manufacturing', keywords: ['bill of materials', 'production'], advanced: true },
  { id: 'stock-valuation', title: 'Stock Valuation', category: 'Items & Stock', tab: 'valuation', keywords: ['fifo', 'weighted average', 'cogs'], advanced: true },
  { id: 'price-lists', title: 'Price Lists', category: 'Items & Stock', tab: 'price-lists', keywords: ['pricing', 'rate list'], advanced: true },
  { id: 'receipt', title: 'Receipt', category: 'Cash & Bank', tab: 'receipt', keywords: ['collection', 'money in'] },
  { id: 'payment', title: 'Payment', category: 'Cash & Bank', tab: 'payment', keywords: ['money out'] },
  { id: 'contra', title: 'Contra', category: 'Cash & Bank', tab: 'contra', keywords: ['cash to bank', 'transfer'] },
  { id: 'bank-reconciliation', title: 'Bank Reconciliation', category: 'Cash & Bank', tab: 'reconciliation', keywords: ['bank rec', 'match'] },
  { id: 'bank-import', title: 'Bank Statement Import', category: 'Cash & Bank', tab: 'bank-import', keywords: ['statement', 'csv'], advanced: true },
  { id: 'journal', title: 'Journal', category: 'Accounting', tab: 'journal', keywords: ['adjustment entry'] },
  { id: 'day-book', title: 'Day Book', category: 'Accounting', tab: 'reports', params: { reportTab: 'daybook' }, keywords: ['daybook', 'daily register', 'voucher list'], sidebarHidden: true },
  { id: 'trial-balance', title: 'Trial Balance', category: 'Accounting', tab: 'reports', params: { reportTab: 'trial-balance' }, keywords: ['tb'], sidebarHidden: true },
  { id: 'cost-centres', title: 'Cost Centres', category: 'Accounting', tab: 'cost-centres', keywords: ['department', 'allocation'], advanced: true },
  { id: 'tax-compliance-center', title: 'Tax & Compliance', category: 'GST & Compliance', tab: 'tax-compliance-center', keywords: ['GST return', 'income tax', 'ITR', 'TDS', 'TCS', 'filing', 'CA export'] },
  { id: 'tds-tcs', title: 'TDS / TCS', category: 'Accounting', tab: 'tax', keywords: ['tax deduction', 'tax collection'], advanced: true },
  { id: 'audit', title: 'Audit & Integrity', category: 'Accounting', tab: 'audit', keywords: ['log', 'integrity check', 'sqlite'], advanced: true },
  { id: 'gst-ca-hub', title: 'GST & CA', category: 'GST & Compliance', tab: 'gst-ca-hub', keywords: ['gst', 'ca', 'gstr1', 'gstr3b', 'export for ca', 'tally export', 'ca package', 'return filing'] },
  { id: 'gst-sales-register', title: 'GST Sales Register', category: 'GST & Compliance', tab: 'reports', params: { reportTab: 'gst-sales' }, keywords: ['gst', 'output tax'], sidebarHidden: true },
  { id: 'gst-purchase-register', title: 'GST Purchase Register', category: 'GST & Compliance', tab: 'reports', params: { reportTab: 'gst-purchase' }, keywords: ['gst', 'input tax'], sidebarHidden: true },
  { id: 'hsn-summary', title: 'HSN Summary', category: 'GST & Compliance', tab: 'reports', params: { reportTab: 'hsn-summary' }, keywords: ['hsn', 'sac'], sidebarHidden: true },
  { id: 'gst-liability', title: 'GST Liability', category: 'GST & Compliance', tab: 'reports', params: { reportTab: 'gst-liability' }, keywords: ['tax payable'], sidebarHidden: true },
  { id: 'gstr1', title: 'GSTR-1 Working', category: 'GST & Compliance', tab: 'reports', params: { reportTab: 'gstr1' }, keywords: ['return', 'filing working'], sidebarHidden: true },
  { id: 'gstr3b', title: 'GSTR-3B Working', category: 'GST & Compliance', tab: 'reports', params: { reportTab: 'gstr3b' }, keywords: ['return', 'filing working'], sidebarHidden: true },
  { id: 'gst-validation', title: 'GST Validation', category: 'GST & Compliance', tab: 'reports', params: { reportTab: 'gst-validation' }, keywords: ['warnings', 'errors'], sidebarHidden: true },
  { id: 'itc-reconciliation', title: '2B / ITC Reconciliation', category: 'GST & Compliance', tab: 'itc-reconciliation', keywords: ['gstr-2b', 'input credit', 'match'], advanced: true },
  { id: 'einvoice', title: 'e-Invoice', category: 'GST & Compliance', tab: 'einvoice', keywords: ['irn', 'irp'], advanced: true },
  { id: 'ewaybill', title: 'e-Way Bill', category: 'GST & Compliance', tab: 'ewaybill', keywords: ['eway', 'transport'], advanced: true },
  { id: 'compliance-settings', title: 'GST & Compliance Settings', category: 'GST & Compliance', tab: 'compliance-settings', keywords: ['applicability', 'automation', 'compliance history', 'einvoice settings', 'eway bill settings'], advanced: true },
  { id: 'report-explorer', title: 'Reports', category: 'Reports', tab: 'report-explorer', keywords: ['reports', 'report explorer', 'trial balance', 'profit and loss', 'balance sheet', 'gst reports', 'day book', 'ledger', 'stock summary', 'receivables', 'payables'] },
  { id: 'profit-and-loss', title: 'Profit & Loss', category: 'Reports', tab: 'reports', params: { reportTab: 'pl' }, keywords: ['p&l', 'income statement'], sidebarHidden: true },
  { id: 'balance-sheet', title: 'Balance Sheet', category: 'Reports', tab: 'reports', params: { reportTab: 'balance-sheet' }, keywords: ['financial position'], sidebarHidden: true },
  { id: 'stock-summary', title: 'Stock Summary', category: 'Reports', tab: 'reports', params: { reportTab: 'stock-summary' }, keywords: ['inventory', 'closing stock'], sidebarHidden: true },
  { id: 'stock-movement', title: 'Stock Movement', category: 'Reports', tab: 'reports', params: { reportTab: 'stock-movement' }, keywords: ['inventory', 'movement'], sidebarHidden: true },
  { id: 'ledger-report', title: 'Ledger Report', category: 'Reports', tab: 'reports', params: { reportTab: 'ledger' }, keywords: ['account statement'], sidebarHidden: true },
  { id: 'mis-reports', title: 'MIS Reports', category: 'Reports', tab: 'mis-reports', keywords: ['sales mis', 'purchase mis', 'profitability', 'dashboard'], advanced: true, sidebarHidden: true },
  { id: 'ratio-analysis', title: 'Ratio Analysis', category: 'Reports', tab: 'ratio-analysis', keywords: ['ratio', 'gross profit', 'net profit', 'debt equity', 'receivable days', 'inventory turnover'], sidebarHidden: true },
  { id: 'print-center', title: 'Print Center', category: 'Reports', tab: 'print-center', keywords: ['print', 'pdf', 'reprint', 'invoice copy'], sidebarHidden: true },
  { id: 'ecommerce-import', title: 'Marketplace Import & Mapping', category: 'E-Commerce', tab: 'ecommerce-import', keywords: ['item mapping', 'order file'], advanced: true, sidebarHidden: true },
  { id: 'amazon', title: 'Amazon', category: 'E-Commerce', tab: 'amazon', keywords: ['marketplace', 'sp-api', 'amazon import', 'amazon api connector'], advanced: true, sidebarHidden: true },
  { id: 'flipkart', title: 'Flipkart', category: 'E-Commerce', tab: 'flipkart', keywords: ['marketplace', 'flipkart import', 'flipkart api connector'], advanced: true, sidebarHidden: true },
  { id: 'marketplace-mapping', title: 'Marketplace Item Mapping', category: 'E-Commerce', tab: 'marketplace-mapping', keywords: ['amazon sku', 'flipkart sku', 'map item', 'unmapped'], advanced: true, sidebarHidden: true },
  { id: 'data-integrations', title: 'Data & Integrations', category: 'Data & Tally', tab: 'data-integrations', keywords: ['import', 'export', 'tally', 'amazon', 'flipkart', 'data hub', 'integrations'] },
  { id: 'import-data', title: 'Bulk Import (Masters)', category: 'Data & Tally', tab: 'import-data', keywords: ['csv', 'ledgers', 'items', 'opening balances'], advanced: true, sidebarHidden: true },
  { id: 'import-items', title: 'Import Items', category: 'Data & Tally', tab: 'import-data', params: { importType: 'ITEMS' }, keywords: ['csv', 'items', 'import items'], advanced: true, sidebarHidden: true },
  { id: 'import-parties', title: 'Import Parties', category: 'Data & Tally', tab: 'import-data', params: { importType: 'LEDGERS' }, keywords: ['csv', 'parties', 'customers', 'suppliers'], advanced: true, sidebarHidden: true },
  { id: 'import-opening-balances', title: 'Import Opening Balances', category: 'Data & Tally', tab: 'import-data', params: { importType: 'OPENING_BALANCES' }, keywords: ['csv', 'opening balance'], advanced: true, sidebarHidden: true },
  { id: 'import-opening-stock', title: 'Import Opening Stock', category: 'Data & Tally', tab: 'import-data', params: { importType: 'OPENING_STOCK' }, keywords: ['csv', 'opening stock'], advanced: true, sidebarHidden: true },
  { id: 'import-vouchers', title: 'Bulk Voucher Import', category: 'Data & Tally', tab: 'import-vouchers', keywords: ['csv', 'transactions'], advanced: true, sidebarHidden: true },
  { id: 'tally', title: 'Tally Import / Export', category: 'Data & Tally', tab: 'tally', keywords: ['import', 'export', 'tally', 'tallyprime', 'xml', 'full company'] },
  { id: 'mtr-import', title: 'Amazon MTR Import', category: 'Data & Tally', tab: 'mtr-import', keywords: ['mtr', 'merchant tax report', 'amazon', 'gst', 'b2b', 'b2c', 'voucher'] },
  { id: 'tally-import', title: 'Advanced: Import Masters Only (Tally)', category: 'Data & Tally', tab: 'tally-import', keywords: ['xml', 'tallyprime', 'masters only'], advanced: true, sidebarHidden: true },
  { id: 'tally-export', title: 'Advanced: Export to Tally (Custom Range)', category: 'Data & Tally', tab: 'data-exchange', keywords: ['xml', 'tallyprime', 'custom range'], advanced: true, sidebarHidden: true },
  { id: 'company-transfer', title: 'Company Export / Import', category: 'Data & Tally', tab: 'company-transfer', keywords: ['portable', 'transfer', 'korvabackup'], advanced: true, sidebarHidden: true },
  { id: 'backup', title: 'Backup & Restore', category: 'Data & Tally', tab: 'backup', keywords: ['backup', 'restore'], sidebarHidden: true },
  { id: 'financial-years', title: 'Financial Year Closing', category: 'Data & Tally', tab: 'financial-years', keywords: ['fy close', 'lock date', 'reopen'], advanced: true },
  { id: 'settings-center', title: 'Settings Center', category: 'Settings', tab: 'settings-center', keywords: ['settings', 'preferences', 'configuration'] },
  { id: 'settings-print-pdf', title: 'Print Settings', category: 'Settings', tab: 'settings-center', params: { settingsCategory: 'print-pdf' }, keywords: ['print settings', 'pdf', 'template', 'paper size'] },
  { id: 'settings-negative-stock', title: 'Negative Stock', category: 'Settings', tab: 'settings-center', params: { settingsCategory: 'items-inventory' }, keywords: ['negative stock', 'stock', 'inventory settings'] },
  { id: 'settings-backup', title: 'Backup', category: 'Settings', tab: 'settings-center', params: { settingsCategory: 'data-backup' }, keywords: ['backup', 'restore', 'data'] },
  { id: 'business-profile', title: 'Business Profile', category: 'Settings', tab: 'business-profile', keywords: ['gstin', 'pan', 'address', 'logo', 'signature', 'bank'] },
  { id: 'notifications', title: 'Communications & Notifications', category: 'Settings', tab: 'notifications', keywords: ['whatsapp', 'email', 'reminder', 'notification', 'sms'], advanced: true },
  { id: 'companies', title: 'Companies', category: 'Settings', tab: 'companies', keywords: ['switch company', 'create company'], advanced: true },
  { id: 'users', title: 'Users & Roles', category: 'Settings', tab: 'users', keywords: ['login', 'permission', 'role'], advanced: true },
  { id: 'print-settings', title: 'Print Template', category: 'Settings', tab: 'print-settings', keywords: ['invoice format', 'logo'] },
  { id: 'help-support', title: 'Help & Support', category: 'Help', tab: 'help-support', keywords: ['report an issue', 'support ticket', 'bug', 'problem', 'contact support', 'faq'] },
  { id: 'about', title: 'About', category: 'Help', tab: 'about', keywords: ['version', 'app info'] },
];

// The two screen keys that have no registry entry.
export const allToolsEntry: ScreenEntry = { id: 'all-tools', title: 'All Tools', category: 'Help', tab: 'all-tools' };

export function screenEntryById(id: string | null | undefined): ScreenEntry | undefined {
  return screenRegistry.find((entry) => entry.id === id);
}

export function dashboardEntry(): ScreenEntry {
  return screenRegistry[0];
}

// A screen whose tab stands here may be shown only to a user whose role in the
// active company holds the module's VIEW; other tabs are open to everyone who
// has the company open.
export const tabPermissionModules: Readonly<Record<string, string>> = {
  dashboard: 'DASHBOARD',
  parties: 'PARTIES',
  items: 'ITEMS',
  sales: 'SALES',
  purchase: 'PURCHASE',
  'credit-note': 'CREDIT_NOTE',
  'debit-note': 'DEBIT_NOTE',
  receipt: 'RECEIPT',
  payment: 'PAYMENT',
  contra: 'CONTRA',
  journal: 'JOURNAL',
  inventory: 'INVENTORY',
  tally: 'TALLY_EXPORT',
  backup: 'BACKUP_RESTORE',
  users: 'USER_MANAGEMENT',
  'business-profile': 'COMPANY_SETTINGS',
  companies: 'COMPANY_SETTINGS',
  einvoice: 'EINVOICE',
  ewaybill: 'EWAYBILL',
  'compliance-settings': 'COMPLIANCE_SETTINGS',
  notifications: 'NOTIFICATIONS',
  'tax-compliance-center': 'GST_RETURN',
};

export function permissionModuleOf(tab: string): string | undefined {
  return Object.hasOwn(tabPermissionModules, tab) ? tabPermissionModules[tab] : undefined;
}

// The reports screen serves many reports; each needs the VIEW of the module
// its own report command checks.
const reportPermissionModules: Readonly<Record<string, string>> = {
  receivables: 'RECEIVABLES',
  payables: 'PAYABLES',
  daybook: 'DAY_BOOK',
  'trial-balance': 'TRIAL_BALANCE',
  pl: 'PROFIT_LOSS',
  'balance-sheet': 'BALANCE_SHEET',
  ledger: 'PARTY_LEDGER',
  'gst-sales': 'SALES_REGISTER',
  'gst-purchase': 'PURCHASE_REGISTER',
  'hsn-summary': 'HSN',
  'gst-liability': 'GST_REPORTS',
  gstr1: 'GSTR1',
  gstr3b: 'GSTR3B',
};

// The module whose VIEW an entry needs: its tab's, or its report's.
export function permissionModuleOfEntry(entry: ScreenEntry): string | undefined {
  const report = entry.tab === 'reports' ? entry.params?.reportTab : undefined;
  if (report !== undefined && Object.hasOwn(reportPermissionModules, report)) return reportPermissionModules[report];
  return permissionModuleOf(entry.tab);
}

// The sidebar's quick-access row.
export const quickAccess: readonly { id: string; label: string }[] = [
  { id: 'sales-invoice', label: 'New Sale' },
  { id: 'purchase-invoice', label: 'New Purchase' },
  { id: 'payment', label: 'Payment' },
  { id: 'receipt', label: 'Receipt' },
];
