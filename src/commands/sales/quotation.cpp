/*
 * Stores quotations as a header row plus ordered line rows, and serves the commands that create,
 * list, read and re-status them. Creation settles the financial year, checks the input, has
 * check_document price the lines, then inserts everything and reads it back, so the caller
 * receives what was stored. The loader sits outside the unnamed namespace because conversions use
 * it too. No transaction is opened here: the functions work on the connection the binding hands
 * them.
 */
#include "commands/sales/quotation.h"
#include "commands/sales/register.h"

#include "auth/company_gate.h"
#include "commands/sales/sales_invoice.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "dispatch/command_binding.h"
#include "engine/voucher_numbering.h"

namespace korva {

namespace {

// Bound by position, so the argument list in insert_quotation must keep this order. ?17 is used
// twice, which makes created_at and updated_at equal on a new row, and the status is fixed to
// DRAFT whatever the input holds.
constexpr std::string_view kInsertQuotation =
    "INSERT INTO quotations (id, company_id, financial_year_id, quotation_number, quotation_date,"
    " customer_ledger_id, valid_until, place_of_supply, document_mode, status, terms, narration, taxable_paise,"
    " cgst_paise, sgst_paise, igst_paise, grand_total_paise, created_at, updated_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'DRAFT', ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?17)";
constexpr std::string_view kInsertQuotationLine =
    "INSERT INTO quotation_lines (id, quotation_id, item_id, quantity_scaled, rate_paise, discount_paise,"
    " taxable_paise, gst_rate_basis_points, cgst_paise, sgst_paise, igst_paise, line_order)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";

constexpr std::string_view kQuotation = "SELECT * FROM quotations WHERE id = ?1";
constexpr std::string_view kQuotationLines =
    "SELECT * FROM quotation_lines WHERE quotation_id = ?1 ORDER BY line_order";
// Newest date first, the higher number first within a date; numbers are
// unique in the company file.
constexpr std::string_view kQuotations =
    "SELECT * FROM quotations ORDER BY quotation_date DESC, quotation_number DESC";

// Matches the company as well as the id, so an id under another company reads as not found.
constexpr std::string_view kQuotationStatus = "SELECT status FROM quotations WHERE id = ?1 AND company_id = ?2";
constexpr std::string_view kSetStatus = "UPDATE quotations SET status = ?1, updated_at = ?2 WHERE id = ?3";

// Expects input that has already been checked and priced. The number, header and lines must share
// the caller's write transaction, or a failed line insert would leave a partial quotation behind.
Result<std::string> insert_quotation(const db::Connection& conn, std::string_view company_id,
                                     std::string_view year_start, const NewQuotationInput& input,
                                     const PricedDocument& doc) {
  const std::string id = new_uuid_v4();
  const std::string now = now_rfc3339();
  const std::string number =
      TRY(next_document_number(conn, company_id, input.financial_year_id, "QUOTATION", "QTN", year_start));
  const DocumentTotals& t = doc.totals;
  // The place of supply comes from the checked document, not from the raw input; the other header
  // texts are stored as sent.
  TRY(conn.execute(kInsertQuotation,
                   {id, company_id, input.financial_year_id, number, input.quotation_date, input.customer_ledger_id,
                    input.valid_until, doc.place_of_supply, input.document_mode, input.terms, input.narration,
                    t.taxable_paise, t.cgst_paise, t.sgst_paise, t.igst_paise, t.grand_total_paise, now}));
  // Numbers the lines from 0 in input order, so three lines get 0, 1 and 2. Both line queries sort
  // by this column to give that order back.
  int64_t line_order = 0;
  for (const PricedDocumentLine& l : doc.lines)
    TRY(conn.execute(kInsertQuotationLine, {new_uuid_v4(), id, l.item_id, l.quantity_scaled, l.rate_paise,
                                            l.discount_paise, l.taxable_paise, l.gst_rate_basis_points, l.tax.cgst,
                                            l.tax.sgst, l.tax.igst, line_order++}));
  return id;
}

Result<db::Rows<Quotation>> query_quotations(const db::Connection& conn, std::string_view) {
  return conn.query_rows<Quotation>(kQuotations);
}

Result<QuotationDetail> get_quotation(const db::Connection& conn, std::string_view, const std::string& id) {
  return load_quotation(conn, id);
}

Status set_quotation_status(const db::Connection& conn, std::string_view company_id, const std::string& id,
                            const std::string& status) {
  const std::optional<QuotationStatus> wanted = codec::enum_from_name<QuotationStatus>(status);
  // CONVERTED is a known name but is refused here, because only a conversion can also record the
  // id of the document it made.
  if (!wanted || *wanted == QuotationStatus::Converted)
    return validation_error("Status must be manually set to one of: DRAFT, SENT, ACCEPTED, REJECTED");
  const auto current =
      TRY(conn.query_opt(kQuotationStatus, {id, company_id}, [](const db::Row& r) { return r.text(0); }));
  if (!current) return not_found_error("Quotation not found");
  // A stored text outside the known set decodes to no value, which is not equal to Converted, so
  // such a row can still be given a valid status.
  if (codec::enum_from_name<QuotationStatus>(*current) == QuotationStatus::Converted)
    return validation_error("A converted quotation's status cannot be changed");
  TRY(conn.execute(kSetStatus, {status, now_rfc3339(), id}));
  return {};
}

}  // namespace

std::string default_document_mode() { return std::string(codec::enum_name(QuotationMode::Quotation)); }

// The header row alone decides whether the quotation exists; one without line rows loads with an
// empty list.
Result<QuotationDetail> load_quotation(const db::Connection& conn, std::string_view id) {
  auto quotation = TRY(conn.query_opt<Quotation>(kQuotation, {id}));
  if (!quotation) return not_found_error("Quotation not found");
  QuotationDetail detail{std::move(*quotation), {}};
  detail.lines = TRY(conn.query_all<QuotationLine>(kQuotationLines, {id}));
  return detail;
}

Result<QuotationDetail> create_quotation(AppState& state, const db::Connection& conn, std::string_view company_id,
                                         NewQuotationInput input) {
  const DocumentScope scope = TRY(read_document_scope(state, company_id, input.financial_year_id));
  if (input.lines.empty()) return validation_error("Quotation must have at least one line");
  // Decoded only to test the name; the text itself is what gets stored.
  if (!codec::enum_from_name<QuotationMode>(input.document_mode))
    return validation_error("Invalid document mode: " + input.document_mode);
  const PricedDocument doc =
      TRY(check_document(conn, scope.company_state,
                         {input.quotation_date, input.customer_ledger_id, input.place_of_supply, input.lines},
                         "Invalid quotation date"));
  const std::string id = TRY(insert_quotation(conn, company_id, scope.year_start, input, doc));
  return load_quotation(conn, id);
}

void register_quotation(Registry& registry) {
  bind_company_command(registry, "create_quotation", &create_quotation,
                       {.grant = Grant{Module::Sales, Action::Create}, .writes = true});
  // Shared by both reads, which leave writes unset.
  const CompanyCommand view{.grant = Grant{Module::Sales, Action::View}};
  bind_company_list(registry, "list_quotations", &query_quotations, view);
  bind_company_command(registry, "get_quotation", &get_quotation, view);
  bind_company_command(registry, "set_quotation_status", &set_quotation_status,
                       {.grant = Grant{Module::Sales, Action::Edit}, .writes = true});
}

}  // namespace korva
