/*
 * Builds the e-Invoice document of a posted sale or credit note and judges whether it is fit to
 * send. The amounts come from the voucher's GST register row and the lines from its inventory
 * lines. Building and judging are separate: build_einvoice_document fails only when the voucher
 * cannot be turned into a document, while validate_einvoice_document lists what is wrong with a
 * built one. The build_einvoice_payload command looks up the company's GSTIN and builds without
 * validating, so an incomplete document can still be shown.
 */
#include "commands/compliance/einvoice_document.h"
#include "commands/compliance/register.h"

#include <cstdio>

#include "auth/access.h"
#include "auth/company_gate.h"
#include "codec/field_codec.h"
#include "core/tax_ids.h"
#include "core/text.h"
#include "dispatch/command_binding.h"
#include "engine/voucher_records.h"
#include "reports/gst_registers.h"

namespace korva {

namespace {

constexpr std::string_view kPostedVoucher = "SELECT voucher_type, voucher_date FROM vouchers WHERE id = ?1 AND status = 'POSTED'";

// A line whose item or unit row is missing drops out of the join.
constexpr std::string_view kDocumentLines =
    "SELECT i.name AS item_name, i.hsn_sac, l.quantity_scaled, u.code AS unit_code, l.rate_paise,"
    " l.amount_paise AS taxable_paise, i.gst_rate_basis_points "
    "FROM voucher_inventory_lines l JOIN items i ON i.id = l.item_id JOIN units_of_measure u ON u.id = i.unit_id "
    "WHERE l.voucher_id = ?1 ORDER BY l.line_order";

// Run on the master connection, unlike the other queries here, which read the connection passed in
// for the voucher.
constexpr std::string_view kCompanyGstin = "SELECT gstin FROM companies WHERE id = ?1";

struct VoucherHead {
  std::string type;
  std::string date;
};

// Absent, empty and only spaces all count as blank.
bool is_blank(const std::optional<std::string>& text) { return !text || trim_unicode_space(*text).empty(); }

}  // namespace

std::string einvoice_document_json(const EinvoiceDocument& doc) { return codec::encode_json(doc); }

Result<EinvoiceDocument> build_einvoice_document(const db::Connection& conn, std::string_view supplier_gstin,
                                                 std::string_view voucher_id) {
  // Any failure of this read, a missing row included, is told the same way.
  auto head = conn.query_one(kPostedVoucher, {voucher_id}, [](const db::Row& r) -> Result<VoucherHead> {
    return VoucherHead{TRY(r.text(0)), TRY(r.text(1))};
  });
  if (!head) return not_found_error("Posted voucher not found");

  EinvoiceDocument doc;
  const GstRegisterKind* kind = nullptr;
  // A type text outside the enum gives none, which equals neither type below, so it ends in the
  // same refusal as any unsupported voucher.
  const auto type = codec::enum_from_name<VoucherType>(head->type);
  if (type == VoucherType::Sales) {
    doc.document_type = "INV";
    kind = &kGstSales;
  } else if (type == VoucherType::CreditNote) {
    doc.document_type = "CRN";
    kind = &kGstCreditNotes;
  } else {
    return validation_error("e-Invoice is only supported for Sales/Credit Note, not " + head->type);
  }

  // Two different outcomes: a failed read returns its own error through TRY, while a successful
  // read without a row is reported as not found.
  const auto row = TRY(gst_register_row_of_voucher(conn, *kind, voucher_id));
  if (!row) return not_found_error("Voucher not found in GST register");

  doc.source_voucher_id = std::string(voucher_id);
  doc.document_number = row->voucher_number;
  doc.document_date = row->voucher_date;
  // Taken as given, even when empty; its form is judged in validate_einvoice_document.
  doc.supplier_gstin = std::string(supplier_gstin);
  doc.recipient_gstin = row->gstin;
  doc.place_of_supply = row->place_of_supply;
  doc.taxable_paise = row->taxable_paise;
  doc.cgst_paise = row->cgst_paise;
  doc.sgst_paise = row->sgst_paise;
  doc.igst_paise = row->igst_paise;
  doc.other_charges_paise = row->non_taxable_paise;
  // The register counts debits less credits on "Round Off"; what rounding
  // added to an invoice's total is credited, to a credit note's debited.
  doc.round_off_paise = kind == &kGstSales
                            ? TRY(checked_negate(row->round_off_paise, "e-Invoice round-off is too large"))
                            : row->round_off_paise;
  // Copied from the register and not summed from the parts above, which is what gives
  // einvoice_totals_add_up something to compare.
  doc.total_paise = row->total_paise;
  // Name, HSN/SAC, unit and GST rate come from the item as it stands now, while quantity, rate and
  // amount come from the voucher's line. A voucher without inventory lines yields an empty list,
  // not an error.
  doc.line_items = TRY(conn.query_all<EinvoiceLineItem>(kDocumentLines, {voucher_id}));
  return doc;
}

// The first cast widens the whole chain, as the additions run left to right, so large amounts
// cannot overflow. Example: taxable 84710, CGST 7624 and SGST 7624 make 99958; a register
// round-off of -42 was negated to 42 for a sale, giving 100000, which must equal the total to the
// paisa.
bool einvoice_totals_add_up(const EinvoiceDocument& doc) {
  const __int128 sum = static_cast<__int128>(doc.taxable_paise.paise()) + doc.cgst_paise.paise() +
                       doc.sgst_paise.paise() + doc.igst_paise.paise() + doc.other_charges_paise.paise() +
                       doc.round_off_paise.paise();
  return sum == static_cast<__int128>(doc.total_paise.paise());
}

// Looks at hsn_sac alone and stops at the first blank one. An empty list gives false; having no
// lines is a separate issue in validate_einvoice_document.
bool any_line_missing_text(const std::vector<EinvoiceLineItem>& lines) {
  for (const EinvoiceLineItem& line : lines)
    if (is_blank(line.hsn_sac)) return true;
  return false;
}

// The checks in their fixed order; all of them run.
std::vector<std::string> validate_einvoice_document(const EinvoiceDocument& doc) {
  // An empty result means the document passed. Nothing returns early, so the user sees all issues
  // at once.
  std::vector<std::string> issues;
  if (!is_valid_gstin(doc.supplier_gstin)) issues.emplace_back("Supplier GSTIN is missing or invalid");
  if (!doc.recipient_gstin || !is_valid_gstin(*doc.recipient_gstin))
    issues.emplace_back("Recipient GSTIN is required and must be valid for e-Invoice (B2B only)");
  if (trim_unicode_space(doc.document_number).empty()) issues.emplace_back("Invoice number is missing");
  if (is_blank(doc.place_of_supply)) issues.emplace_back("Place of supply is missing");
  if (doc.line_items.empty()) issues.emplace_back("At least one line item is required");
  for (size_t i = 0; i < doc.line_items.size(); ++i)
    if (is_blank(doc.line_items[i].hsn_sac))
      issues.push_back("Line " + std::to_string(i + 1) + " is missing HSN/SAC");
  if (doc.taxable_paise.paise() <= 0) issues.emplace_back("Taxable value must be greater than zero");
  // Exact: a total rounded to the rupee passes through its round-off, and
  // anything else the party was charged fails.
  if (!einvoice_totals_add_up(doc)) issues.emplace_back("Total does not equal taxable value plus tax");
  return issues;
}

Result<EinvoiceDocument> build_einvoice_payload(AppState& state, const db::Connection& conn,
                                                std::string_view company_id, const std::string& voucher_id) {
  // The GSTIN is copied out as a string, so the build runs after with_master has returned and does
  // not need the master connection. An absent value becomes an empty text, so the document is
  // still built.
  const std::string gstin = TRY(with_master(state, [&](const db::Connection& master) -> Result<std::string> {
    auto value = TRY(master.query_opt_text(kCompanyGstin, {company_id}));
    return value.value_or("");
  }));
  return build_einvoice_document(conn, gstin, voucher_id);
}

void register_einvoice_document(Registry& registry) {
  bind_company_command(registry, "build_einvoice_payload", &build_einvoice_payload,
                       {.grant = Grant{Module::Einvoice, Action::View}});
}

}  // namespace korva
