#include "commands/tax/tax_filing_work.h"
#include "commands/tax/register.h"

#include "auth/access.h"
#include "auth/audit_log.h"
#include "auth/company_gate.h"
#include "auth/team_client.h"
#include "auth/session.h"
#include "commands/tax/tax_profile.h"
#include "commands/team_client/team_config.h"
#include "core/date.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "db/closed_sets.h"
#include "db/queries_common.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// The same text as the SQL expression other queries test a stored
// fingerprint with, so the two can never disagree. Read from the kept
// partial index of posted vouchers by (voucher_date, updated_at, status), named
// because the planner otherwise takes the reports' status index and visits
// every voucher row of the window.
constexpr std::string_view kSourceFingerprint =
    "SELECT COUNT(*),'v1:'||COUNT(*)||':'||COALESCE(MAX(updated_at),'') FROM vouchers"
    " INDEXED BY idx_vouchers_posted_date_updated WHERE status='POSTED' AND voucher_date BETWEEN ?1 AND ?2";

constexpr std::string_view kIssues =
    "SELECT code,tax_type,return_form,field_section,message,source_reference,severity FROM tax_validation_issue"
    " WHERE filing_id=?1 ORDER BY severity,code,id";

constexpr std::string_view kWorkColumns =
    "SELECT id,company_id,tax_type,return_form,financial_year,assessment_year,period,form_version,status,source_from,"
    "source_to,source_voucher_count,source_fingerprint,summary_json,prepared_at,reviewed_by,reviewed_at,review_note,"
    "filed_at,acknowledgement_reference,provider_id,last_error_category,statement_kind,original_filing_id FROM "
    "tax_filing_work";
constexpr std::string_view kById = " WHERE id=?1";

// Newest preparation first; equal times by id, so the order is total.
constexpr std::string_view kListCondition = " WHERE company_id=?1 ORDER BY prepared_at DESC,id";

constexpr std::string_view kApprove =
    "UPDATE tax_filing_work SET status='READY_TO_FILE',reviewed_by=?1,reviewed_at=?2,review_note=?3,updated_at=?2"
    " WHERE id=?4";
constexpr std::string_view kRecordFiling =
    "UPDATE tax_filing_work SET acknowledgement_reference=?1,filed_at=?2,updated_at=?3 WHERE id=?4";

constexpr std::string_view kChangedStatus = "SOURCE_DATA_CHANGED_REPREPARE_REQUIRED";

// A working's stored columns, read by name, before its fingerprint and issues
// are looked at.
struct StoredWorkRow {
  std::string id;
  std::string company_id;
  std::string tax_type;
  std::string return_form;
  std::string financial_year;
  std::optional<std::string> assessment_year;
  std::optional<std::string> period;
  std::string form_version;
  std::string status;
  std::string source_from;
  std::string source_to;
  int64_t source_voucher_count = 0;
  std::string source_fingerprint;
  std::string summary_json;
  std::string prepared_at;
  std::optional<std::string> reviewed_by;
  std::optional<std::string> reviewed_at;
  std::optional<std::string> review_note;
  std::optional<std::string> filed_at;
  std::optional<std::string> acknowledgement_reference;
  std::optional<std::string> provider_id;
  std::optional<std::string> last_error_category;
  std::string statement_kind;
  std::optional<std::string> original_filing_id;
};
KORVA_RECORD(StoredWorkRow, FIELD(id), FIELD(company_id), FIELD(tax_type), FIELD(return_form), FIELD(financial_year),
             FIELD_OPTIONAL(assessment_year), FIELD_OPTIONAL(period), FIELD(form_version), FIELD(status),
             FIELD(source_from), FIELD(source_to), FIELD(source_voucher_count), FIELD(source_fingerprint),
             FIELD(summary_json), FIELD(prepared_at), FIELD_OPTIONAL(reviewed_by), FIELD_OPTIONAL(reviewed_at),
             FIELD_OPTIONAL(review_note), FIELD_OPTIONAL(filed_at), FIELD_OPTIONAL(acknowledgement_reference),
             FIELD_OPTIONAL(provider_id), FIELD_OPTIONAL(last_error_category), FIELD(statement_kind),
             FIELD_OPTIONAL(original_filing_id))

