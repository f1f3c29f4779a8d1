// The master-side gate every trading document's write passes: invoices,
// notes, quotations, orders and their conversions.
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
  std::string company_state;  // "" when there is none or it cannot be read
  std::string year_start, year_end;
  bool year_closed = false;
};

// Under one hold of the master mutex, refusals in order: "Company <id> not
// found", "Authentication required.", "You do not have access to this
// company.", the grant's "You do not have permission to ...", "Financial
// year not found"; the company's state is advisory. Released before the
// company file is opened, which takes the mutex again.
Result<DocumentScope> document_gate(AppState& state, std::string_view company_id, Grant grant,
                                    std::string_view financial_year_id);

// A trading document never takes stock below zero, whatever the company allows.
PostingScope document_posting_scope(const DocumentScope& scope);

// ---- conversions ----

// What a conversion reads its source's year with (?1 the source id, ?2 the
// company) and the NotFound text of an unknown source.
struct ConversionSource {
  std::string_view year_sql;
  std::string_view missing;
};

struct ConversionOpening {
  db::Connection conn;
  DocumentScope scope;
  std::string year;
};

// The opening of every conversion, in this order: the company file under
// `grant`; "Converted invoices must be posted" for an `invoice_status` other
// than "POSTED" (a draft could never be posted later and would use up its
// source; none given for a conversion that makes no invoice); the source's
// year; the document gate for that year.
Result<ConversionOpening> open_conversion(AppState& state, std::string_view company_id, std::string_view id,
                                          const ConversionSource& source, Grant grant,
                                          const std::optional<std::string>& invoice_status);

}  // namespace korva
