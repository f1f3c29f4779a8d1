/*
 * Works out where a trading document books, which grant its creation needs and what limits the
 * engine posts it under. A conversion first looks up its source's financial year on the given
 * connection, then takes the same path as a direct document: read_document_scope copies the
 * company state and year dates into a DocumentScope, from which document_posting_scope builds the
 * engine's scope.
 */
#include "commands/vouchers/document_gate.h"

#include "db/queries_masters.h"

namespace korva {

Result<DocumentScope> read_document_scope(AppState& state, std::string_view company_id,
                                          std::string_view financial_year_id) {
  return with_master(state, [&](const db::Connection& master) -> Result<DocumentScope> {
    // No company row or no state reads as ""; a failed read ends the gate.
    std::string company_state = TRY(db::query_company_state(master, company_id));
    const db::FyDates year = TRY(db::query_fy_dates(master, financial_year_id, company_id));
    return DocumentScope{std::string(company_id), std::move(company_state), year.start_date, year.end_date,
                         year.is_closed != 0};
  });
}

// A status that does not parse yields no value, which never equals Posted, so unknown text asks
// for Create.
Grant document_create_grant(Module module, std::string_view status) {
  return Grant{module, codec::enum_from_name<VoucherStatus>(status) == VoucherStatus::Posted ? Action::Post : Action::Create};
}

PostingScope document_posting_scope(const DocumentScope& scope) {
  return {scope.company_id, scope.year_start, scope.year_end, scope.year_closed, /*allow_negative_stock=*/false};
}

Result<ConversionScope> read_conversion_scope(AppState& state, const db::Connection& conn, std::string_view company_id,
                                              std::string_view id, const ConversionSource& source,
                                              const std::optional<std::string>& invoice_status) {
  if (invoice_status && codec::enum_from_name<VoucherStatus>(*invoice_status) != VoucherStatus::Posted) return validation_error("Converted invoices must be posted");
  // No row answers with the source's own text, while a failed query keeps its own error.
  auto year = TRY(conn.query_opt(source.year_sql, {id, company_id}, [](const db::Row& r) { return r.text(0); }));
  if (!year) return not_found_error(std::string(source.missing));
  DocumentScope scope = TRY(read_document_scope(state, company_id, *year));
  // The year is moved only now, because the scope read above still needed it.
  return ConversionScope{std::move(scope), std::move(*year)};
}

}  // namespace korva