// The working as reported, with the fingerprint it was prepared from.
struct StoredWork {
  TaxFilingWork work;
  std::string stored_fingerprint;
};

StoredWork stored_work(StoredWorkRow r) {
  return StoredWork{TaxFilingWork{.id = std::move(r.id),
                                  .company_id = std::move(r.company_id),
                                  .tax_type = std::move(r.tax_type),
                                  .return_form = std::move(r.return_form),
                                  .financial_year = std::move(r.financial_year),
                                  .assessment_year = std::move(r.assessment_year),
                                  .period = std::move(r.period),
                                  .form_version = std::move(r.form_version),
                                  .status = std::move(r.status),
                                  .source_from = std::move(r.source_from),
                                  .source_to = std::move(r.source_to),
                                  .source_voucher_count = r.source_voucher_count,
                                  .summary_json = std::move(r.summary_json),
                                  .prepared_at = std::move(r.prepared_at),
                                  .reviewed_by = std::move(r.reviewed_by),
                                  .reviewed_at = std::move(r.reviewed_at),
                                  .review_note = std::move(r.review_note),
                                  .filed_at = std::move(r.filed_at),
                                  .acknowledgement_reference = std::move(r.acknowledgement_reference),
                                  .provider_id = std::move(r.provider_id),
                                  .last_error_category = std::move(r.last_error_category),
                                  .statement_kind = std::move(r.statement_kind),
                                  .original_filing_id = std::move(r.original_filing_id)},
                    std::move(r.source_fingerprint)};
}

// The reported status and the issues. A fingerprint that cannot be computed
// counts as changed: a working is never shown as current on a guess.
Status enrich(const db::Connection& conn, StoredWork& s, IssueLoad issue_load) {
  TaxFilingWork& w = s.work;
  auto now = compute_source_fingerprint(conn, w.source_from, w.source_to);
  w.source_data_changed = !now || now->text != s.stored_fingerprint;
  if (w.source_data_changed) w.status = std::string(kChangedStatus);
  auto issues = load_validation_issues(conn, w.id);
  if (issues) {
    w.validation_issues = std::move(*issues);
  } else if (issue_load == IssueLoad::Propagate) {
    return std::unexpected(std::move(issues).error());
  }
  return {};
}

// A stored or requested tax type, decoded once; none for a text outside the
// set.
std::optional<TaxType> tax_type_of(std::string_view text) { return codec::enum_from_name<TaxType>(text); }

// Permission module of a preparation's tax type.
Module view_module(TaxType type) {
  switch (type) {
    case TaxType::IncomeTax: return Module::IncomeTax;
    case TaxType::Tds:
    case TaxType::Tcs: return Module::TdsTcs;
    case TaxType::Gst: break;
  }
  return Module::GstReturn;
}

// Filing module of a stored working; a type outside the set asks for the
// TDS/TCS filing grant.
Module file_module(std::optional<TaxType> type) {
  if (type == TaxType::Gst) return Module::GstFile;
  if (type == TaxType::IncomeTax) return Module::IncomeTaxFile;
  return Module::TdsTcsFile;
}

std::string_view approval_action(std::optional<TaxType> type) {
  if (type == TaxType::Gst) return "GST_RETURN_APPROVED";
  if (type == TaxType::IncomeTax) return "ITR_APPROVED";
  return "TDS_RETURN_APPROVED";
}

// Whether the session user's role in the company holds the grant; any other
// failure of the check is an error, never a permission.
Result<bool> holds_grant(const db::Connection& master, std::string_view company_id, Grant grant) {
  auto checked = require_company_permission(master, company_id, grant);
  if (checked) return true;
  if (checked.error().is_permission_denied()) return false;
  return std::unexpected(std::move(checked).error());
}

