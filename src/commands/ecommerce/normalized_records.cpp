/*
 * Stores an import session row and the order lines that belong to it. The writer is opened once
 * with the company, session, source and creation time, and runs one prepared INSERT for each
 * record, so callers supply just what differs per line. Nothing here begins or commits a
 * transaction, and the session's record_count is stored as passed, not counted from the rows
 * added.
 */
#include "commands/ecommerce/normalized_records.h"

#include <sqlite3.h>

#include <array>

#include "core/text.h"
#include "core/uuid.h"

namespace korva {

namespace {

constexpr std::string_view kInsertSession =
    "INSERT INTO ecommerce_import_sessions (id, company_id, source, file_label, content_hash, record_count,"
    " imported_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// OR IGNORE: only the order sync's dedupe index (or an id clash) can refuse
// a row here; file rows carry no external order and never meet it.
constexpr std::string_view kInsertRecord =
    "INSERT OR IGNORE INTO ecommerce_normalized_records (id, company_id, import_session_id, source, record_type,"
    " order_reference, order_date, external_sku, quantity_scaled, taxable_value_paise, cgst_paise, sgst_paise,"
    " igst_paise, invoice_reference, status, created_at, external_order_id, asin, fulfilment_channel, raw_status,"
    " normalized_order_status, marketplace_account_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12,"
    " ?13, ?14, 'UNMAPPED', ?15, ?16, ?17, ?18, ?19, ?20, ?21)";

}  // namespace

Status insert_import_session(const db::Connection& conn, std::string_view session_id, std::string_view company_id,
                             std::string_view source, std::string_view file_label, std::string_view content_hash,
                             int64_t record_count, std::string_view imported_at) {
  TRY(conn.execute(kInsertSession,
                   {session_id, company_id, source, file_label, content_hash, record_count, imported_at}));
  return {};
}

Result<NormalizedRecordWriter> NormalizedRecordWriter::open(const db::Connection& conn, std::string_view company_id,
                                                            std::string_view session_id, std::string_view source,
                                                            std::string_view created_at) {
  db::Statement stmt = TRY(conn.prepare(kInsertRecord));
  return NormalizedRecordWriter(conn, std::move(stmt), company_id, session_id, source, created_at);
}

Result<bool> NormalizedRecordWriter::insert(const NewNormalizedRecord& r) {
  const MarketplaceOrderLine& l = r.line;
  // The order follows ?1 to ?21 of kInsertRecord, not its column list: status is a literal there,
  // so created_at_ is value 15 though its column is the sixteenth.
  const std::array<db::Value, 21> values{
      new_uuid_v4(),         company_id_,         session_id_,         source_,          l.record_type,
      l.order_reference,     l.order_date,        l.external_sku,      l.quantity_scaled, l.taxable_value_paise,
      l.cgst_paise,          l.sgst_paise,        l.igst_paise,        l.invoice_reference, created_at_,
      r.external_order_id,   r.asin,              r.fulfilment_channel, r.raw_status,    r.normalized_order_status,
      r.marketplace_account_id};
  TRY_OK(stmt_.bind(values));
  TRY(stmt_.step());
  // Read before any other write on this connection, because sqlite3_changes reports the latest
  // completed one: 1 for a stored row, 0 for an ignored one.
  const bool added = sqlite3_changes(conn_->raw()) > 0;
  // SQLite refuses to bind a statement that was stepped and not reset, so the next insert depends
  // on this.
  TRY_OK(stmt_.reset());
  return added;
}

}  // namespace korva
