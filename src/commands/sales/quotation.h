// Quotations and pro-forma invoices: goods offered to a customer at stated
// rates, with GST worked out line by line, before anything is sold.
//
// A quotation books nothing. It lives in quotations and quotation_lines,
// takes its number from the per-year sequence "QUOTATION" ("QTN/25-26/00001"),
// prices its lines as an order does (compute_document_line, sales_order.h)
// and keeps the unrounded total. Its status is set by hand among DRAFT, SENT,
// ACCEPTED and REJECTED; CONVERTED is written only by a conversion
// (presales_conversion.h), together with what the quotation became, and is
// final. Nothing edits or deletes a quotation or its lines.
//
// The number, the header and the lines are written in one transaction after
// every check, so a refused or failed quotation leaves no row and uses no
// number.
//
// create_quotation, refusals in order:
//   "Company <id> not found", "Authentication required.", "You do not have access to this company.",
//   "You do not have permission to CREATE SALES.", NotFound "Financial year not found";
//   "Quotation must have at least one line", "Invalid document mode: <mode as sent>",
//   "Invalid quotation date", NotFound "Ledger <id> not found",
//   "Selected ledger is not a Customer/Both party", then the line refusals of compute_document_line.
// set_quotation_status (SALES EDIT): "Status must be manually set to one of:
//   DRAFT, SENT, ACCEPTED, REJECTED" (before the quotation is looked up),
//   NotFound "Quotation not found", "A converted quotation's status cannot be changed".
// list_quotations and get_quotation need SALES VIEW; an unknown id is
// NotFound "Quotation not found".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "commands/sales/sales_order.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/app_state.h"
#include "db/sqlite.h"

namespace korva {

// ---- closed sets ----
//
// The quotations table does not hold its mode and status to these sets, so
// the records keep the stored texts (a row with another value still lists)
// and the commands decode them where they decide.

enum class QuotationMode { Quotation, Proforma };
KORVA_ENUM_NAMES(QuotationMode, {QuotationMode::Quotation, "QUOTATION"}, {QuotationMode::Proforma, "PROFORMA"})

// DRAFT to REJECTED are set by hand; CONVERTED only by a conversion.
enum class QuotationStatus { Draft, Sent, Accepted, Rejected, Converted };
KORVA_ENUM_NAMES(QuotationStatus, {QuotationStatus::Draft, "DRAFT"}, {QuotationStatus::Sent, "SENT"},
                 {QuotationStatus::Accepted, "ACCEPTED"}, {QuotationStatus::Rejected, "REJECTED"},
                 {QuotationStatus::Converted, "CONVERTED"})

// ---- records ----

// "QUOTATION": the mode of a quotation input that names none.
std::string default_document_mode();

struct NewQuotationInput {
  std::string financial_year_id;
  std::string quotation_date;
  std::string customer_ledger_id;
  std::string place_of_supply;
  std::optional<std::string> valid_until;  // stored as sent, never compared
  std::string document_mode = default_document_mode();  // "QUOTATION" or "PROFORMA", exactly
  std::optional<std::string> terms;
  std::optional<std::string> narration;
  std::vector<DocumentLineInput> lines;
};
KORVA_RECORD(NewQuotationInput, FIELD(financial_year_id), FIELD(quotation_date), FIELD(customer_ledger_id),
             FIELD(place_of_supply, ONE_LINE), FIELD_DEFAULT_NONE(valid_until, ONE_LINE), FIELD_DEFAULT(document_mode),
             FIELD_DEFAULT_NONE(terms), FIELD_DEFAULT_NONE(narration), FIELD(lines))

// A quotations row as the screens see it (no company, year or timestamps).
struct Quotation {
  std::string id;
  std::string quotation_number;
  std::string quotation_date;
  std::string customer_ledger_id;
  std::optional<std::string> valid_until;
  std::optional<std::string> place_of_supply;
  std::string document_mode;  // a QuotationMode name, as stored
  std::string status;  // a QuotationStatus name, as stored
  std::optional<std::string> terms;
  std::optional<std::string> narration;
  Money taxable_paise;
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
  Money grand_total_paise;
  std::optional<std::string> converted_sales_order_id;
  std::optional<std::string> converted_voucher_id;
};
KORVA_RECORD(Quotation, FIELD(id), FIELD(quotation_number), FIELD(quotation_date), FIELD(customer_ledger_id),
             FIELD_OPTIONAL(valid_until), FIELD_OPTIONAL(place_of_supply), FIELD(document_mode), FIELD(status),
             FIELD_OPTIONAL(terms), FIELD_OPTIONAL(narration), FIELD(taxable_paise), FIELD(cgst_paise),
             FIELD(sgst_paise), FIELD(igst_paise), FIELD(grand_total_paise),
             FIELD_OPTIONAL(converted_sales_order_id), FIELD_OPTIONAL(converted_voucher_id))

struct QuotationLine {
  std::string id;
  std::string item_id;
  Quantity quantity_scaled;
  Money rate_paise;
  Money discount_paise;
  Money taxable_paise;
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
};
KORVA_RECORD(QuotationLine, FIELD(id), FIELD(item_id), FIELD(quantity_scaled), FIELD(rate_paise),
             FIELD(discount_paise), FIELD(taxable_paise), FIELD(cgst_paise), FIELD(sgst_paise), FIELD(igst_paise))

struct QuotationDetail {
  Quotation quotation;
  std::vector<QuotationLine> lines;  // in input order
};
KORVA_RECORD(QuotationDetail, FIELD_FLATTEN(quotation), FIELD(lines))

// ---- shared operations ----

// The quotation and its lines in line order; NotFound "Quotation not found".
// Printing reads quotations through this too.
Result<QuotationDetail> load_quotation(const db::Connection& conn, std::string_view id);

// ---- commands ----

Result<QuotationDetail> create_quotation(AppState& state, const db::Connection& conn, std::string_view company_id,
                                         NewQuotationInput input);

}  // namespace korva