// Which tax types the user may see in the list, besides the types that no
// module covers.
struct VisibleTypes {
  bool gst = false;
  bool income_tax = false;
  bool tds_tcs = false;

  bool shows(std::optional<TaxType> type) const {
    if (!type) return true;
    switch (*type) {
      case TaxType::Gst: return gst;
      case TaxType::IncomeTax: return income_tax;
      case TaxType::Tds:
      case TaxType::Tcs: return tds_tcs;
    }
    return true;
  }
};

// The grant approval and filing ask for: the one of the working's tax type.
Result<std::optional<Grant>> grant_of_working(const db::Connection& conn, std::string_view filing_id, Action action) {
  const auto first = TRY(db::none_if_no_rows(load_tax_filing_work(conn, filing_id)));
  if (!first) return std::optional<Grant>();  // the operation answers for an unknown working
  return Grant{file_module(tax_type_of(first->tax_type)), action};
}

Result<std::optional<Grant>> approve_grant(const db::Connection& conn, std::string_view, const std::string& filing_id,
                                           const std::optional<std::string>&) {
  return grant_of_working(conn, filing_id, Action::Approve);
}

Result<std::optional<Grant>> filing_grant(const db::Connection& conn, std::string_view, const std::string& filing_id,
                                          const std::optional<std::string>&, const std::optional<std::string>&) {
  return grant_of_working(conn, filing_id, Action::Edit);
}

// A known tax type's working is prepared under its own module's grant.
Result<std::optional<Grant>> prepare_grant(const db::Connection&, std::string_view, const PrepareInput& input) {
  const std::optional<TaxType> type = tax_type_of(input.tax_type);
  return Grant{type ? view_module(*type) : Module::TaxSettings, Action::Create};
}

// Shared by approval and filing once the gate let the user in: the working
// again (with its issues strictly) and its company.
Result<TaxFilingWork> load_for_change(const db::Connection& conn, std::string_view company_id,
                                      std::string_view filing_id) {
  const auto not_found = [] { return AppError::not_found("Tax working not found"); };
  TaxFilingWork work =
      TRY(db::message_if_no_rows(load_tax_filing_work(conn, filing_id, IssueLoad::Propagate), not_found));
  if (work.company_id != company_id) return std::unexpected(not_found());
  return work;
}

