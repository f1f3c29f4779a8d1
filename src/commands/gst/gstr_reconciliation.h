// The GSTR-1/GSTR-3B reconciliation: the books' sales register against a
// prepared GSTR-1 working and a prepared GSTR-3B working, metric by metric.
//
// Eight metrics in a fixed order, each with the three values, the
// difference of the two returns (the books take no part in it) and a
// status: MISSING_SOURCE when a value is absent, MATCHED when all three are
// equal, else MISMATCH (also with a difference of 0, when only the books
// differ). When some metric mismatches, every register row of the range is
// listed as the drill-down, and each mismatched metric raises one issue.
// Nothing is stored but one audit row, in a transaction of its own.
//
// The workings are read by id, company and form alone: their status, their
// changed flag and their window are not consulted; the range bounds only
// the books. A stored summary is read loosely: in the GSTR-1 rows a member
// that is not a signed 64-bit integer written without fraction or exponent
// counts 0; in the GSTR-3B summary it is absent. A sum of stored members
// that leaves 64 bits is a malformed working.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/tax/tax_records.h"
#include "core/app_error.h"
#include "db/app_state.h"

namespace korva {

ReconciliationMetric build_reconciliation_metric(GstMetric metric, std::optional<Money> books,
                                                 std::optional<Money> gstr1, std::optional<Money> gstr3b);

// One issue per MISMATCH metric, in metric order.
std::vector<TaxValidationIssue> gstr1_3b_mismatch_issues(const std::vector<ReconciliationMetric>& metrics);

Result<GstReconciliation> reconcile_gstr1_gstr3b(const db::Connection& conn, std::string_view company_id,
                                                 const std::string& gstr1_filing_id,
                                                 const std::string& gstr3b_filing_id, const std::string& from_date,
                                                 const std::string& to_date);

}  // namespace korva
