// The settings hub's categories, in display order, and the searchable
// catalogue of settings that leads to them.

export type SettingsCategoryId =
  | 'business-profile'
  | 'numbering'
  | 'gst-tax'
  | 'parties'
  | 'items-inventory'
  | 'print-pdf'
  | 'banking'
  | 'users-permissions'
  | 'data-backup'
  | 'integrations'
  | 'application';

export const settingsCategories: readonly { id: SettingsCategoryId; title: string }[] = [
  { id: 'business-profile', title: 'Business Profile' },
  { id: 'numbering', title: 'Transactions & Numbering' },
  { id: 'gst-tax', title: 'GST & Tax' },
  { id: 'parties', title: 'Parties' },
  { id: 'items-inventory', title: 'Items & Inventory' },
  { id: 'print-pdf', title: 'Print & PDF' },
  { id: 'banking', title: 'Banking' },
  { id: 'users-permissions', title: 'Users & Permissions' },
  { id: 'data-backup', title: 'Data & Backup' },
  { id: 'integrations', title: 'E-Commerce & Integrations' },
  { id: 'application', title: 'Application' },
];

export function isSettingsCategory(id: string | undefined): id is SettingsCategoryId {
  return settingsCategories.some((category) => category.id === id);
}

export function categoryTitle(id: SettingsCategoryId): string {
  return settingsCategories.find((category) => category.id === id)?.title ?? id;
}

export interface SettingsCatalogueEntry {
  id: string;
  category: SettingsCategoryId;
  title: string;
  description: string;
  keywords: readonly string[];
}

function entry(id: string, category: SettingsCategoryId, title: string, description: string, keywords: string): SettingsCatalogueEntry {
  return { id, category, title, description, keywords: keywords.split(', ') };
}

const DEFERRED = 'Deferred — engine support required.';

