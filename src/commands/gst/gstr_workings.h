// The GSTR-1 and GSTR-3B working commands and the GST validation warnings.
// The figures are functions of a company connection in
// reports/gstr_workings.h, which tax filing, the reconciliation and the
// Tally export call unchecked; the checks below sit in these wrappers only.
//
// Order of each command: under the master lock, the grant (GSTR1 VIEW for
// the GSTR-1 working and for the warnings, GSTR3B VIEW for the GSTR-3B
// working; "Authentication required.", "You do not have access to this
// company.", "You do not have permission to VIEW GSTR1."), then the master
// reads the report needs (the company's state; for the warnings also its
// GSTIN), each of which counts as absent when it cannot be read. The lock is
// released before the company file is opened, since opening it takes the
// lock again. Nothing is written and no audit row is made.
//
// The warnings name parties and their GSTINs, as the GSTR-1 working does,
// so they ask for the same grant.
#pragma once

#include <string>
#include <vector>

#include "db/app_state.h"
#include "reports/gstr_workings.h"

namespace korva {

Result<Gstr1Working> get_gstr1_working(AppState& state, const db::Connection& conn, std::string_view company_id,
                                       const std::string& from_date, const std::string& to_date);
Result<Gstr3bWorking> get_gstr3b_working(const db::Connection& conn, std::string_view company_id,
                                         const std::string& from_date, const std::string& to_date);
Result<std::vector<GstValidationWarning>> get_gstr_validation_warnings(AppState& state, const db::Connection& conn,
                                                                       std::string_view company_id,
                                                                       const std::string& from_date,
                                                                       const std::string& to_date);

}  // namespace korva
