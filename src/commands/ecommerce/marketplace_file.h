// The marketplace order file: a seller's order lines in our own positional
// comma-separated layout, imported as one session of normalized records, and
// the listing of one session's records.
//
// - The layout: the first non-blank line is a header, passed over unread;
//   every further non-blank line is one record of at least eight fields
//   (order reference, date, SKU, quantity, taxable value, CGST, SGST, IGST,
//   then an optional record type and invoice reference), split by the one
//   CSV reader, so a spreadsheet's quoted values read whole. Rows are
//   numbered with the header as row 1, blank lines not counted.
// - The order date is stored as YYYY-MM-DD, read from a date written year
//   first or day first (18-04-2026); a date that cannot be read refuses the
//   file naming its row.
// - A text whose exact bytes were imported before under the same source is
//   refused, whatever its name.
// - The session and its records are written in the command's one
//   transaction: a failure anywhere leaves nothing, so the file can be
//   imported again (a half-written session would refuse it for ever).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "commands/ecommerce/normalized_records.h"
#include "core/app_error.h"
#include "db/sqlite.h"

namespace korva {

struct MarketplaceImportResult {
  std::string session_id;
  int64_t record_count = 0;
};
KORVA_RECORD(MarketplaceImportResult, FIELD(session_id), FIELD(record_count))

// Refusals in order: "Invalid marketplace source", the duplicate text, then
// the first fault of the file (the reader's unclosed quote, "Row <n> has too
// few columns", "Row <n> is missing order reference or SKU", "Row <n> is
// missing its order date", "Row <n>: " and the date's refusal, the quantity
// and amount parsers' own texts). Begins no transaction of its own.
Result<MarketplaceImportResult> import_marketplace_records(const db::Connection& conn, std::string_view company_id,
                                                           const std::string& source, const std::string& file_label,
                                                           const std::string& content);

// The session's records by date and order reference as text, then as
// written. An unknown session lists nothing.
Result<db::Rows<NormalizedMarketplaceRecord>> query_normalized_records(const db::Connection& conn,
                                                                       std::string_view company_id,
                                                                       const std::string& session_id);

}  // namespace korva
