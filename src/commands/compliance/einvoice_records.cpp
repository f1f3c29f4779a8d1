/*
 * Issues, lists, cancels and refreshes the stored e-Invoice records of a company. Generation
 * judges eligibility, then under a lock per voucher either returns the record already there or
 * builds the document, asks a provider for the IRN and stores the result. Cancel and refresh load
 * the stored IRN first and go back to the environment that issued it. In each case the provider
 * answers before the database is changed, so a refusal leaves the record as it was.
 */
#include "commands/compliance/einvoice_records.h"
#include "commands/compliance/register.h"

#include <memory>
#include <utility>

#include "auth/access.h"
#include "auth/audit_log.h"
#include "auth/company_gate.h"
#include "commands/compliance/compliance_eligibility.h"
#include "commands/compliance/einvoice_document.h"
#include "commands/compliance/einvoice_provider.h"
#include "commands/compliance/integration_config.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/queries_compliance.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// The status is fixed in the text, so a new row starts out active. The other twelve values are
// bound by position and must keep the order of the list in insert_record.
constexpr std::string_view kInsertRecord =
    "INSERT INTO e_invoice_records (id, company_id, source_voucher_id, provider, environment, irn, ack_no, ack_date,"
    " signed_qr_code, status, is_test, request_fingerprint, created_at)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'GENERATED', ?10, ?11, ?12)";
// The id breaks ties of the same instant, so the order is the same on
// every read.
constexpr std::string_view kListRecords = "SELECT * FROM e_invoice_records ORDER BY created_at DESC, id DESC";
// The status condition makes cancelling work once: after kCancelRecord has run, the same id no
// longer matches. The company condition keeps an id from another company from matching.
constexpr std::string_view kActiveRecord =
    "SELECT irn, environment FROM e_invoice_records WHERE id = ?1 AND company_id = ?2 AND status = 'GENERATED'";
constexpr std::string_view kAnyRecord =
    "SELECT irn, environment, status FROM e_invoice_records WHERE id = ?1 AND company_id = ?2";
// Matches on the id alone, as kSetStatus does, because the commands have already found the record
// under its company with one of the two queries above.
constexpr std::string_view kCancelRecord =
    "UPDATE e_invoice_records SET status = 'CANCELLED', cancel_reason = ?1, cancelled_at = ?2 WHERE id = ?3";
constexpr std::string_view kSetStatus = "UPDATE e_invoice_records SET status = ?1 WHERE id = ?2";

// Asks the provider for the IRN; an ambiguous answer is settled by the
// look-up by document when it can be.
Result<EinvoiceGenerateResult> obtain_irn(const EinvoiceProvider& provider, const EinvoiceDocument& doc) {
  auto generated = provider.generate(doc);
  // A success or a definite refusal goes back as it is. Only an ambiguous answer leads to the
  // look-up, since the portal may already hold an IRN for this document and asking for another
  // could clash with it.
  if (generated || generated.error().kind() != AppErrorKind::AmbiguousProviderResponse) return generated;
  // If the look-up itself fails, its error is returned in place of the ambiguous one.
  auto found = TRY(provider.lookup_by_document(doc.document_type, doc.document_number, doc.document_date,
                                               doc.supplier_gstin));
  // Nothing found does not turn the outcome into a refusal: the caller gets the original ambiguous
  // error.
  if (!found) return std::unexpected(std::move(generated).error());
  return std::move(*found);
}

// Opens no transaction of its own; the caller runs it in the same one as the audit entry. The
// provider's code and environment are stored with the row, and provider_for_record later uses that
// environment to choose who serves it.
Status insert_record(const db::Connection& conn, const std::string& id, std::string_view company_id,
                     std::string_view voucher_id, const EinvoiceProvider& provider,
                     const EinvoiceGenerateResult& issued, const std::string& fingerprint) {
  TRY(conn.execute(kInsertRecord, {id, company_id, voucher_id, provider.provider_code(), provider.environment(),
                                   issued.irn, issued.ack_no, issued.ack_date, issued.signed_qr_code,
                                   issued.is_test ? 1 : 0, fingerprint, now_rfc3339()}));
  return {};
}

// The part of a stored record that cancel and refresh need to reach its provider.
struct StoredIrn {
  std::string irn;
  std::string environment;
  std::string status;
};

