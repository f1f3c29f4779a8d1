// The compliance queue: one job per posted voucher and document type
// ("EINVOICE", "EWAYBILL"), filled after a sales posting has committed and
// processed at once, on the user's word, or never, by the company's modes.
//
// Invariants kept here:
// - Queueing never touches the posting: it runs after the voucher's commit
//   and its callers discard its outcome.
// - The unique key (company, voucher, type) is the queue's idempotency key:
//   queueing again changes no row but writes its audit row again.
// - Eligibility is judged only in ASK and AUTOMATIC modes; MANUAL and
//   DISABLED return at once, so a posting pays nothing for a queue it does
//   not use.
// - Queueing (insert-or-ignore, audit row, read-back, the AWAITING_INPUT
//   update) is one transaction; automatic processing runs after it commits.
// - Processing does not judge eligibility again. A generation outcome is
//   recorded in the job (GENERATED, FAILED with the error's text, UNKNOWN
//   after an ambiguous answer) together with its audit row, in the same
//   transaction as the new e-Invoice record when there is one; only
//   database failures are errors of processing. An e-Way Bill is never
//   generated from the queue.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/compliance/compliance_records.h"
#include "commands/compliance/einvoice_records.h"
#include "core/app_error.h"
#include "db/app_state.h"
#include "db/sqlite.h"

namespace korva {

// The job, new or already present; none when no job is due (not eligible,
// already generated, or a MANUAL/DISABLED mode). An AUTOMATIC e-Invoice job
// is processed once the caller's transaction has committed (at once when
// none is open); the job returned is the queued one. Every audit row of the
// queueing and of that processing names `actor`.
Result<std::optional<ComplianceJob>> enqueue_compliance_jobs(
    AppState& state, const db::Connection& conn, std::string_view company_id, std::string_view company_gstin,
    std::string_view voucher_id, std::string_view compliance_type,
    const ComplianceActor& actor = ComplianceActor::command_thread());

// The job after processing; NotFound "Compliance job not found" when the
// company file has no such job of the company.
Result<ComplianceJob> process_compliance_job_now(AppState& state, const db::Connection& conn,
                                                 std::string_view company_id, std::string_view company_gstin,
                                                 std::string_view job_id,
                                                 const ComplianceActor& actor = ComplianceActor::command_thread());

}  // namespace korva
