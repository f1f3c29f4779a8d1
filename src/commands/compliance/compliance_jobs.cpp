#include "commands/compliance/compliance_jobs.h"
#include "commands/compliance/register.h"

#include <utility>

#include "auth/access.h"
#include "auth/audit_log.h"
#include "auth/company_gate.h"
#include "commands/compliance/compliance_eligibility.h"
#include "commands/compliance/compliance_settings.h"
#include "commands/compliance/einvoice_records.h"
#include "db/after_commit.h"
#include "db/queries_common.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

constexpr std::string_view kInsertJob =
    "INSERT OR IGNORE INTO compliance_jobs (id, company_id, source_voucher_id, compliance_type, status, created_at,"
    " updated_at) VALUES (?1, ?2, ?3, ?4, 'QUEUED', ?5, ?5)";
constexpr std::string_view kJobByKey =
    "SELECT * FROM compliance_jobs WHERE company_id = ?1 AND source_voucher_id = ?2 AND compliance_type = ?3";
constexpr std::string_view kJobById = "SELECT * FROM compliance_jobs WHERE id = ?1";
constexpr std::string_view kCompanyJob = "SELECT * FROM compliance_jobs WHERE id = ?1 AND company_id = ?2";
constexpr std::string_view kJobType = "SELECT compliance_type FROM compliance_jobs WHERE id = ?1";
// The id breaks ties of the same instant, so the order is the same on
// every read.
constexpr std::string_view kListJobs =
    "SELECT * FROM compliance_jobs WHERE company_id = ?1 ORDER BY created_at DESC, id DESC";
constexpr std::string_view kAwaitInput =
    "UPDATE compliance_jobs SET status = 'AWAITING_INPUT', last_error_code = 'MISSING_TRANSPORT_DETAILS',"
    " updated_at = ?1 WHERE id = ?2";
constexpr std::string_view kGenerated =
    "UPDATE compliance_jobs SET status = 'GENERATED', attempt_count = attempt_count + 1, last_attempt_at = ?1,"
    " result_record_id = ?2, updated_at = ?1, last_error_code = NULL, last_error_message = NULL WHERE id = ?3";
constexpr std::string_view kUnknown =
    "UPDATE compliance_jobs SET status = 'UNKNOWN', attempt_count = attempt_count + 1, last_attempt_at = ?1,"
    " last_error_code = 'UNKNOWN_RESPONSE', last_error_message = 'Provider response was lost — verify before"
    " retrying', updated_at = ?1 WHERE id = ?2";
constexpr std::string_view kFailed =
    "UPDATE compliance_jobs SET status = 'FAILED', attempt_count = attempt_count + 1, last_attempt_at = ?1,"
    " last_error_code = 'GENERATION_FAILED', last_error_message = ?2, updated_at = ?1 WHERE id = ?3";

Result<ComplianceJob> read_job(const db::Connection& conn, std::string_view job_id) {
  return conn.query_one<ComplianceJob>(kJobById, {job_id});
}

// A job that a posting queues: its type, and its mode as stored (the audit
// row names it) and decoded.
struct DueJob {
  IntegrationPurpose purpose;
  std::string mode;
  std::optional<EwaybillMode> decoded;

  bool automatic() const { return decoded == EwaybillMode::Automatic; }
};

// The job of one type that a posting queues; none when no job is due.
Result<std::optional<DueJob>> due_job(const db::Connection& conn, std::string_view company_id,
                                      std::string_view company_gstin, std::string_view voucher_id,
                                      std::string_view type) {
  const CompanyComplianceSettings settings = TRY(load_compliance_settings(conn, company_id));
  const std::optional<IntegrationPurpose> purpose = codec::enum_from_name<IntegrationPurpose>(type);
  if (!purpose) return validation_error("Unknown compliance type: " + std::string(type));
  // The e-Invoice modes are the e-Way Bill's without DISABLED, so one
  // decoding serves both types.
  DueJob due{*purpose, *purpose == IntegrationPurpose::Einvoice ? settings.einvoice_mode : settings.ewaybill_mode,
             std::nullopt};
  due.decoded = codec::enum_from_name<EwaybillMode>(due.mode);
  // Judged only where a job can follow: a posting in MANUAL or DISABLED
  // mode pays for no look-up.
  if (due.decoded == EwaybillMode::Manual || due.decoded == EwaybillMode::Disabled) return std::nullopt;
  const ComplianceDecision decision =
      *purpose == IntegrationPurpose::Einvoice ? TRY(evaluate_einvoice_decision(conn, company_id, company_gstin, voucher_id))
                         : TRY(evaluate_ewaybill_decision(conn, company_id, voucher_id, std::nullopt));
  if (decision.decision == EligibilityDecision::NotEligible) return std::nullopt;
  for (const std::string& reason : decision.reasons)
    if (reason == kAlreadyGenerated) return std::nullopt;
  return due;
}

}  // namespace