// The provider that serves an existing record: the mock for a MOCK record
// whatever the configuration says now; a live record only through the
// environment that issued it.
Result<std::unique_ptr<EinvoiceProvider>> provider_for_record(const AppState& state, const db::Connection& conn,
                                                              std::string_view company_id,
                                                              std::string_view company_gstin,
                                                              const StoredIrn& record) {
  const IntegrationConfig config = TRY(load_integration_config(conn, company_id, "EINVOICE"));
  if (codec::enum_from_name<IntegrationEnvironment>(record.environment) == IntegrationEnvironment::Mock)
    return std::make_unique<OfflineMockProvider>();
  // An IRN is known only to the environment that issued it. With a SANDBOX record and a PRODUCTION
  // configuration, for example, the call is refused here and nothing is sent.
  if (config.environment != record.environment)
    return validation_error("This e-Invoice was issued in " + record.environment +
                            "; set the e-Invoice integration back to " + record.environment +
                            " to cancel or refresh it.");
  // The environments match by now, so this yields the provider for the record's own environment,
  // after the same authorization and base URL checks as for a new e-Invoice.
  return choose_einvoice_provider(conn, company_id, company_gstin, state.gateway_test_ca_pem);
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) {
    if (!out.empty()) out += ", ";
    out += t;
  }
  return out;
}

// The company's GSTIN, read from the master file.
Result<std::string> company_gstin(AppState& state, std::string_view company_id) {
  return with_master(state, [&](const db::Connection& master) { return read_company_gstin(master, company_id); });
}

}  // namespace

Result<EinvoiceRecord> einvoice_record_from_row(const db::Row& row) { return db::read_record<EinvoiceRecord>(row); }

// Filters by id alone, so the caller must know that the record belongs to the company. Here it is
// used for a row just inserted or one already found under the company.
Result<EinvoiceRecord> load_einvoice_record(const db::Connection& conn, std::string_view record_id) {
  return conn.query_one("SELECT * FROM e_invoice_records WHERE id = ?1", {record_id}, &einvoice_record_from_row);
}

// On a team thread the entry is written in the name of actor.team_user; otherwise write_audit_log
// is used, which is given no user.
Status write_compliance_audit(const ComplianceActor& actor, const db::Connection& conn, std::string_view company_id,
                              std::string_view entity_id, std::string_view action, std::string_view summary) {
  if (!actor.team_thread) return write_audit_log(conn, company_id, "COMPLIANCE", entity_id, action, summary);
  return write_audit_log_as(conn, actor.team_user, company_id, "COMPLIANCE", entity_id, action, summary);
}

// Does not judge eligibility; generate_einvoice does that before calling, and other callers must
// settle it themselves. `also` lets a caller add its own writes to the transaction, and it runs
// both for a new record and for one that already existed.
Result<EinvoiceRecord> generate_einvoice_record(AppState& state, const db::Connection& conn,
                                                std::string_view company_id, std::string_view supplier_gstin,
                                                std::string_view voucher_id, const EinvoiceOutcomeWrites& also,
                                                const ComplianceActor& actor) {
  // Held until the function returns, across the provider call and the insert. A second call for
  // the same voucher waits here, then finds the first call's record below and requests no second
  // IRN.
  const KeyedLocks::Hold hold =
      state.compliance_generation.acquire(generation_lock_key("EINVOICE", company_id, voucher_id));

  // An existing active record is returned whatever the configuration says now; no document is
  // built and no provider is chosen. A cancelled one should not match, so the voucher can be
  // issued again.
  if (auto existing = TRY(db::query_generated_einvoice_record(conn, company_id, voucher_id, &einvoice_record_from_row))) {
    // Own short transaction: this path holds no write lock around the provider call.
    if (also) TRY_OK(db::in_transaction(conn, [&] { return also(*existing); }));
    return std::move(*existing);
  }

  const EinvoiceDocument doc = TRY(build_einvoice_document(conn, supplier_gstin, voucher_id));
  const std::unique_ptr<EinvoiceProvider> provider = TRY(choose_einvoice_provider(conn, company_id, supplier_gstin, state.gateway_test_ca_pem));
  const EinvoiceGenerateResult issued = TRY(obtain_irn(*provider, doc));

  const std::string id = new_uuid_v4();
  // Hashes the same document object that was given to the provider, so the stored fingerprint
  // describes what was requested even if the books change later.
  const std::string fingerprint = fnv1a64_hex(einvoice_document_json(doc));
  // Own short transaction, after the provider call: no write lock across it.
  return db::in_transaction(conn, [&]() -> Result<EinvoiceRecord> {
    TRY_OK(insert_record(conn, id, company_id, voucher_id, *provider, issued, fingerprint));
    TRY_OK(write_compliance_audit(actor, conn, company_id, voucher_id, "EINVOICE_GENERATED",
                                  "e-Invoice generated (" + provider->environment() + ")"));
    // Read back from the table, so `also` and the caller see the row as stored, including the
    // creation time set during the insert.
    EinvoiceRecord record = TRY(load_einvoice_record(conn, id));
    if (also) TRY_OK(also(record));
    return record;
  });
}

