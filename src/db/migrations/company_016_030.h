// Company migrations 16 to 30: barcodes, marketplace imports and order
// sync, the GST gateway, quotations, orders, delivery and receipt notes,
// print settings, price lists, bills of material, bank statements.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

// ALTER TABLE cannot add a UNIQUE column: the barcode's uniqueness is a
// partial index, so any number of items may have none. Barcodes compare
// exactly.
inline constexpr std::string_view kC016ItemBarcode = R"sql(
ALTER TABLE items ADD COLUMN barcode TEXT;
CREATE UNIQUE INDEX IF NOT EXISTS idx_items_barcode_unique ON items(company_id, barcode) WHERE barcode IS NOT NULL;
)sql";

// A mapping ties one SKU of one source to one item, while an item may have many SKUs, and the same
// SKU text may lead to different items under two sources. The status is not in the key, so a
// mapping that is no longer 'ACTIVE' still occupies its SKU. The content hash refuses the same
// content twice for one source, even under a new file_label. Records need their session row first;
// they start 'UNMAPPED', with mapped_item_id and posted_voucher_id NULL until something sets them.
inline constexpr std::string_view kC017EcommerceConnectorFoundation = R"sql(
CREATE TABLE IF NOT EXISTS item_external_mappings (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  item_id TEXT NOT NULL REFERENCES items(id),
  source TEXT NOT NULL,
  external_sku TEXT NOT NULL,
  external_product_id TEXT,
  external_title TEXT,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  created_at TEXT NOT NULL,
  UNIQUE(company_id, source, external_sku)
);
CREATE TABLE IF NOT EXISTS ecommerce_import_sessions (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  source TEXT NOT NULL,
  file_label TEXT NOT NULL,
  content_hash TEXT NOT NULL,
  record_count INTEGER NOT NULL DEFAULT 0,
  imported_at TEXT NOT NULL,
  UNIQUE(company_id, source, content_hash)
);
CREATE TABLE IF NOT EXISTS ecommerce_normalized_records (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  import_session_id TEXT NOT NULL REFERENCES ecommerce_import_sessions(id),
  source TEXT NOT NULL,
  record_type TEXT NOT NULL,
  order_reference TEXT NOT NULL,
  order_date TEXT NOT NULL,
  external_sku TEXT NOT NULL,
  quantity_scaled INTEGER NOT NULL,
  taxable_value_paise INTEGER NOT NULL,
  cgst_paise INTEGER NOT NULL DEFAULT 0,
  sgst_paise INTEGER NOT NULL DEFAULT 0,
  igst_paise INTEGER NOT NULL DEFAULT 0,
  invoice_reference TEXT,
  status TEXT NOT NULL DEFAULT 'UNMAPPED',
  mapped_item_id TEXT REFERENCES items(id),
  posted_voucher_id TEXT REFERENCES vouchers(id),
  created_at TEXT NOT NULL
);
)sql";

// The access_token column stays in the schema for file compatibility, but
// this system never writes a token into it: company files travel whole into
// backups and transfer files, so the gateway's token lives only in memory
// for the run, or in an installation-local file with 0600 permissions
// outside the folders that backups copy. The column is always NULL.
inline constexpr std::string_view kC018GstIntegrationGatewayFoundation = R"sql(
CREATE TABLE IF NOT EXISTS gst_integration_config (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  purpose TEXT NOT NULL,
  environment TEXT NOT NULL DEFAULT 'MOCK',
  provider TEXT,
  gateway_base_url TEXT,
  client_id TEXT,
  credential_source TEXT NOT NULL DEFAULT 'GATEWAY',
  access_token TEXT,
  access_token_expires_at TEXT,
  updated_at TEXT NOT NULL,
  UNIQUE(company_id, purpose)
);
CREATE TABLE IF NOT EXISTS gst_gstin_authorization (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  purpose TEXT NOT NULL,
  gstin TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'NOT_CONFIGURED',
  message TEXT,
  updated_at TEXT NOT NULL,
  UNIQUE(company_id, purpose, gstin)
);
ALTER TABLE e_invoice_records ADD COLUMN environment TEXT NOT NULL DEFAULT 'MOCK';
ALTER TABLE e_invoice_records ADD COLUMN request_fingerprint TEXT;
ALTER TABLE e_invoice_records ADD COLUMN signed_qr_code TEXT;
ALTER TABLE e_invoice_records ADD COLUMN cancel_reason TEXT;
ALTER TABLE e_invoice_records ADD COLUMN cancelled_at TEXT;
ALTER TABLE eway_bill_records ADD COLUMN environment TEXT NOT NULL DEFAULT 'MOCK';
ALTER TABLE eway_bill_records ADD COLUMN source_irn TEXT;
ALTER TABLE eway_bill_records ADD COLUMN cancel_reason TEXT;
ALTER TABLE eway_bill_records ADD COLUMN cancelled_at TEXT;
)sql";

