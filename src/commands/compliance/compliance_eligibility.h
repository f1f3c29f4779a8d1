// Whether an e-Invoice, or an e-Way Bill, applies to one voucher, and why:
// a ComplianceDecision of "ELIGIBLE", "NOT_ELIGIBLE" or "REVIEW_REQUIRED"
// with reason codes and the texts the user reads. The rules only read.
//
// Invariants kept here:
// - The early rules end the evaluation at the first that applies (one
//   reason); only the last step collects, and what it collects is always
//   REVIEW_REQUIRED. A voucher with a GENERATED record is ELIGIBLE with
//   "ALREADY_GENERATED" whatever the settings say now.
// - Only "no row" counts as none in the look-ups; any other database
//   failure ends the evaluation with the Db error. A document that cannot
//   be built is no error: it is REVIEW_REQUIRED carrying its text.
// - Effective dates compare as texts, byte by byte.
// - The switches and thresholds of the master companies row play no part:
//   only the company compliance settings count.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/compliance/compliance_records.h"
#include "core/app_error.h"
#include "db/app_state.h"
#include "db/sqlite.h"

namespace korva {

// The reason of an ELIGIBLE decision for a voucher that already has its
// document: nothing more is to be queued for it.
inline constexpr std::string_view kAlreadyGenerated = "ALREADY_GENERATED";

// `company_gstin` is the company's GSTIN ("" when it has none), the
// supplier of the document that is built.
Result<ComplianceDecision> evaluate_einvoice_decision(const db::Connection& conn, std::string_view company_id,
                                                      std::string_view company_gstin, std::string_view voucher_id);

// Without transport details the transport checks do not run.
Result<ComplianceDecision> evaluate_ewaybill_decision(const db::Connection& conn, std::string_view company_id,
                                                      std::string_view voucher_id,
                                                      const std::optional<TransportDetailsInput>& transport);

// The company's GSTIN from the master file under its mutex: NULL is "", a
// missing company row or a failed read is the Db error.
Result<std::string> read_company_gstin(const db::Connection& master, std::string_view company_id);

}  // namespace korva
