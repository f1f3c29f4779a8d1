#include "db/company_db.h"
#include "db/company_file_reading.h"

#include "db/migrate.h"
#include "db/migration.h"
#include "db/seeds.h"

namespace korva {

namespace {

// Indexes kept beside the migrations. Migration versions and names travel in
// backups and transfer files (a file at version 50 is up to date) and a
// released migration never changes; an index adds no data and no column, so
// it is made here when a file lacks it, and the file stays at version 50.
struct KeptIndex {
  std::string_view name;
  std::string_view sql;
};
constexpr KeptIndex kKeptIndexes[] = {
    // The ageing of open bills: bills only, in bill-date order.
    {"idx_bill_allocations_new_ref_bill_date",
     "CREATE INDEX IF NOT EXISTS idx_bill_allocations_new_ref_bill_date ON bill_allocations(bill_date)"
     " WHERE reference_type = 'NEW_REF'"},
    // Stock costing: one item's movements in replay order, without a sort.
    {"idx_inventory_movements_item_date",
     "CREATE INDEX IF NOT EXISTS idx_inventory_movements_item_date"
     " ON inventory_movements(item_id, movement_date, created_at)"},
    // Stock costing: the line of a movement's voucher and item, first by line order.
    {"idx_voucher_inventory_lines_voucher_item",
     "CREATE INDEX IF NOT EXISTS idx_voucher_inventory_lines_voucher_item"
     " ON voucher_inventory_lines(voucher_id, item_id, line_order)"},
    // The financial reports over a million vouchers. Posted vouchers by date,
    // in day-book order, carrying the id the entries are joined by.
    {"idx_vouchers_status_date",
     "CREATE INDEX IF NOT EXISTS idx_vouchers_status_date ON vouchers(status, voucher_date, voucher_number, id)"},
    // A voucher's entries in line order with what the sums and the day book's
    // party and total read, so no entry row is visited.
    {"idx_voucher_entries_voucher_lines",
     "CREATE INDEX IF NOT EXISTS idx_voucher_entries_voucher_lines"
     " ON voucher_entries(voucher_id, line_order, ledger_id, debit_paise, credit_paise)"},
    // A ledger's entries with their amounts, for the ledger report.
    {"idx_voucher_entries_ledger_lines",
     "CREATE INDEX IF NOT EXISTS idx_voucher_entries_ledger_lines"
     " ON voucher_entries(ledger_id, voucher_id, line_order, debit_paise, credit_paise)"},
    // A quotation's and an order's lines in their order, and the two lists,
    // newest date and highest number first, read without sorting.
    {"idx_quotation_lines_quotation_id",
     "CREATE INDEX IF NOT EXISTS idx_quotation_lines_quotation_id ON quotation_lines(quotation_id, line_order)"},
    {"idx_sales_order_lines_sales_order_id",
     "CREATE INDEX IF NOT EXISTS idx_sales_order_lines_sales_order_id"
     " ON sales_order_lines(sales_order_id, line_order)"},
    {"idx_quotations_date_number",
     "CREATE INDEX IF NOT EXISTS idx_quotations_date_number ON quotations(quotation_date, quotation_number)"},
    {"idx_sales_orders_date_number",
     "CREATE INDEX IF NOT EXISTS idx_sales_orders_date_number ON sales_orders(order_date, order_number)"},
    // A purchase order's lines in their order, and the list, newest date and
    // highest number first, read without sorting.
    {"idx_purchase_order_lines_purchase_order_id",
     "CREATE INDEX IF NOT EXISTS idx_purchase_order_lines_purchase_order_id"
     " ON purchase_order_lines(purchase_order_id, line_order)"},
    {"idx_purchase_orders_date_number",
     "CREATE INDEX IF NOT EXISTS idx_purchase_orders_date_number ON purchase_orders(order_date, order_number)"},
    // The expiry report: the batches' movements already grouped by batch and
    // type. Most movements carry no batch, so they are left out of it.
    {"idx_inventory_movements_batch_type",
     "CREATE INDEX IF NOT EXISTS idx_inventory_movements_batch_type"
     " ON inventory_movements(batch_id, movement_type) WHERE batch_id IS NOT NULL"},
    // A bill's reminders, counted by the run of due notifications for every
    // open bill and cancelled when a receipt settles it.
    {"idx_notification_jobs_reference",
     "CREATE INDEX IF NOT EXISTS idx_notification_jobs_reference"
     " ON notification_jobs(company_id, reference_id, event_type)"},
    // The notification history, newest first.
    {"idx_notification_jobs_created",
     "CREATE INDEX IF NOT EXISTS idx_notification_jobs_created ON notification_jobs(company_id, created_at)"},
    // The engine's guard on every edit and cancel of a voucher counts the
    // notes converted into it; only converted notes name one.
    {"idx_delivery_notes_converted_voucher_id",
     "CREATE INDEX IF NOT EXISTS idx_delivery_notes_converted_voucher_id ON delivery_notes(converted_voucher_id)"
     " WHERE converted_voucher_id IS NOT NULL"},
    {"idx_receipt_notes_converted_voucher_id",
     "CREATE INDEX IF NOT EXISTS idx_receipt_notes_converted_voucher_id ON receipt_notes(converted_voucher_id)"
     " WHERE converted_voucher_id IS NOT NULL"},
    // A note's lines in their order, and the two lists, newest date and
    // highest number first, read without sorting.
    {"idx_delivery_note_lines_delivery_note_id",
     "CREATE INDEX IF NOT EXISTS idx_delivery_note_lines_delivery_note_id"
     " ON delivery_note_lines(delivery_note_id, line_order)"},
    {"idx_receipt_note_lines_receipt_note_id",
     "CREATE INDEX IF NOT EXISTS idx_receipt_note_lines_receipt_note_id"
     " ON receipt_note_lines(receipt_note_id, line_order)"},
    {"idx_delivery_notes_date_number",
     "CREATE INDEX IF NOT EXISTS idx_delivery_notes_date_number ON delivery_notes(delivery_date, delivery_note_number)"},
    {"idx_receipt_notes_date_number",
     "CREATE INDEX IF NOT EXISTS idx_receipt_notes_date_number ON receipt_notes(receipt_date, receipt_note_number)"},
    // The note a delivery- or receipt-note voucher was made from, for its
    // printed lines.
    {"idx_delivery_notes_voucher_id",
     "CREATE INDEX IF NOT EXISTS idx_delivery_notes_voucher_id ON delivery_notes(voucher_id)"},
    {"idx_receipt_notes_voucher_id",
     "CREATE INDEX IF NOT EXISTS idx_receipt_notes_voucher_id ON receipt_notes(voucher_id)"},
    // A period's ITC records in listing order, read without sorting.
    {"idx_itc_records_period_order",
     "CREATE INDEX IF NOT EXISTS idx_itc_records_period_order"
     " ON itc_reconciliation_records(source_period, invoice_date, invoice_number, supplier_gstin, id)"},
    // A bank ledger's statement lines in listing order, newest first, read
    // without sorting (the unique key leads with the company).
    {"idx_bank_statement_lines_ledger_order",
     "CREATE INDEX IF NOT EXISTS idx_bank_statement_lines_ledger_order"
     " ON bank_statement_lines(bank_ledger_id, txn_date DESC, created_at DESC, id)"},
    // A deduction's allocations from every challan: the balance of each
    // allocation and the statement's coverage sum per deduction.
    {"idx_tax_challan_allocation_deduction_id",
     "CREATE INDEX IF NOT EXISTS idx_tax_challan_allocation_deduction_id ON tax_challan_allocation(deduction_id)"},
    // The engine's guard on every edit and cancel of a voucher, and the
    // e-Invoice and e-Way Bill look-ups of a voucher's generated records.
    // Plain indexes: a unique one could fail on an old file's duplicates.
    {"idx_e_invoice_records_source_voucher_id",
     "CREATE INDEX IF NOT EXISTS idx_e_invoice_records_source_voucher_id ON e_invoice_records(source_voucher_id)"},
    {"idx_eway_bill_records_source_voucher_id",
     "CREATE INDEX IF NOT EXISTS idx_eway_bill_records_source_voucher_id ON eway_bill_records(source_voucher_id)"},
    // The e-Invoice and e-Way Bill lists, newest first, a page at a time
    // from the cursor on without sorting the whole table.
    {"idx_e_invoice_records_written",
     "CREATE INDEX IF NOT EXISTS idx_e_invoice_records_written ON e_invoice_records(created_at DESC, id DESC)"},
    {"idx_eway_bill_records_written",
     "CREATE INDEX IF NOT EXISTS idx_eway_bill_records_written ON eway_bill_records(generated_at DESC, id DESC)"},
    // The compliance and notification jobs, likewise newest first.
    {"idx_compliance_jobs_written",
     "CREATE INDEX IF NOT EXISTS idx_compliance_jobs_written ON compliance_jobs(created_at DESC, id DESC)"},
    {"idx_notification_jobs_written",
     "CREATE INDEX IF NOT EXISTS idx_notification_jobs_written ON notification_jobs(created_at DESC, id DESC)"},
    // A tax working's source fingerprint: the count and latest change of a
    // window's posted vouchers, read from the index alone. Partial, so the
    // reports' status = ?1 range scans keep their own covering index.
    {"idx_vouchers_posted_date_updated",
     "CREATE INDEX IF NOT EXISTS idx_vouchers_posted_date_updated ON vouchers(voucher_date, updated_at, status)"
     " WHERE status = 'POSTED'"},
    // A marketplace import session's records, for the preview and the
    // resolution of mappings, without a walk over every session's rows.
    {"idx_ecommerce_records_session",
     "CREATE INDEX IF NOT EXISTS idx_ecommerce_records_session ON ecommerce_normalized_records(import_session_id)"},
    // The records of one MTR voucher group, across sessions, for its posting.
    {"idx_ecommerce_records_group",
     "CREATE INDEX IF NOT EXISTS idx_ecommerce_records_group"
     " ON ecommerce_normalized_records(company_id, source, group_key)"},
};

// Looked up first, so a complete file is only read.
Status ensure_kept_indexes(const db::Connection& conn) {
  for (const KeptIndex& index : kKeptIndexes)
    if (!TRY(conn.exists("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1", {index.name})))
      TRY(conn.execute(index.sql));
  return {};
}

// A company connection is kept for the life of the process and the reports
// walk indexes over millions of rows: SQLite's default 2 MB page cache made
// the ageing of 200k bills several times slower than a warm 64 MB one. The
// cache fills only as pages are read, so a small company costs no more.
constexpr std::string_view kCompanyCacheSize = "PRAGMA cache_size = -65536";

// The reports read a large file at random: copying each page through read()
// cost a third of their time. Mapped, SQLite reads the kernel's pages where
// they lie; the page cache above still holds what it has read. SQLite caps
// the size at what it was built to allow (2 GB by default).
constexpr std::string_view kCompanyMmapSize = "PRAGMA mmap_size = 17179869184";

// A commit that fills the write-ahead log past this many pages copies the log
// into the file before it returns. At SQLite's 1,000 a posting of 170 pages
// paid for that every sixth time, and each time wrote again the pages every
// posting touches (the kept totals, the sequences, the ends of the indexes);
// at 10,000 (a log of 40 MB) it is one posting in sixty, and those pages are
// written once for all of them.
constexpr std::string_view kCompanyCheckpointPages = "PRAGMA wal_autocheckpoint = 10000";

// The kept connection's way of reading: its page cache and the map.
Status read_as_kept_connection(const db::Connection& conn) {
  TRY_OK(conn.exec_script(kCompanyCacheSize));
  // A query's answer, not an error, when the platform cannot map.
  (void)conn.query_i64(kCompanyMmapSize);
  return {};
}

// Brings an open company file up to date and writes its missing default rows.
Status prepare_company_file(const db::Connection& conn, std::string_view company_id) {
  TRY_OK(read_as_kept_connection(conn));
  TRY(conn.query_i64(kCompanyCheckpointPages));
  TRY_OK(db::run_migrations(conn, db::company_migrations()));
  TRY_OK(ensure_kept_indexes(conn));
  if (!TRY(db::company_seeds_pending(conn, company_id))) return {};
  auto txn = TRY(db::Transaction::begin(conn));
  TRY_OK(db::run_company_seeds(conn, company_id));
  return txn.commit();
}

}  // namespace

Result<db::Connection> open_company_db_file(const std::filesystem::path& path, std::string_view company_id) {
  auto conn = TRY(db::Connection::open_configured(path, db::kOpenReadWrite));
  // SQLite reads an empty file as an empty database; migrating it would turn
  // lost books into a new, empty company without a word.
  const bool initialised =
      TRY(conn.exists("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schema_migrations'"));
  if (!initialised) return db_error("company file " + path.string() + " holds no company database");
  TRY_OK(prepare_company_file(conn, company_id));
  return conn;
}

Result<db::Connection> open_company_file_to_read_whole(const std::filesystem::path& path, bool live) {
  auto conn = TRY(db::Connection::open_configured(path, live ? db::kOpenReadWrite : db::kOpenReadOnly));
  TRY_OK(read_as_kept_connection(conn));
  return conn;
}

Result<db::Connection> create_company_db_file(const AppPaths& paths, std::string_view company_id) {
  const auto path = TRY(company_db_path(paths, company_id));
  auto conn = TRY(db::Connection::open_configured(path, db::kOpenReadWriteCreate));
  TRY_OK(prepare_company_file(conn, company_id));
  return conn;
}

}  // namespace korva