// The UNIQUE key from version 12 stays as it was, without the new columns. An INSERT OR IGNORE
// that repeats an invoice is dropped whole, so reviewed, review_note, linked_voucher_id and
// ignored_reason survive a repeated import, but a row stored before this version also keeps its
// default cess_paise of 0. linked_voucher_id stands beside matched_voucher_id and does not replace
// it; either can be set without the other, and each blocks deletion of the voucher it names.
inline constexpr std::string_view kC019Gst2bReconciliationUpgrade = R"sql(
ALTER TABLE itc_reconciliation_records ADD COLUMN cess_paise INTEGER NOT NULL DEFAULT 0;
ALTER TABLE itc_reconciliation_records ADD COLUMN reviewed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE itc_reconciliation_records ADD COLUMN review_note TEXT;
ALTER TABLE itc_reconciliation_records ADD COLUMN linked_voucher_id TEXT REFERENCES vouchers(id);
ALTER TABLE itc_reconciliation_records ADD COLUMN ignored_reason TEXT;
)sql";

// The partial unique index makes an order sync idempotent (the same order
// and SKU fetched twice never makes a second row) while leaving
// file-imported rows, whose external_order_id is NULL, alone.
inline constexpr std::string_view kC020MarketplaceConnectorFoundation = R"sql(
CREATE TABLE IF NOT EXISTS marketplace_connector_config (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  provider TEXT NOT NULL,
  connector_base_url TEXT,
  updated_at TEXT NOT NULL,
  UNIQUE(company_id, provider)
);
CREATE TABLE IF NOT EXISTS marketplace_accounts (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  provider TEXT NOT NULL,
  seller_identifier TEXT,
  marketplace TEXT,
  connection_status TEXT NOT NULL DEFAULT 'DISCONNECTED',
  oauth_state TEXT,
  last_sync_at TEXT,
  last_success_at TEXT,
  sync_error_summary TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS marketplace_sync_jobs (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  marketplace_account_id TEXT NOT NULL REFERENCES marketplace_accounts(id),
  status TEXT NOT NULL DEFAULT 'RUNNING',
  cursor_before TEXT,
  cursor_after TEXT,
  records_fetched INTEGER NOT NULL DEFAULT 0,
  error TEXT,
  started_at TEXT NOT NULL,
  finished_at TEXT
);
ALTER TABLE ecommerce_normalized_records ADD COLUMN external_order_id TEXT;
ALTER TABLE ecommerce_normalized_records ADD COLUMN asin TEXT;
ALTER TABLE ecommerce_normalized_records ADD COLUMN fulfilment_channel TEXT;
ALTER TABLE ecommerce_normalized_records ADD COLUMN raw_status TEXT;
ALTER TABLE ecommerce_normalized_records ADD COLUMN marketplace_account_id TEXT REFERENCES marketplace_accounts(id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_ecommerce_records_external_order_dedup
  ON ecommerce_normalized_records(company_id, source, external_order_id, external_sku)
  WHERE external_order_id IS NOT NULL;
)sql";

// Added as a version of its own because a file that has recorded version 20 never runs that script
// again. It sits beside raw_status and is not filled from it here: rows stored earlier read NULL
// until something writes them. No CHECK limits the values, so readers have to handle one they do
// not know.
inline constexpr std::string_view kC021EcommerceNormalizedOrderStatus = R"sql(
ALTER TABLE ecommerce_normalized_records ADD COLUMN normalized_order_status TEXT;
)sql";

