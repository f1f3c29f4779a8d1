/*
 * Condenses the stored JSON of a GSTR-1 working into row counts and money totals, and supplies a
 * fixed schema status record. gstr1_portal_summary rejects an unusable working before parsing,
 * then has section_totals walk the "b2b" and "b2c" arrays, reading each amount through
 * lenient_amount. Refusals return as error Results, whereas a missing or non-integer amount inside
 * a parsed summary adds 0. Nothing is written and no state is kept between calls.
 */
#include "reports/gst_portal.h"

#include <nlohmann/json.hpp>

#include "codec/json_depth.h"
#include "core/text.h"
#include "db/queries_compliance.h"

namespace korva {

namespace {

using json = nlohmann::json;

constexpr std::string_view kSummaryTooLarge = "GSTR-1 summary totals are too large to report";
constexpr std::string_view kSchemaPending = "SCHEMA_VERIFICATION_REQUIRED";

// A member counts only as a JSON integer within 64 bits.
int64_t lenient_amount(const json& row, const char* key) {
  if (!row.is_object()) return 0;
  const auto it = row.find(key);
  if (it == row.end()) return 0;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_unsigned()) {
    const uint64_t u = it->get<uint64_t>();
    return u <= static_cast<uint64_t>(INT64_MAX) ? static_cast<int64_t>(u) : 0;
  }
  return 0;
}

struct SectionTotals {
  uint64_t count = 0;
  Money taxable, tax;
};

Result<SectionTotals> section_totals(const json& summary, const char* section) {
  SectionTotals out;
  if (!summary.is_object()) return out;
  const auto it = summary.find(section);
  if (it == summary.end() || !it->is_array()) return out;
  MoneySum taxable, tax;
  for (const json& row : *it) {
    // Counted before the amounts are looked at, so a malformed row still shows in the count: one
    // row of taxable 1000 with CGST 90 and SGST 90, followed by the bare string "x", gives count
    // 2, taxable 1000, tax 180.
    ++out.count;
    taxable += Money(lenient_amount(row, "taxable_paise"));
    for (const char* key : {"cgst_paise", "sgst_paise", "igst_paise", "cess_paise"})
      tax += Money(lenient_amount(row, key));
  }
  // A sum that total() rejects fails the whole summary, not just this section.
  out.taxable = TRY(taxable.total(kSummaryTooLarge));
  out.tax = TRY(tax.total(kSummaryTooLarge));
  return out;
}

}  // namespace

// Reads no database; `status` shares kSchemaPending with the summary's portal_json_status, so the
// two texts agree.
GstPortalSchemaStatus gst_portal_schema_status() {
  return GstPortalSchemaStatus{
      .return_type = "GSTR-1",
      .referenced_api_version = "v1.1",
      .schema_version = std::nullopt,
      .effective_from = std::nullopt,
      .effective_to = std::nullopt,
      .official_source = "https://developer.gst.gov.in/apiportal/taxpayer/returns2",
      .verified = false,
      .status = std::string(kSchemaPending),
      .gstr3b_status = "NOT_IMPLEMENTED_VERIFIED_PORTAL_UPLOAD_SCHEMA_WORKFLOW_REQUIRED",
      .iff_status = std::string(kSchemaPending),
  };
}

Result<Gstr1PortalSummary> gstr1_portal_summary(const db::Connection& conn, std::string_view company_id,
                                                std::string_view work_id,
                                                const std::optional<std::string>& effective_gstin) {
  const db::Gstr1WorkRow work = TRY(db::query_gstr1_work(conn, work_id));
  // The query is given the id alone, so the company match has to be made here; without it one
  // company could read another's working.
  if (work.company_id != company_id || work.return_form != "GSTR-1")
    return not_found_error("GSTR-1 working not found");
  // A GSTIN is 15 ASCII characters; its format is checked where it is entered.
  if (!effective_gstin || effective_gstin->size() != 15) return validation_error("Valid company GSTIN is required");
  // Trimming serves this test only: the period goes out as stored, with its surrounding spaces.
  if (!work.period || trim_unicode_space(*work.period).empty()) return validation_error("Return period is required");
  // A working nests three levels; anything far deeper is not one, and is
  // refused before the parser recurses into it.
  if (!codec::json_nesting_within(work.summary_json)) return validation_error("Prepared GSTR-1 working is malformed");
  // The false turns off parser exceptions; bad text yields a discarded value, which the next line
  // must test before use.
  const json summary = json::parse(work.summary_json, nullptr, false);
  if (summary.is_discarded()) return validation_error("Prepared GSTR-1 working is malformed");

  const SectionTotals b2b = TRY(section_totals(summary, "b2b"));
  const SectionTotals b2c = TRY(section_totals(summary, "b2c"));
  Gstr1PortalSummary out;
  out.return_type = "GSTR-1";
  out.gstin = *effective_gstin;
  out.period = *work.period;
  out.b2b_count = b2b.count;
  out.b2b_taxable_paise = b2b.taxable;
  out.b2b_tax_paise = b2b.tax;
  out.b2c_count = b2c.count;
  out.b2c_taxable_paise = b2c.taxable;
  out.b2c_tax_paise = b2c.tax;
  if (work.source_changed) out.errors.emplace_back(kSourceChanged);
  // Added unconditionally, so a successful summary always carries this entry.
  out.review_required.emplace_back("Official GSTR-1 schema artifact has not been verified");
  out.portal_json_status = std::string(kSchemaPending);
  return out;
}

}  // namespace korva
