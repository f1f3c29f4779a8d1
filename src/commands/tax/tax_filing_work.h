// Tax workings: the prepared, reviewable working of one return (GST, income
// tax, TDS or TCS) of one company over a window of voucher dates, with the
// validation issues raised while preparing it. Nothing is ever submitted:
// a working ends "READY_TO_FILE" plus the filing details recorded by hand.
//
// The source fingerprint "v1:<count>:<latest updated_at>" of the window's
// POSTED vouchers is stored at preparation and recomputed on every read;
// when it differs (or cannot be computed) the working is reported as
// "SOURCE_DATA_CHANGED_REPREPARE_REQUIRED" and cannot be approved. The
// stored status is never rewritten by a read.
//
// list_tax_filing_work needs GST_RETURN/VIEW and then shows only the
// workings whose tax type the user may view: GST (GST_RETURN), INCOME_TAX
// (INCOME_TAX), TDS and TCS (TDS_TCS), each VIEW; a stored type outside
// these shows under the first gate alone. A working's profit and loss and
// balance sheet are not for a user who may only see GST returns.
//
// prepare_tax_work, refusals in this order, nothing written on any:
//   the Team Mode client, the grant <module by tax type>/CREATE (an
//   unknown type meets TAX_SETTINGS), the company's identity, the company
//   gate, "Unsupported tax working type", "Invalid source period" (also a
//   source date that is no real date), "Assessment Year is required
//   separately from Financial Year", the profile, the fingerprint and the
//   summary (one read snapshot, so they agree), "Correction must link to
//   the original filing", "Invalid statement kind". The working, its issues
//   and its audit row are then one transaction.
//
// approve_tax_work and record_manual_tax_filing load the working before
// their grant (its tax type chooses the module); an unknown id, or another
// company's working, is "Tax working not found". Approval also
// refuses a changed source and an ERROR issue, and with no session it
// records no reviewer ("Authentication required."). Each writes its row
// and its audit row in one transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/tax/tax_records.h"
#include "core/app_error.h"
#include "db/app_state.h"
#include "db/sqlite.h"
#include "reports/gstr_workings.h"

namespace korva {

struct CompanyTaxIdentity;

struct SourceFingerprint {
  int64_t voucher_count = 0;
  std::string text;
};

// The POSTED vouchers dated in [from, to] (text comparison, both included).
Result<SourceFingerprint> compute_source_fingerprint(const db::Connection& company, std::string_view source_from,
                                                     std::string_view source_to);

// The working's issues, by severity, then code.
Result<std::vector<TaxValidationIssue>> load_validation_issues(const db::Connection& company,
                                                               std::string_view filing_id);

// What a failed issue load does to a read working: a list shows the working
// with no issues; a guard (approval) must fail instead.
enum class IssueLoad { DropErrors, Propagate };

// One working with its reported status and issues, of whatever company.
// An unknown id is the Db error.
Result<TaxFilingWork> load_tax_filing_work(const db::Connection& company, std::string_view filing_id,
                                           IssueLoad issues = IssueLoad::DropErrors);

// The preparation after the access checks: the summary, the working, its
// issues and its audit row.
Result<TaxFilingWork> prepare_tax_working(const db::Connection& company, std::string_view company_id,
                                          const PrepareInput& input, const CompanyTaxIdentity& identity);

// The summary of a GSTR-1 or GSTR-3B working as stored: the value-tree form,
// written row by row. None only when a text in it is not UTF-8.
std::optional<std::string> working_summary_text(const Gstr1Working& working);
std::optional<std::string> working_summary_text(const Gstr3bWorking& working);

Result<std::vector<TaxFilingWork>> list_tax_filing_work(AppState& state, const db::Connection& conn,
                                                       std::string_view company_id);
Result<TaxFilingWork> prepare_tax_work(AppState& state, const db::Connection& conn, std::string_view company_id,
                                       PrepareInput input);
Result<TaxFilingWork> approve_tax_work(const db::Connection& conn, std::string_view company_id,
                                       const std::string& filing_id, const std::optional<std::string>& review_note);
Result<TaxFilingWork> record_manual_tax_filing(const db::Connection& conn, std::string_view company_id,
                                               const std::string& filing_id,
                                               const std::optional<std::string>& acknowledgement_reference,
                                               const std::optional<std::string>& filed_at);

}  // namespace korva