// Document numbers are unique in the company, not per financial year. No
// line table cascades: lines go before their header.
inline constexpr std::string_view kC022QuotationsAndSalesOrders = R"sql(
CREATE TABLE IF NOT EXISTS quotations (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  financial_year_id TEXT NOT NULL,
  quotation_number TEXT NOT NULL,
  quotation_date TEXT NOT NULL,
  customer_ledger_id TEXT NOT NULL REFERENCES ledgers(id),
  valid_until TEXT,
  place_of_supply TEXT,
  document_mode TEXT NOT NULL DEFAULT 'QUOTATION',
  status TEXT NOT NULL DEFAULT 'DRAFT',
  terms TEXT,
  narration TEXT,
  taxable_paise INTEGER NOT NULL DEFAULT 0,
  cgst_paise INTEGER NOT NULL DEFAULT 0,
  sgst_paise INTEGER NOT NULL DEFAULT 0,
  igst_paise INTEGER NOT NULL DEFAULT 0,
  grand_total_paise INTEGER NOT NULL DEFAULT 0,
  converted_sales_order_id TEXT,
  converted_voucher_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE(company_id, quotation_number)
);
CREATE TABLE IF NOT EXISTS quotation_lines (
  id TEXT PRIMARY KEY,
  quotation_id TEXT NOT NULL REFERENCES quotations(id),
  item_id TEXT NOT NULL REFERENCES items(id),
  quantity_scaled INTEGER NOT NULL,
  rate_paise INTEGER NOT NULL,
  discount_paise INTEGER NOT NULL DEFAULT 0,
  taxable_paise INTEGER NOT NULL,
  gst_rate_basis_points INTEGER,
  cgst_paise INTEGER NOT NULL DEFAULT 0,
  sgst_paise INTEGER NOT NULL DEFAULT 0,
  igst_paise INTEGER NOT NULL DEFAULT 0,
  line_order INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sales_orders (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  financial_year_id TEXT NOT NULL,
  order_number TEXT NOT NULL,
  order_date TEXT NOT NULL,
  customer_ledger_id TEXT NOT NULL REFERENCES ledgers(id),
  expected_delivery_date TEXT,
  place_of_supply TEXT,
  status TEXT NOT NULL DEFAULT 'DRAFT',
  terms TEXT,
  narration TEXT,
  source_quotation_id TEXT REFERENCES quotations(id),
  taxable_paise INTEGER NOT NULL DEFAULT 0,
  cgst_paise INTEGER NOT NULL DEFAULT 0,
  sgst_paise INTEGER NOT NULL DEFAULT 0,
  igst_paise INTEGER NOT NULL DEFAULT 0,
  grand_total_paise INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE(company_id, order_number)
);
CREATE TABLE IF NOT EXISTS sales_order_lines (
  id TEXT PRIMARY KEY,
  sales_order_id TEXT NOT NULL REFERENCES sales_orders(id),
  item_id TEXT NOT NULL REFERENCES items(id),
  quantity_scaled INTEGER NOT NULL,
  invoiced_quantity_scaled INTEGER NOT NULL DEFAULT 0,
  rate_paise INTEGER NOT NULL,
  discount_paise INTEGER NOT NULL DEFAULT 0,
  taxable_paise INTEGER NOT NULL,
  gst_rate_basis_points INTEGER,
  cgst_paise INTEGER NOT NULL DEFAULT 0,
  sgst_paise INTEGER NOT NULL DEFAULT 0,
  igst_paise INTEGER NOT NULL DEFAULT 0,
  line_order INTEGER NOT NULL
);
)sql";

