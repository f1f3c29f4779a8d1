// Where a trading document is booked (invoices, notes, quotations, orders and
// their conversions), read from the master file behind the binding's gate.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.h"
#include "db/app_state.h"
#include "db/permission_catalogue.h"
#include "engine/voucher_engine.h"

namespace korva {

// Where a document is booked, as read from the master file under one hold of
// its mutex. Callers that post without a session (the importers) fill it in
// themselves.
struct DocumentScope {
  std::string company_id;
  std::string company_state;  // "" when the company has none
  std::string year_start, year_end;
  bool year_closed = false;
};

// The document's scope, read under one hold of the master mutex once the
// binding's gate has let the caller in: "Financial year not found" for a
// year the company does not have. No company row or no state reads as "";
// a failed read of the state is its Db error, never a guessed "".
Result<DocumentScope> read_document_scope(AppState& state, std::string_view company_id,
                                          std::string_view financial_year_id);

// The grant of a document's creation: POST for a posted one, CREATE for a draft.
Grant document_create_grant(Module module, std::string_view status);

// A trading document never takes stock below zero, whatever the company allows.
PostingScope document_posting_scope(const DocumentScope& scope);

// ---- conversions ----

// What a conversion reads its source's year with (?1 the source id, ?2 the
// company) and the NotFound text of an unknown source.
struct ConversionSource {
  std::string_view year_sql;
  std::string_view missing;
};

struct ConversionScope {
  DocumentScope scope;
  std::string year;
};

// Where a conversion books, behind the binding's gate (the company file, then
// the conversion's grant), in this order: "Converted invoices must be posted"
// for an `invoice_status` other than "POSTED" (a draft could never be posted
// later and would use up its source; none given for a conversion that makes
// no invoice); the source's year; the document's scope in that year.
Result<ConversionScope> read_conversion_scope(AppState& state, const db::Connection& conn, std::string_view company_id,
                                              std::string_view id, const ConversionSource& source,
                                              const std::optional<std::string>& invoice_status);

}  // namespace korva
