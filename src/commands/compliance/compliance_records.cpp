/*
 * Builds the settings for a company without a saved row; the dates, exemption reason and threshold
 * stay absent.
 */
#include "commands/compliance/compliance_records.h"

#include <utility>

namespace korva {

CompanyComplianceSettings default_compliance_settings(std::string company_id) {
  CompanyComplianceSettings s;
  s.company_id = std::move(company_id);
  s.einvoice_status = "REVIEW_REQUIRED";
  s.einvoice_exempt = false;
  s.einvoice_mode = "MANUAL";
  s.ewaybill_mode = "MANUAL";
  return s;
}

}  // namespace korva