// received_quantity_scaled starts at 0 and uses the same scale as quantity_scaled, so what is
// still to come is a plain difference: 10000 ordered less 4000 received leaves 6000. Nothing in
// this script updates it or caps it at the ordered quantity; that falls to the code that writes
// receipts. The lines reference their header without a cascade, so they are deleted first. Order
// numbers are unique within this table only, so a sales order may bear the same number.
inline constexpr std::string_view kC023PurchaseOrders = R"sql(
CREATE TABLE IF NOT EXISTS purchase_orders (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  financial_year_id TEXT NOT NULL,
  order_number TEXT NOT NULL,
  order_date TEXT NOT NULL,
  supplier_ledger_id TEXT NOT NULL REFERENCES ledgers(id),
  expected_delivery_date TEXT,
  place_of_supply TEXT,
  status TEXT NOT NULL DEFAULT 'DRAFT',
  terms TEXT,
  narration TEXT,
  taxable_paise INTEGER NOT NULL DEFAULT 0,
  cgst_paise INTEGER NOT NULL DEFAULT 0,
  sgst_paise INTEGER NOT NULL DEFAULT 0,
  igst_paise INTEGER NOT NULL DEFAULT 0,
  grand_total_paise INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE(company_id, order_number)
);
CREATE TABLE IF NOT EXISTS purchase_order_lines (
  id TEXT PRIMARY KEY,
  purchase_order_id TEXT NOT NULL REFERENCES purchase_orders(id),
  item_id TEXT NOT NULL REFERENCES items(id),
  quantity_scaled INTEGER NOT NULL,
  received_quantity_scaled INTEGER NOT NULL DEFAULT 0,
  rate_paise INTEGER NOT NULL,
  taxable_paise INTEGER NOT NULL,
  gst_rate_basis_points INTEGER,
  cgst_paise INTEGER NOT NULL DEFAULT 0,
  sgst_paise INTEGER NOT NULL DEFAULT 0,
  igst_paise INTEGER NOT NULL DEFAULT 0,
  line_order INTEGER NOT NULL
);
)sql";

// A note cannot exist without its voucher: voucher_id is NOT NULL, so the voucher is inserted
// first. Nothing cascades from it, so removal runs the other way: note lines, then the note, then
// the voucher. converted_voucher_id has no REFERENCES clause, so the database neither checks it
// nor blocks deletion of the voucher it names, and a reader must allow for an id that finds no
// row. Unlike order and quotation numbers, note numbers have no UNIQUE constraint here, so a
// duplicate is accepted.
inline constexpr std::string_view kC024DeliveryAndReceiptNotes = R"sql(
CREATE TABLE IF NOT EXISTS delivery_notes (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  financial_year_id TEXT NOT NULL,
  voucher_id TEXT NOT NULL REFERENCES vouchers(id),
  delivery_note_number TEXT NOT NULL,
  delivery_date TEXT NOT NULL,
  customer_ledger_id TEXT NOT NULL REFERENCES ledgers(id),
  place_of_supply TEXT,
  narration TEXT,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  converted_voucher_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS delivery_note_lines (
  id TEXT PRIMARY KEY,
  delivery_note_id TEXT NOT NULL REFERENCES delivery_notes(id),
  item_id TEXT NOT NULL REFERENCES items(id),
  quantity_scaled INTEGER NOT NULL,
  rate_paise INTEGER NOT NULL,
  line_order INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS receipt_notes (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  financial_year_id TEXT NOT NULL,
  voucher_id TEXT NOT NULL REFERENCES vouchers(id),
  receipt_note_number TEXT NOT NULL,
  receipt_date TEXT NOT NULL,
  supplier_ledger_id TEXT NOT NULL REFERENCES ledgers(id),
  place_of_supply TEXT,
  narration TEXT,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  converted_voucher_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS receipt_note_lines (
  id TEXT PRIMARY KEY,
  receipt_note_id TEXT NOT NULL REFERENCES receipt_notes(id),
  item_id TEXT NOT NULL REFERENCES items(id),
  quantity_scaled INTEGER NOT NULL,
  rate_paise INTEGER NOT NULL,
  line_order INTEGER NOT NULL
);
)sql";

// The company id is itself the primary key, which limits the table to one row per company: a save
// has to update or upsert, since a second plain insert fails. INSERT OR REPLACE deletes the old
// row first, so a column it leaves out falls back to its default or NULL instead of keeping its
// value. The bank columns are separate from those version 8 added to ledgers; no constraint links
// the two.
inline constexpr std::string_view kC025PrintTemplateSettings = R"sql(
CREATE TABLE IF NOT EXISTS print_template_settings (
  company_id TEXT PRIMARY KEY,
  bank_name TEXT,
  bank_account_number TEXT,
  bank_ifsc TEXT,
  bank_branch TEXT,
  show_bank_details INTEGER NOT NULL DEFAULT 0,
  terms_and_conditions TEXT,
  footer_note TEXT,
  updated_at TEXT NOT NULL
);
)sql";

// Neither the item nor the date range is unique within a list, so one item may have several rates
// whose periods overlap, and a lookup needs its own rule for which row wins. The dates are TEXT
// and compare as text, which gives calendar order only for year-first, zero-padded values:
// '2024-04-01' sorts before '2024-10-01'. effective_to may be NULL, and a comparison with NULL is
// never true, so a range filter must test for it separately. A list cannot be deleted while a
// ledger or a price row names it.
inline constexpr std::string_view kC026PriceListsAndDiscounts = R"sql(
CREATE TABLE IF NOT EXISTS price_lists (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  name TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE(company_id, name COLLATE NOCASE)
);
CREATE TABLE IF NOT EXISTS price_list_items (
  id TEXT PRIMARY KEY,
  price_list_id TEXT NOT NULL REFERENCES price_lists(id),
  item_id TEXT NOT NULL REFERENCES items(id),
  rate_paise INTEGER NOT NULL,
  effective_from TEXT NOT NULL,
  effective_to TEXT,
  created_at TEXT NOT NULL
);
ALTER TABLE ledgers ADD COLUMN default_price_list_id TEXT REFERENCES price_lists(id);
)sql";

