/*
 * Decides whether a voucher can have an e-Invoice or an e-Way Bill by running it through an
 * ordered chain of rules. Both chains look at the voucher's posting and type, then at a document
 * already generated, then at the company's compliance settings and effective date, and last at the
 * content of a document built from the voucher. The order matters, because the first rule that
 * applies supplies the answer. The two commands at the end are thin wrappers, and the posting
 * queue calls the same evaluate functions directly.
 */
#include "commands/compliance/compliance_eligibility.h"
#include "commands/compliance/register.h"

#include <utility>

#include "auth/access.h"
#include "auth/company_gate.h"
#include "commands/compliance/compliance_settings.h"
#include "commands/compliance/einvoice_document.h"
#include "commands/compliance/eway_bill_source.h"
#include "core/tax_ids.h"
#include "core/text.h"
#include "dispatch/command_binding.h"
#include "engine/voucher_records.h"

namespace korva {

namespace {

constexpr std::string_view kPostedVoucherType =
    "SELECT voucher_type FROM vouchers WHERE id = ?1 AND status = 'POSTED'";
constexpr std::string_view kVoucherDate = "SELECT voucher_date FROM vouchers WHERE id = ?1";
// Only a GENERATED record counts; a record in another status leaves the evaluation to go on.
constexpr std::string_view kGeneratedEinvoice =
    "SELECT 1 FROM e_invoice_records WHERE company_id = ?1 AND source_voucher_id = ?2 AND status = 'GENERATED'";
constexpr std::string_view kGeneratedEwayBill =
    "SELECT 1 FROM eway_bill_records WHERE company_id = ?1 AND source_voucher_id = ?2 AND status = 'GENERATED'";
constexpr std::string_view kCompanyGstin = "SELECT gstin FROM companies WHERE id = ?1";

// Makes a verdict with exactly one reason, for the rules that end the evaluation; the judge
// functions use it only when nothing failed.
ComplianceDecision decided(EligibilityDecision decision, std::string reason, std::vector<std::string> details = {}) {
  return ComplianceDecision{decision, {std::move(reason)}, std::move(details)};
}

// Absent, empty and whitespace-only texts all count as missing, so a field holding just spaces
// does not pass a check.
bool blank(const std::optional<std::string>& text) { return !text || trim_unicode_space(*text).empty(); }

// The voucher's type when it is posted; none when it is missing or not
// posted, which is a verdict rather than an error.
Result<std::optional<std::string>> posted_voucher_type(const db::Connection& conn, std::string_view voucher_id) {
  return conn.query_opt(kPostedVoucherType, {voucher_id}, [](const db::Row& r) { return r.text(0); });
}

// True when the voucher's date falls before a present effective date. A
// missing voucher row is the Db error here, as any other failed read.
Result<bool> before_effective_date(const db::Connection& conn, std::string_view voucher_id,
                                   const std::optional<std::string>& effective_from) {
  // The date is read even when no effective date is set, so a missing voucher fails in both cases.
  // The comparison is strict: with an effective date of 2024-04-01, a voucher of 2024-03-31 is
  // before it and one of 2024-04-01 is not.
  const std::string date = TRY(conn.query_text(kVoucherDate, {voucher_id}));
  return effective_from.has_value() && date < *effective_from;
}

// The checks of a built document, in their order; each failing check adds
// one reason and one detail.
ComplianceDecision judge_einvoice_document(const EinvoiceDocument& doc) {
  // Starts as REVIEW_REQUIRED with no reasons; if the list is still empty after the checks, the
  // whole decision is replaced by ELIGIBLE.
  ComplianceDecision d{EligibilityDecision::ReviewRequired, {}, {}};
  // Pushes to both lists together, so reasons[i] and details[i] describe the same failed check.
  auto add = [&](std::string reason, std::string detail) {
    d.reasons.push_back(std::move(reason));
    d.details.push_back(std::move(detail));
  };
  if (!is_valid_gstin(doc.supplier_gstin)) add("MISSING_GSTIN", "Seller GSTIN is missing or invalid");
  // Shares its code with the seller check above, so MISSING_GSTIN can appear twice; the detail
  // tells which party is meant. The presence test comes first because it guards the dereference.
  if (!doc.recipient_gstin || !is_valid_gstin(*doc.recipient_gstin))
    add("MISSING_GSTIN", "Buyer GSTIN is required and must be valid for e-Invoice (B2B only)");
  if (blank(doc.place_of_supply)) add("MISSING_POS", "Place of supply is missing");
  // One flag for the whole document: five lines without a code still give a single MISSING_HSN.
  bool line_without_code = false;
  for (const EinvoiceLineItem& line : doc.line_items) line_without_code = line_without_code || blank(line.hsn_sac);
  if (line_without_code) add("MISSING_HSN", "One or more line items are missing an HSN/SAC code");
  // A taxable value of zero or less fails at once, and the totals are compared only when it is
  // positive.
  if (doc.taxable_paise.paise() <= 0 || !einvoice_totals_add_up(doc))
    add("MISSING_TAX_DETAILS", "Taxable value/tax totals are incomplete or inconsistent");
  if (d.reasons.empty()) return decided(EligibilityDecision::Eligible, "ELIGIBLE");
  return d;
}

// The transport checks, in their order; each failing check adds one reason
// and one detail.
ComplianceDecision judge_transport(const TransportDetailsInput& t) {
  ComplianceDecision d{EligibilityDecision::ReviewRequired, {}, {}};
  auto add = [&](std::string reason, std::string detail) {
    d.reasons.push_back(std::move(reason));
    d.details.push_back(std::move(detail));
  };
  // This check and the next overlap. With all three fields blank both fail and the code appears
  // twice; with only a transporter name this one passes and the next fails; a vehicle number or a
  // transporter ID satisfies both.
  if (blank(t.transporter_id) && blank(t.transporter_name) && blank(t.vehicle_number))
    add("MISSING_VEHICLE_OR_TRANSPORTER", "Transporter ID/Name or vehicle number is required");
  if (blank(t.vehicle_number) && blank(t.transporter_id))
    add("MISSING_VEHICLE_OR_TRANSPORTER", "Vehicle number is required when no transporter ID is given");
  // Zero and negative distances are treated like an absent one.
  if (!t.distance_km || *t.distance_km <= 0) add("MISSING_DISTANCE", "Approximate transport distance (km) is required");
  // Both PIN codes are needed; one blank or two give the same single reason.
  if (blank(t.from_pincode) || blank(t.to_pincode))
    add("MISSING_PINCODE", "Dispatch and delivery PIN codes are required");
  if (d.reasons.empty()) return decided(EligibilityDecision::Eligible, "ELIGIBLE");
  return d;
}

}  // namespace

Result<ComplianceDecision> evaluate_einvoice_decision(const db::Connection& conn, std::string_view company_id,
                                                      std::string_view company_gstin, std::string_view voucher_id) {
  const std::optional<std::string> type = TRY(posted_voucher_type(conn, voucher_id));
  if (!type) return decided(EligibilityDecision::NotEligible, "NOT_ELIGIBLE", {"Voucher is not posted"});
  const std::optional<VoucherType> voucher_type = codec::enum_from_name<VoucherType>(*type);
  // A type name that does not decode gives an empty optional, which differs from both values, so
  // unknown types are refused here as unsupported.
  if (voucher_type != VoucherType::Sales && voucher_type != VoucherType::CreditNote)
    return decided(EligibilityDecision::NotEligible, "UNSUPPORTED_VOUCHER_TYPE",
                   {"e-Invoice is not supported for " + *type});
  if (TRY(conn.exists(kGeneratedEinvoice, {company_id, voucher_id})))
    return decided(EligibilityDecision::Eligible, std::string(kAlreadyGenerated));

  const CompanyComplianceSettings settings = TRY(load_compliance_settings(conn, company_id));
  const std::optional<EinvoiceApplicability> applicability =
      codec::enum_from_name<EinvoiceApplicability>(settings.einvoice_status);
  // Only NotApplicable ends the evaluation here; ReviewRequired waits until the exemption and date
  // rules have had their say.
  if (applicability == EinvoiceApplicability::NotApplicable)
    return decided(EligibilityDecision::NotEligible, "COMPANY_NOT_APPLICABLE");
  if (settings.einvoice_exempt)
    return decided(EligibilityDecision::NotEligible, "EXEMPT_COMPANY",
                   {settings.einvoice_exemption_reason.value_or("")});
  if (TRY(before_effective_date(conn, voucher_id, settings.einvoice_effective_from)))
    return decided(EligibilityDecision::NotEligible, "BEFORE_EFFECTIVE_DATE");
  // Placed after the firm refusals: an exempt company, or a voucher dated before the effective
  // date, gets its plain NOT_ELIGIBLE even while the company's status is unconfirmed.
  if (applicability == EinvoiceApplicability::ReviewRequired)
    return decided(EligibilityDecision::ReviewRequired, "COMPANY_STATUS_REVIEW_REQUIRED",
                   {"e-Invoice applicability for this company has not been confirmed yet — review Settings > GST & "
                    "Compliance."});

  // Kept as a result instead of unwrapped with TRY, because a failed build has to become a verdict
  // that carries the error's message.
  auto doc = build_einvoice_document(conn, company_gstin, voucher_id);
  if (!doc) return decided(EligibilityDecision::ReviewRequired, "MISSING_TAX_DETAILS", {doc.error().message()});
  return judge_einvoice_document(*doc);
}

Result<ComplianceDecision> evaluate_ewaybill_decision(const db::Connection& conn, std::string_view company_id,
                                                      std::string_view voucher_id,
                                                      const std::optional<TransportDetailsInput>& transport) {
  const std::optional<std::string> type = TRY(posted_voucher_type(conn, voucher_id));
  if (!type) return decided(EligibilityDecision::NotEligible, "NOT_ELIGIBLE", {"Voucher is not posted"});
  const std::optional<VoucherType> voucher_type = codec::enum_from_name<VoucherType>(*type);
  // Purchases count here and credit notes do not, the reverse of the e-Invoice rule; only sales
  // can have both documents.
  if (voucher_type != VoucherType::Sales && voucher_type != VoucherType::Purchase)
    return decided(EligibilityDecision::NotEligible, "SERVICE_ONLY", {"E-Way Bill does not apply to " + *type});
  if (TRY(conn.exists(kGeneratedEwayBill, {company_id, voucher_id})))
    return decided(EligibilityDecision::Eligible, std::string(kAlreadyGenerated));

  const CompanyComplianceSettings settings = TRY(load_compliance_settings(conn, company_id));
  // Only the Disabled mode matters to eligibility; whether a job is then queued by hand or
  // automatically is the queue's concern.
  if (codec::enum_from_name<EwaybillMode>(settings.ewaybill_mode) == EwaybillMode::Disabled)
    return decided(EligibilityDecision::NotEligible, "EXEMPT_CATEGORY", {"E-Way Bill is disabled for this company"});
  if (TRY(before_effective_date(conn, voucher_id, settings.ewaybill_effective_from)))
    return decided(EligibilityDecision::NotEligible, "BEFORE_EFFECTIVE_DATE");

  auto doc = load_eway_bill_source_document(conn, voucher_id);
  if (!doc) return decided(EligibilityDecision::ReviewRequired, "NO_GOODS_MOVEMENT", {doc.error().message()});
  // Without a configured threshold no value is too low. A total equal to the threshold goes on:
  // with 5000000 paise configured, 4999999 is refused and 5000000 is not.
  if (settings.ewaybill_threshold_paise && doc->total_value_paise.paise() < settings.ewaybill_threshold_paise->paise())
    return decided(EligibilityDecision::NotEligible, "BELOW_CONFIGURED_THRESHOLD");
  // The posting queue passes no transport, since it is not known at posting; answering ELIGIBLE
  // here lets the job be queued and the details be collected later.
  if (!transport) return decided(EligibilityDecision::Eligible, "ELIGIBLE");
  return judge_transport(*transport);
}

Result<std::string> read_company_gstin(const db::Connection& master, std::string_view company_id) {
  // Two kinds of absence meet here: a missing row is an error from query_one, while a NULL column
  // arrives as an empty optional and is turned into an empty text below.
  const auto gstin = TRY(master.query_one(kCompanyGstin, {company_id}, [](const db::Row& r) { return r.opt_text(0); }));
  return gstin.value_or("");
}

namespace {

Result<ComplianceDecision> evaluate_einvoice_eligibility(AppState& state, const db::Connection& conn,
                                                         std::string_view company_id, const std::string& voucher_id) {
  // The GSTIN is in the master database and the voucher in the company's, so it is copied out
  // first and the rules then run on the company connection alone.
  const std::string gstin = TRY(with_master(
      state, [&](const db::Connection& master) { return read_company_gstin(master, company_id); }));
  return evaluate_einvoice_decision(conn, company_id, gstin, voucher_id);
}

// A missing `transport` and null alike mean no transport details.
Result<ComplianceDecision> evaluate_ewaybill_eligibility(const db::Connection& conn, std::string_view company_id,
                                                         const std::string& voucher_id,
                                                         const std::optional<TransportDetailsInput>& transport) {
  return evaluate_ewaybill_decision(conn, company_id, voucher_id, transport);
}

}  // namespace

// View is enough for both commands because evaluating writes nothing; each is tied to its own
// module, so access to one does not give the other.
void register_compliance_eligibility(Registry& registry) {
  bind_company_command(registry, "evaluate_einvoice_eligibility", &evaluate_einvoice_eligibility,
                       {.grant = Grant{Module::Einvoice, Action::View}});
  bind_company_command(registry, "evaluate_ewaybill_eligibility", &evaluate_ewaybill_eligibility,
                       {.grant = Grant{Module::Ewaybill, Action::View}});
}

}  // namespace korva
