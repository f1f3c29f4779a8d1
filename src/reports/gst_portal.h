// The GSTR-1 portal export preview and the portal schema status.
//
// A prepared GSTR-1 working (a tax_filing_work row whose summary holds the
// working's sections) is summarised as it would be exported: B2B and B2C
// row counts with their taxable value and tax. The portal upload file itself
// stays gated: no verified copy of the official upload schema is carried, so
// the schema status says so and no file is ever generated.
//
// The summary's checks, in order (the first failure ends it):
//   1. the working exists (any read failure counts as missing) ... "GSTR-1 working not found"
//   2. it is this company's and its form is exactly "GSTR-1"   ... "GSTR-1 working not found"
//   3. the effective company GSTIN is 15 bytes                  ... "Valid company GSTIN is required"
//   4. the working's period is present and not blank            ... "Return period is required"
//   5. the summary text is JSON                                 ... "Prepared GSTR-1 working is malformed"
// A changed source (a posted voucher of the working's source period added,
// edited or cancelled since preparation) is not a failure: it is reported in
// `errors` beside the stored figures.
//
// Amounts are read leniently: only a JSON integer that fits 64 bits counts;
// a fraction, a string, a missing member or a row that is not an object
// counts 0, and a summary that is not an object, or lacks a section, has no
// rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

struct GstPortalSchemaStatus {
  std::string return_type;
  std::string referenced_api_version;
  std::optional<std::string> schema_version;
  std::optional<std::string> effective_from;
  std::optional<std::string> effective_to;
  std::string official_source;
  bool verified = false;
  std::string status;
  std::string gstr3b_status;
  std::string iff_status;
};
KORVA_RECORD(GstPortalSchemaStatus, FIELD(return_type), FIELD(referenced_api_version), FIELD_OPTIONAL(schema_version),
             FIELD_OPTIONAL(effective_from), FIELD_OPTIONAL(effective_to), FIELD(official_source), FIELD(verified),
             FIELD(status), FIELD(gstr3b_status), FIELD(iff_status))

struct Gstr1PortalSummary {
  std::string return_type;
  std::string gstin;
  std::string period;
  uint64_t b2b_count = 0;
  Money b2b_taxable_paise;
  Money b2b_tax_paise;
  uint64_t b2c_count = 0;
  Money b2c_taxable_paise;
  Money b2c_tax_paise;
  uint64_t credit_note_count = 0;
  uint64_t debit_note_count = 0;
  uint64_t export_sez_count = 0;
  uint64_t hsn_row_count = 0;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  std::vector<std::string> review_required;
  std::string portal_json_status;
};
KORVA_RECORD(Gstr1PortalSummary, FIELD(return_type), FIELD(gstin), FIELD(period), FIELD(b2b_count),
             FIELD(b2b_taxable_paise), FIELD(b2b_tax_paise), FIELD(b2c_count), FIELD(b2c_taxable_paise),
             FIELD(b2c_tax_paise), FIELD(credit_note_count), FIELD(debit_note_count), FIELD(export_sez_count),
             FIELD(hsn_row_count), FIELD(errors), FIELD(warnings), FIELD(review_required),
             FIELD(portal_json_status))

inline constexpr std::string_view kSourceChanged = "SOURCE_DATA_CHANGED_REPREPARE_REQUIRED";
inline constexpr std::string_view kPortalJsonRefusal = "GST PORTAL JSON: SCHEMA VERIFICATION REQUIRED";

// The same record for every company.
GstPortalSchemaStatus gst_portal_schema_status();

// The summary of working `work_id` of `company_id`, given the company's
// effective GSTIN (none when it has none).
Result<Gstr1PortalSummary> gstr1_portal_summary(const db::Connection& conn, std::string_view company_id,
                                                std::string_view work_id,
                                                const std::optional<std::string>& effective_gstin);

}  // namespace korva