export const settingsCatalogue: readonly SettingsCatalogueEntry[] = [
  entry('business-name', 'business-profile', 'Business Name & GSTIN', 'Name, legal name, GSTIN, PAN, state.', 'gstin, pan, business name'),
  entry('logo-signature', 'business-profile', 'Logo & Signature', 'Upload a logo and authorized signature for printed documents.', 'logo, signature, image'),
  entry('books-beginning', 'business-profile', 'Books Beginning Date', "When this company's books started.", 'books beginning date, financial year'),
  entry('sales-numbering', 'numbering', 'Sales Invoice Numbering', 'Automatic or Manual invoice numbers.', 'invoice number, sales, automatic, manual'),
  entry('purchase-numbering', 'numbering', 'Purchase Voucher Numbering', 'Automatic or Manual purchase voucher numbers.', 'invoice number, purchase, automatic, manual'),
  entry(
    'other-numbering',
    'numbering',
    'Other Document Numbering',
    'Credit/Debit Note, Quotation, Orders, Delivery/Receipt Note numbering status.',
    'credit note, debit note, quotation, order, delivery note',
  ),
  entry('round-off', 'numbering', 'Invoice Round-Off', DEFERRED, 'round off, rounding'),
  entry('gst-registration', 'gst-tax', 'GST Registration', 'Company GSTIN and state.', 'gst, gstin, registration'),
  entry('einvoice-status', 'gst-tax', 'e-Invoice', 'e-Invoice integration status and configuration.', 'e-invoice, irn, irp'),
  entry('ewaybill-status', 'gst-tax', 'e-Way Bill', 'e-Way Bill integration status and configuration.', 'e-way bill, eway'),
  entry('tds-tcs', 'gst-tax', 'TDS / TCS', 'Enable and configure TDS/TCS sections.', 'tds, tcs, tax deduction'),
  entry('gst-reports-link', 'gst-tax', 'GST Reports', 'Open GST registers, HSN summary, and liability.', 'gst reports, hsn, register'),
  entry('itc-2b-link', 'gst-tax', '2B Reconciliation', 'Open GSTR-2B / ITC reconciliation.', '2b, itc, reconciliation'),
  entry('tax-inclusive-pricing', 'gst-tax', 'Tax-Inclusive Pricing', DEFERRED, 'tax inclusive, inclusive of tax, pricing'),
  entry('party-price-list', 'parties', 'Party Price Lists', 'Manage price lists assigned to customers.', 'price list, pricing'),
  entry('party-shipping-default', 'parties', 'Shipping Same as Billing', 'Default for new parties.', 'shipping address, billing address'),
  entry('parties-link', 'parties', 'Open Parties', 'Open the Parties workspace.', 'customer, supplier, parties'),
  entry('valuation-method', 'items-inventory', 'Default Stock Valuation Method', 'FIFO or Weighted Average.', 'fifo, weighted average, valuation'),
  entry('negative-stock', 'items-inventory', 'Prevent Negative Stock', 'Block postings that would take stock below zero.', 'negative stock, stock, inventory'),
  entry('default-godown', 'items-inventory', 'Default Godown', 'The godown used when none is specified.', 'godown, warehouse'),
  entry('batch-expiry-link', 'items-inventory', 'Batch & Expiry', 'Open batch/expiry/reorder tools.', 'batch, expiry, reorder'),
  entry('bom-link', 'items-inventory', 'BOM / Manufacturing', 'Open bill of materials tools.', 'bom, manufacturing'),
  entry('barcode-link', 'items-inventory', 'Barcode / POS', 'Open barcode and POS tools.', 'barcode, pos'),
  entry('print-template', 'print-pdf', 'Default Template', 'Classic, Modern, or Compact.', 'template, classic, modern, compact'),
  entry('print-paper', 'print-pdf', 'Default Paper & Orientation', 'A4/Letter, portrait/landscape.', 'paper, a4, orientation, portrait, landscape'),
  entry('print-sections', 'print-pdf', 'Show Logo / Signature / Bank Details', 'Which optional sections print by default.', 'logo, signature, bank details, print'),
  entry('print-bank-terms', 'print-pdf', 'Bank Details, Terms & Footer', 'Open Print Template settings.', 'bank details, terms, footer, print template'),
  entry('bank-ledgers', 'banking', 'Bank Ledgers', 'View bank account ledgers.', 'bank, ledger'),
  entry('default-bank', 'banking', 'Default Invoice Bank', 'Bank shown on printed invoices.', 'default bank, invoice bank'),
  entry('bank-reconciliation-link', 'banking', 'Bank Reconciliation', 'Open bank reconciliation.', 'reconciliation, bank'),
  entry('bank-import-link', 'banking', 'Bank Statement Import', 'Import a bank statement CSV.', 'statement import, bank'),
  entry('users-link', 'users-permissions', 'Users', 'Manage local users.', 'users, login'),
  entry('roles-link', 'users-permissions', 'Roles & Permissions', 'Owner, Admin, Accountant, Operator, Viewer.', 'roles, permission'),
  entry('audit-link', 'users-permissions', 'Audit Trail', 'Open the audit log.', 'audit, log'),
  entry('backup-link', 'data-backup', 'Backup & Restore', 'Create or restore a backup.', 'backup, restore'),
  entry('company-transfer-link', 'data-backup', 'Company Export / Import', 'Move a company to another installation.', 'export, import, company transfer'),
  entry('bulk-import-link', 'data-backup', 'Bulk Import', 'Import masters/opening balances from CSV.', 'bulk import, csv'),
  entry('bulk-voucher-import-link', 'data-backup', 'Bulk Voucher Import', 'Import vouchers from CSV.', 'bulk voucher import, csv'),
  entry('fy-closing-link', 'data-backup', 'Financial Year Closing', 'Close or reopen a financial year.', 'financial year, close, reopen, lock date'),
  entry('tally-import-link', 'data-backup', 'Import from Tally', 'Import Tally XML masters/vouchers.', 'tally import, xml'),
  entry('tally-export-link', 'data-backup', 'Export to Tally', 'Generate a Tally XML export.', 'tally export, xml'),
  entry('amazon-status', 'integrations', 'Amazon', 'Amazon marketplace connection status.', 'amazon'),
  entry('flipkart-status', 'integrations', 'Flipkart', 'Flipkart marketplace connection status.', 'flipkart'),
  entry('theme', 'application', 'Theme', 'System, Light, or Dark.', 'theme, dark mode, light mode, appearance'),
  entry('density', 'application', 'UI Density', 'Comfortable or Compact.', 'density, compact, spacing'),
  entry('start-page', 'application', 'Start Page', 'Screen shown when the app opens.', 'start page, home'),
  entry(
    'software-updates',
    'application',
    'Software Updates',
    'Current version, update channel, and manual update check.',
    'update, updates, version, beta, stable, channel',
  ),
  entry('about-link', 'application', 'About', 'App version and information.', 'about, version'),
];

// The whole query is one substring of title, description and keywords
// joined with spaces: "gst reports" finds GST Reports, "reports gst" nothing.
export function searchSettings(query: string): SettingsCatalogueEntry[] {
  const q = query.trim().toLowerCase();
  if (q === '') return [...settingsCatalogue];
  return settingsCatalogue.filter((item) => [item.title, item.description, ...item.keywords].join(' ').toLowerCase().includes(q));
}