namespace {

// Eligibility is judged before any existing record is looked for, so a voucher that is no longer
// eligible is refused even if it already has an IRN.
Result<EinvoiceRecord> generate_einvoice(AppState& state, const db::Connection& conn, std::string_view company_id,
                                         const std::string& voucher_id) {
  const std::string gstin = TRY(company_gstin(state, company_id));
  const ComplianceDecision decision = TRY(evaluate_einvoice_decision(conn, company_id, gstin, voucher_id));
  if (decision.decision == EligibilityDecision::NotEligible)
    return validation_error("e-Invoice is not applicable for this voucher: " + joined(decision.reasons));
  // The first detail, when there is one, is shown instead of the reasons; without details the
  // reasons are joined by ", ".
  if (decision.decision == EligibilityDecision::ReviewRequired)
    return validation_error("e-Invoice requires review before it can be generated: " +
                            (decision.details.empty() ? joined(decision.reasons) : decision.details.front()));
  return generate_einvoice_record(state, conn, company_id, gstin, voucher_id);
}

Result<db::Rows<EinvoiceRecord>> query_einvoices(const db::Connection& conn, std::string_view) {
  return conn.query_rows<EinvoiceRecord>(kListRecords);
}

// The reason is required before anything is looked up in the records. Trimming serves only this
// check: the provider, the record and the audit entry get the text as typed.
Status cancel_einvoice(AppState& state, const db::Connection& conn, std::string_view company_id,
                       const std::string& record_id, const std::string& reason) {
  const std::string gstin = TRY(company_gstin(state, company_id));
  if (trim_unicode_space(reason).empty()) return validation_error("A cancellation reason is required");
  // The query returns only active rows and does not select the status, so it is filled in as a
  // constant.
  auto found = conn.query_one(kActiveRecord, {record_id, company_id}, [](const db::Row& r) -> Result<StoredIrn> {
    return StoredIrn{TRY(r.text(0)), TRY(r.text(1)), "GENERATED"};
  });
  if (!found) return not_found_error("Active e-Invoice record not found");
  const std::unique_ptr<EinvoiceProvider> provider = TRY(provider_for_record(state, conn, company_id, gstin, *found));
  // The provider cancels first. If it refuses or fails, the function returns here and the record
  // stays GENERATED.
  TRY_OK(provider->cancel(found->irn, reason));
  // Own short transaction, after the provider call: no write lock across it.
  return db::in_transaction(conn, [&]() -> Status {
    // The audit entry is filed under the record id with the reason as its summary, whereas
    // generation files its entry under the voucher id.
    TRY(conn.execute(kCancelRecord, {reason, now_rfc3339(), record_id}));
    return write_audit_log(conn, company_id, "COMPLIANCE", record_id, "EINVOICE_CANCELLED", reason);
  });
}

Result<EinvoiceRecord> refresh_einvoice_status(AppState& state, const db::Connection& conn,
                                               std::string_view company_id, const std::string& record_id) {
  const std::string gstin = TRY(company_gstin(state, company_id));
  // Unlike cancel, this accepts a record in any status, because the status read here decides
  // whether the provider is asked at all.
  auto found = conn.query_one(kAnyRecord, {record_id, company_id}, [](const db::Row& r) -> Result<StoredIrn> {
    return StoredIrn{TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2))};
  });
  if (!found) return not_found_error("e-Invoice record not found");
  // A cancelled IRN stays cancelled: asking again must not make the voucher
  // locked, or its IRN usable, once more.
  if (codec::enum_from_name<ComplianceRecordStatus>(found->status) == ComplianceRecordStatus::Cancelled)
    return load_einvoice_record(conn, record_id);
  const std::unique_ptr<EinvoiceProvider> provider = TRY(provider_for_record(state, conn, company_id, gstin, *found));
  const std::string status = TRY(provider->status(found->irn));
  // The status is stored as the provider returned it. For a mock record that is GENERATED.
  TRY(conn.execute(kSetStatus, {status, record_id}));
  return load_einvoice_record(conn, record_id);
}

}  // namespace

// Binds the four commands to their names and grants. generate_einvoice_record is not bound: it is
// the C++ entry for callers that bring their own `also` and actor.
void register_einvoice_records(Registry& registry) {
  // A provider call may take seconds: these write in their own short
  // transactions after it, never holding the write lock across it.
  bind_company_command(registry, "generate_einvoice", &generate_einvoice,
                       {.grant = Grant{Module::Einvoice, Action::Create}});
  bind_company_list(registry, "list_einvoices", &query_einvoices,
                    {.grant = Grant{Module::Einvoice, Action::View}});
  bind_company_command(registry, "cancel_einvoice", &cancel_einvoice, {.grant = Grant{Module::Einvoice, Action::Cancel}});
  bind_company_command(registry, "refresh_einvoice_status", &refresh_einvoice_status,
                       {.grant = Grant{Module::Einvoice, Action::View}});
}

}  // namespace korva