Result<std::optional<ComplianceJob>> enqueue_compliance_jobs(AppState& state, const db::Connection& conn,
                                                             std::string_view company_id,
                                                             std::string_view company_gstin,
                                                             std::string_view voucher_id,
                                                             std::string_view compliance_type,
                                                             const ComplianceActor& actor) {
  const std::optional<DueJob> due = TRY(due_job(conn, company_id, company_gstin, voucher_id, compliance_type));
  if (!due) return std::nullopt;
  const std::string type(compliance_type);
  // A savepoint inside a posting; a transaction of its own when called alone.
  const ComplianceJob queued = TRY(db::in_transaction(conn, [&]() -> Result<ComplianceJob> {
    const std::string now = now_rfc3339();
    TRY(conn.execute(kInsertJob, {new_uuid_v4(), company_id, voucher_id, type, now}));
    TRY_OK(write_compliance_audit(actor, conn, company_id, voucher_id, type + "_QUEUED",
                                  type + " generation queued (" + due->mode + " mode)"));
    const ComplianceJob job = TRY(conn.query_one<ComplianceJob>(kJobByKey, {company_id, voucher_id, type}));
    if (!due->automatic() || due->purpose != IntegrationPurpose::Ewaybill) return job;
    // The transport details an e-Way Bill needs are not known at posting.
    TRY(conn.execute(kAwaitInput, {now, job.id}));
    return read_job(conn, job.id);
  }));
  if (!due->automatic() || due->purpose != IntegrationPurpose::Einvoice) return queued;
  // The gateway is called once the posting is committed: an IRN must never
  // stand for an invoice that was then rolled back.
  db::after_commit(conn, [&state, &conn, company = std::string(company_id), gstin = std::string(company_gstin),
                          id = queued.id, actor] { (void)process_compliance_job_now(state, conn, company, gstin, id, actor); });
  return queued;
}

Result<ComplianceJob> process_compliance_job_now(AppState& state, const db::Connection& conn,
                                                 std::string_view company_id, std::string_view company_gstin,
                                                 std::string_view job_id, const ComplianceActor& actor) {
  auto found = conn.query_one<ComplianceJob>(kCompanyJob, {job_id, company_id});
  if (!found) return not_found_error("Compliance job not found");
  const ComplianceJob& job = *found;
  if (codec::enum_from_name<ComplianceJobStatus>(job.status) == ComplianceJobStatus::Generated) return job;
  const std::string now = now_rfc3339();

  // Own short transaction: processing holds no write lock around the provider call.
  auto fail = [&](const std::string& message) -> Result<ComplianceJob> {
    return db::in_transaction(conn, [&]() -> Result<ComplianceJob> {
      TRY(conn.execute(kFailed, {now, message, job.id}));
      TRY_OK(write_compliance_audit(actor, conn, company_id, job.source_voucher_id, job.compliance_type + "_FAILED",
                                    message));
      return read_job(conn, job.id);
    });
  };

  if (codec::enum_from_name<IntegrationPurpose>(job.compliance_type) != IntegrationPurpose::Einvoice)
    return fail(job.compliance_type +
                " cannot be generated from the compliance queue directly — use the existing Generate action, which "
                "collects the details " +
                job.compliance_type + " needs");

  // The job's success is written with the record, in its transaction.
  auto record = generate_einvoice_record(
      state, conn, company_id, company_gstin, job.source_voucher_id, [&](const EinvoiceRecord& r) -> Status {
        TRY(conn.execute(kGenerated, {now, r.id, job.id}));
        return write_compliance_audit(actor, conn, company_id, job.source_voucher_id, "EINVOICE_GENERATED",
                                      "Compliance document generated");
      },
      actor);
  if (record) return read_job(conn, job.id);
  if (record.error().kind() == AppErrorKind::AmbiguousProviderResponse) {
    TRY(conn.execute(kUnknown, {now, job.id}));
    return read_job(conn, job.id);
  }
  return fail(record.error().message());
}

namespace {

// The job's stored type picks the module of the grant; a job that cannot be
// read refuses with that failure.
Result<std::optional<Grant>> job_grant(const db::Connection& conn, std::string_view, const std::string& job_id) {
  const auto type = TRY(db::none_if_no_rows(conn.query_text(kJobType, {job_id})));
  if (!type) return std::optional<Grant>();  // the operation answers for an unknown job
  const bool ewaybill = codec::enum_from_name<IntegrationPurpose>(*type) == IntegrationPurpose::Ewaybill;
  return Grant{ewaybill ? Module::Ewaybill : Module::Einvoice, Action::Create};
}

// No write transaction of the binding's: the provider is called here, and the
// job's outcome is written in transactions of its own.
Result<ComplianceJob> process_compliance_job(AppState& state, const db::Connection& conn, std::string_view company_id,
                                             const std::string& job_id) {
  const std::string gstin = TRY(with_master(state, [&](const db::Connection& master) -> Result<std::string> {
    return read_company_gstin(master, company_id);
  }));
  return process_compliance_job_now(state, conn, company_id, gstin, job_id);
}

Result<db::Rows<ComplianceJob>> query_compliance_jobs(const db::Connection& conn, std::string_view company_id) {
  const db::Value params[] = {company_id};
  return conn.query_rows<ComplianceJob>(kListJobs, params);
}

}  // namespace

void register_compliance_jobs(Registry& registry) {
  bind_company_command(registry, "process_compliance_job", &process_compliance_job, {}, &job_grant);
  bind_company_list(registry, "list_compliance_jobs", &query_compliance_jobs,
                    {.grant = Grant{Module::Einvoice, Action::View}});
}

}  // namespace korva
