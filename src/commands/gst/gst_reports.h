// The GST report commands: the sales, purchase, credit-note and debit-note
// registers, the HSN/SAC summary, the GST liability summary, and the GSTR-1
// portal export preview with its schema status. The figures are functions
// of a company connection in src/reports/gst_registers.h and gst_portal.h,
// which the GSTR workings, the e-documents and tax filing call unchecked;
// the checks below sit in these wrappers only.
//
// Access: the company gate, then VIEW of SALES_REGISTER (sales register),
// PURCHASE_REGISTER (purchase register), HSN (HSN summary) or GST_REPORTS
// (credit notes, debit notes, liability). The HSN summary reads the
// company's state from the master file before the gate; a state that cannot
// be read is empty, never an error.
//
// The portal commands check GST_RETURN first (VIEW for the schema status,
// EXPORT for the preview and the generator), under the master lock, then
// read the company's tax identity and open the company file. The generator
// always refuses after the preview's checks pass: "GST PORTAL JSON: SCHEMA
// VERIFICATION REQUIRED". Nothing is written and no audit row is made.
#pragma once

#include <string>
#include <vector>

#include "db/app_state.h"
#include "reports/gst_portal.h"
#include "reports/gst_registers.h"

namespace korva {

Result<std::vector<HsnSummaryRow>> get_hsn_summary(AppState& state, const db::Connection& conn,
                                                   std::string_view company_id, const std::string& from_date,
                                                   const std::string& to_date);
Result<GstPortalSchemaStatus> get_gst_portal_schema_status(const db::Connection& conn, std::string_view company_id);
Result<Gstr1PortalSummary> preview_gstr1_portal_export(AppState& state, const db::Connection& conn,
                                                       std::string_view company_id, const std::string& filing_id);
Result<std::string> generate_gstr1_portal_json(AppState& state, const db::Connection& conn,
                                               std::string_view company_id, const std::string& filing_id);

}  // namespace korva
