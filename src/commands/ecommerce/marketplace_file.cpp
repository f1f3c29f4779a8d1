#include "commands/ecommerce/marketplace_file.h"
#include "commands/ecommerce/register.h"

#include <array>
#include <vector>

#include "commands/ecommerce/ecommerce.h"
#include "core/decimal.h"
#include "core/fnv1a.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "dispatch/command_binding.h"
#include "exchange/csv_text.h"

namespace korva {

namespace {

constexpr std::string_view kDuplicateFile =
    "This file has already been imported (identical content, possibly a different file name)";

constexpr std::string_view kSessionOfContent =
    "SELECT 1 FROM ecommerce_import_sessions WHERE company_id = ?1 AND source = ?2 AND content_hash = ?3";
// Date and order reference as text (a day-first date sorts by day), then the
// order of writing.
constexpr std::string_view kSessionRecords =
    "SELECT id, source, record_type, order_reference, order_date, external_sku, quantity_scaled,"
    " taxable_value_paise, cgst_paise, sgst_paise, igst_paise, invoice_reference, status, mapped_item_id"
    " FROM ecommerce_normalized_records WHERE import_session_id = ?1 ORDER BY order_date, order_reference, rowid";

constexpr size_t kRequiredFields = 8;

// The text of an optional trailing field; empty when the line stops before it.
std::string_view optional_field(const std::vector<std::string>& cells, size_t index) {
  return index < cells.size() ? std::string_view(cells[index]) : std::string_view();
}

Result<int64_t> parsed(std::expected<int64_t, std::string> value) {
  if (!value) return validation_error(std::move(value).error());
  return *value;
}

// The records of the file in order, or its first fault.
Result<std::vector<NewNormalizedRecord>> read_order_file(std::string_view content) {
  const std::vector<std::vector<std::string>> lines = TRY(split_csv_records(content));
  std::vector<NewNormalizedRecord> records;
  if (lines.size() > 1) records.reserve(lines.size() - 1);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string>& cells = lines[i];
    const std::string row = std::to_string(import_row_number(i - 1));
    if (cells.size() < kRequiredFields) return validation_error("Row " + row + " has too few columns");
    if (cells[0].empty() || cells[2].empty())
      return validation_error("Row " + row + " is missing order reference or SKU");
    NewNormalizedRecord r;
    MarketplaceOrderLine& l = r.line;
    l.order_reference = cells[0];
    // A date is read as it is meant, or the row says why: a text the list
    // cannot order by date would sit among the others unseen.
    if (cells[1].empty()) return validation_error("Row " + row + " is missing its order date");
    auto date = read_order_date(cells[1]);
    if (!date) return validation_error("Row " + row + ": " + date.error().message());
    l.order_date = std::move(*date);
    l.external_sku = cells[2];
    l.quantity_scaled = Quantity(TRY(parsed(parse_grouped_quantity_milli(cells[3]))));
    l.taxable_value_paise = Money(TRY(parsed(parse_grouped_amount_paise(cells[4]))));
    l.cgst_paise = Money(TRY(parsed(parse_grouped_amount_paise(cells[5]))));
    l.sgst_paise = Money(TRY(parsed(parse_grouped_amount_paise(cells[6]))));
    l.igst_paise = Money(TRY(parsed(parse_grouped_amount_paise(cells[7]))));
    const std::string_view type = optional_field(cells, 8);
    l.record_type = type.empty() ? "SALE" : std::string(type);
    if (const std::string_view invoice = optional_field(cells, 9); !invoice.empty())
      l.invoice_reference = std::string(invoice);
    records.push_back(std::move(r));
  }
  return records;
}

}  // namespace

Result<MarketplaceImportResult> import_marketplace_records(const db::Connection& conn, std::string_view company_id,
                                                           const std::string& source, const std::string& file_label,
                                                           const std::string& content) {
  if (!codec::enum_from_name<MarketplaceSource>(source)) return validation_error("Invalid marketplace source");
  const std::string hash = fnv1a64_hex(content);
  // A failed test is the Db error: the file is not taken as new on a guess.
  if (TRY(conn.exists(kSessionOfContent, {company_id, source, hash}))) return validation_error(std::string(kDuplicateFile));
  const std::vector<NewNormalizedRecord> records = TRY(read_order_file(content));

  MarketplaceImportResult result{new_uuid_v4(), static_cast<int64_t>(records.size())};
  const std::string now = now_rfc3339();
  TRY_OK(insert_import_session(conn, result.session_id, company_id, source, file_label, hash, result.record_count,
                               now));
  NormalizedRecordWriter writer = TRY(NormalizedRecordWriter::open(conn, company_id, result.session_id, source, now));
  for (const NewNormalizedRecord& r : records) {
    // A file row has no external order, so nothing may ignore it: a row
    // left out would leave the session's count wrong.
    if (!TRY(writer.insert(r))) return db_error("a marketplace file record was not stored");
  }
  return result;
}

Result<db::Rows<NormalizedMarketplaceRecord>> query_normalized_records(const db::Connection& conn, std::string_view,
                                                                       const std::string& session_id) {
  const std::array<db::Value, 1> params{db::Value(session_id)};
  return conn.query_rows<NormalizedMarketplaceRecord>(kSessionRecords, params);
}

void register_marketplace_file(Registry& registry) {
  bind_company_command(registry, "import_marketplace_file", &import_marketplace_records, {.writes = true});
  bind_company_list(registry, "list_normalized_records", &query_normalized_records, {});
}

}  // namespace korva