// Earlier lines read 0, which keeps sums and differences over old and new lines working; a NULL
// would turn the whole expression NULL. The script does not touch the amount_paise already stored.
inline constexpr std::string_view kC027VoucherInventoryLineDiscount = R"sql(
ALTER TABLE voucher_inventory_lines ADD COLUMN discount_paise INTEGER NOT NULL DEFAULT 0;
)sql";

// A finished item has one header per company whatever its status, so replacing a bill of materials
// means reusing that row or deleting its components and then the header. The same component may be
// listed on several lines, so code that needs its total has to add them up. The schema does not
// rule out a finished item among its own components, directly or through another bill; code that
// expands several levels must not assume the chain ends.
inline constexpr std::string_view kC028BillOfMaterials = R"sql(
CREATE TABLE IF NOT EXISTS bom_headers (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  finished_item_id TEXT NOT NULL REFERENCES items(id),
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE(company_id, finished_item_id)
);
CREATE TABLE IF NOT EXISTS bom_components (
  id TEXT PRIMARY KEY,
  bom_header_id TEXT NOT NULL REFERENCES bom_headers(id),
  component_item_id TEXT NOT NULL REFERENCES items(id),
  quantity_per_unit_scaled INTEGER NOT NULL,
  line_order INTEGER NOT NULL
);
)sql";

// The UNIQUE key refuses a line whose fingerprint the same bank ledger already holds, so
// statements that overlap do not store a transaction twice, while another ledger may hold the same
// fingerprint. Two real transactions that are alike need different fingerprints, or the second is
// refused. The suggested and matched entry ids have no foreign key: deleting a voucher cascades to
// its entries and can leave these ids pointing at nothing, with the status unchanged.
// import_batch_id is likewise required but unchecked.
inline constexpr std::string_view kC029BankStatementImport = R"sql(
CREATE TABLE IF NOT EXISTS bank_statement_lines (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  bank_ledger_id TEXT NOT NULL REFERENCES ledgers(id),
  txn_date TEXT NOT NULL,
  description TEXT NOT NULL,
  reference TEXT,
  debit_paise INTEGER NOT NULL DEFAULT 0,
  credit_paise INTEGER NOT NULL DEFAULT 0,
  fingerprint TEXT NOT NULL,
  import_batch_id TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'UNMATCHED',
  suggested_voucher_entry_id TEXT,
  matched_voucher_entry_id TEXT,
  created_at TEXT NOT NULL,
  UNIQUE(company_id, bank_ledger_id, fingerprint)
);
)sql";

// The column cannot simply be added to the shared kAuditLogDdl. A file past version 10 would never
// run that text again, and a new file would get the column at version 10 and then fail here on a
// duplicate column name. Entries logged before this version keep a NULL performed_by, so a reader
// must accept an entry that names nobody.
inline constexpr std::string_view kC030AuditLogPerformedBy = R"sql(
ALTER TABLE audit_log ADD COLUMN performed_by TEXT;
)sql";

}  // namespace korva::db::migrations