std::optional<std::string> trimmed_or_none(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string_view t = trim_unicode_space(*value);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace

Result<SourceFingerprint> compute_source_fingerprint(const db::Connection& company, std::string_view source_from,
                                                     std::string_view source_to) {
  return company.query_one(kSourceFingerprint, {source_from, source_to},
                           [](const db::Row& r) -> Result<SourceFingerprint> {
                             return SourceFingerprint{TRY(r.i64(0)), TRY(r.text(1))};
                           });
}

Result<std::vector<TaxValidationIssue>> load_validation_issues(const db::Connection& company,
                                                               std::string_view filing_id) {
  return company.query_all<TaxValidationIssue>(kIssues, {filing_id});
}

Result<TaxFilingWork> load_tax_filing_work(const db::Connection& company, std::string_view filing_id,
                                           IssueLoad issues) {
  const std::string by_id = std::string(kWorkColumns) + std::string(kById);
  StoredWork s = stored_work(TRY(company.query_one<StoredWorkRow>(by_id, {filing_id})));
  TRY_OK(enrich(company, s, issues));
  return std::move(s.work);
}

Result<std::vector<TaxFilingWork>> list_tax_filing_work(AppState& state, const db::Connection& conn,
                                                       std::string_view company_id) {
  const VisibleTypes visible = TRY(with_master(state, [&](const db::Connection& master) -> Result<VisibleTypes> {
    return VisibleTypes{true, TRY(holds_grant(master, company_id, Grant{Module::IncomeTax, Action::View})),
                        TRY(holds_grant(master, company_id, Grant{Module::TdsTcs, Action::View}))};
  }));
  // The rows first, then one fingerprint and one issue query each: the
  // select is finished before the others run.
  std::vector<StoredWorkRow> rows =
      TRY(conn.query_all<StoredWorkRow>(std::string(kWorkColumns) + std::string(kListCondition), {company_id}));
  std::vector<TaxFilingWork> out;
  out.reserve(rows.size());
  for (StoredWorkRow& row : rows) {
    if (!visible.shows(tax_type_of(row.tax_type))) continue;
    StoredWork s = stored_work(std::move(row));
    TRY_OK(enrich(conn, s, IssueLoad::DropErrors));
    out.push_back(std::move(s.work));
  }
  return out;
}

Result<TaxFilingWork> approve_tax_work(const db::Connection& conn, std::string_view company_id,
                                       const std::string& filing_id, const std::optional<std::string>& review_note) {
  const TaxFilingWork work = TRY(load_for_change(conn, company_id, filing_id));
  if (work.source_data_changed)
    return std::unexpected(AppError::validation("SOURCE DATA CHANGED — REPREPARE REQUIRED"));
  for (const TaxValidationIssue& issue : work.validation_issues)
    if (codec::enum_from_name<IssueSeverity>(issue.severity) == IssueSeverity::Error)
      return std::unexpected(AppError::validation("Validation errors must be resolved before approval"));
  // No made-up reviewer: an approval names the person who gave it.
  const std::optional<std::string> reviewer = current_username();
  if (!reviewer) return std::unexpected(AppError::validation("Authentication required."));
  TRY(conn.execute(kApprove, {*reviewer, now_rfc3339(), review_note, filing_id}));
  TRY_OK(write_audit_log(conn, company_id, "TAX_FILING", filing_id, approval_action(tax_type_of(work.tax_type)),
                         "Tax working explicitly approved; direct filing remains not configured"));
  return load_tax_filing_work(conn, filing_id);
}

Result<TaxFilingWork> record_manual_tax_filing(const db::Connection& conn, std::string_view company_id,
                                               const std::string& filing_id,
                                               const std::optional<std::string>& acknowledgement_reference,
                                               const std::optional<std::string>& filed_at) {
  TRY(load_for_change(conn, company_id, filing_id));
  const std::optional<std::string> reference = trimmed_or_none(acknowledgement_reference);
  const std::optional<std::string> filed = trimmed_or_none(filed_at);
  if (!reference && !filed)
    return std::unexpected(AppError::validation("Provide a filed date and/or an acknowledgement reference"));
  if (filed && !Date::parse(*filed))
    return std::unexpected(AppError::validation("Filed date must be a valid date (YYYY-MM-DD)"));
  // Both columns every time: a value left out clears the one recorded before.
  TRY(conn.execute(kRecordFiling, {reference, filed, now_rfc3339(), filing_id}));
  TRY_OK(write_audit_log(conn, company_id, "TAX_FILING", filing_id, "FILING_MANUALLY_RECORDED",
                         "User manually recorded external filing details; KORVA did not submit this return"));
  return load_tax_filing_work(conn, filing_id);
}

Result<TaxFilingWork> prepare_tax_work(AppState& state, const db::Connection& conn, std::string_view company_id,
                                       PrepareInput input) {
  const CompanyTaxIdentity identity = TRY(with_master(
      state, [&](const db::Connection& master) { return load_company_tax_identity(master, company_id); }));
  return prepare_tax_working(conn, company_id, input, identity);
}

void register_tax_filing_work(Registry& registry) {
  bind_company_command(registry, "list_tax_filing_work", &list_tax_filing_work,
                       {.grant = Grant{Module::GstReturn, Action::View}});
  constexpr CompanyCommand kChange{.writes = true, .refuses_team_client = true};
  // Preparing reads the books in one read snapshot of its own, then writes
  // the working in its own transaction.
  bind_company_command(registry, "prepare_tax_work", &prepare_tax_work, {.refuses_team_client = true},
                       &prepare_grant);
  bind_company_command(registry, "approve_tax_work", &approve_tax_work, kChange, &approve_grant);
  bind_company_command(registry, "record_manual_tax_filing", &record_manual_tax_filing, kChange, &filing_grant);
}

}  // namespace korva
