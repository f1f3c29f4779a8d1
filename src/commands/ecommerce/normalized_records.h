// Normalized marketplace records: one order line, from an order file or from
// an order sync, kept apart from the accounts until its SKU is mapped.
//
// The order file import and the order sync write their records through the
// one writer here. A file row leaves the order-sync columns NULL; a synced
// row fills them, and the partial unique index on (company, source, external
// order, SKU) turns a repeated order line into an ignored insert, which the
// writer reports as "not added".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

// One order line: what every writer supplies and the lists show.
struct MarketplaceOrderLine {
  std::string record_type;
  std::string order_reference;
  std::string order_date;
  std::string external_sku;
  Quantity quantity_scaled;
  Money taxable_value_paise;
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
  std::optional<std::string> invoice_reference;
};
KORVA_RECORD(MarketplaceOrderLine, FIELD(record_type), FIELD(order_reference), FIELD(order_date), FIELD(external_sku),
             FIELD(quantity_scaled), FIELD(taxable_value_paise), FIELD(cgst_paise), FIELD(sgst_paise),
             FIELD(igst_paise), FIELD_OPTIONAL(invoice_reference))

// One record as the record lists show it.
struct NormalizedMarketplaceRecord {
  std::string id;
  std::string source;
  MarketplaceOrderLine line;
  std::string status;
  std::optional<std::string> mapped_item_id;
};
KORVA_RECORD(NormalizedMarketplaceRecord, FIELD(id), FIELD(source), FIELD_FLATTEN(line), FIELD(status),
             FIELD_OPTIONAL(mapped_item_id))

// What a writer of records supplies; the id is made on insert and the status
// is always UNMAPPED.
struct NewNormalizedRecord {
  MarketplaceOrderLine line;
  // Order-sync columns: none for a file row.
  std::optional<std::string> external_order_id;
  std::optional<std::string> asin;
  std::optional<std::string> fulfilment_channel;
  std::optional<std::string> raw_status;
  std::optional<std::string> normalized_order_status;
  std::optional<std::string> marketplace_account_id;
};

// Inserts the records of one session, all under the session's source and
// one creation time, with one prepared statement. Lives no longer than its
// connection.
class NormalizedRecordWriter {
 public:
  static Result<NormalizedRecordWriter> open(const db::Connection& conn, std::string_view company_id,
                                             std::string_view session_id, std::string_view source,
                                             std::string_view created_at);

  // True when the row was added, false when a uniqueness rule of the table
  // (the order-line dedupe) ignored it.
  Result<bool> insert(const NewNormalizedRecord& record);

 private:
  NormalizedRecordWriter(const db::Connection& conn, db::Statement stmt, std::string_view company_id,
                         std::string_view session_id, std::string_view source, std::string_view created_at)
      : conn_(&conn), stmt_(std::move(stmt)), company_id_(company_id), session_id_(session_id), source_(source),
        created_at_(created_at) {}
  const db::Connection* conn_;
  db::Statement stmt_;
  std::string company_id_;
  std::string session_id_;
  std::string source_;
  std::string created_at_;
};

// A new import session row with record_count as given and the MTR counts 0.
Status insert_import_session(const db::Connection& conn, std::string_view session_id, std::string_view company_id,
                             std::string_view source, std::string_view file_label, std::string_view content_hash,
                             int64_t record_count, std::string_view imported_at);

}  // namespace korva
