/*
 * Carries the ITC commands: import, matching, listing, summary, export and exceptions go to the
 * report functions, while the review edits are single-column updates made here. Each edit passes
 * its count of changed rows to one helper, which turns zero into a not-found error. Linking and
 * ignoring read the record's names after the update and unlinking reads them before it, and all
 * three then write an audit row. None of these functions opens a transaction, so the update and
 * its audit row stay together through the binding.
 */
#include "commands/gst/itc.h"
#include "commands/gst/register.h"

#include <optional>

#include "auth/audit_log.h"
#include "codec/amount_bound.h"
#include "core/text.h"
#include "dispatch/command_binding.h"
#include "exchange/itc_file.h"
#include "reports/itc_import.h"
#include "reports/itc_matching.h"
#include "reports/itc_reconciliation.h"

namespace korva {

namespace {

constexpr std::string_view kRecordNotFound = "ITC reconciliation record not found";
constexpr std::string_view kEntity = "ITC_RECORD";

// The review columns are found by id alone (one company per file); the link
// and unlink also name the company, as the record carries it.
constexpr std::string_view kSetReviewed = "UPDATE itc_reconciliation_records SET reviewed = ?1 WHERE id = ?2";
constexpr std::string_view kSetNote = "UPDATE itc_reconciliation_records SET review_note = ?1 WHERE id = ?2";
constexpr std::string_view kSetIgnored = "UPDATE itc_reconciliation_records SET ignored_reason = ?1 WHERE id = ?2";
// With the company in the condition, a record of another company changes no row and is reported as
// not found.
constexpr std::string_view kSetLink =
    "UPDATE itc_reconciliation_records SET linked_voucher_id = ?1 WHERE id = ?2 AND company_id = ?3";
constexpr std::string_view kClearLink =
    "UPDATE itc_reconciliation_records SET linked_voucher_id = NULL WHERE id = ?1 AND company_id = ?2";
// A voucher id of another company returns no row, so link can refuse it before touching the
// record.
constexpr std::string_view kVoucherNumber = "SELECT voucher_number FROM vouchers WHERE id = ?1 AND company_id = ?2";

// What an audit row says of the record: its supplier and invoice.
constexpr std::string_view kRecordNames =
    "SELECT supplier_gstin, invoice_number, linked_voucher_id FROM itc_reconciliation_records WHERE id = ?1";

struct RecordNames {
  std::string supplier_gstin;
  std::string invoice_number;
  std::optional<std::string> linked_voucher_id;
};
KORVA_RECORD(RecordNames, FIELD(supplier_gstin), FIELD(invoice_number), FIELD_OPTIONAL(linked_voucher_id))

Status found(int64_t changed) {
  // SQLite counts the rows an UPDATE matches even when the new value equals the old one. Zero
  // therefore means that no record met the condition, and storing the same note twice still
  // succeeds.
  if (changed == 0) return not_found_error(std::string(kRecordNotFound));
  return {};
}

// An unknown id gives an empty optional and a failed query gives an error, so the caller decides
// what absence means.
Result<std::optional<RecordNames>> record_names(const db::Connection& conn, const std::string& record_id) {
  return conn.query_opt<RecordNames>(kRecordNames, {record_id});
}

// The names of a record just changed in this transaction.
Result<RecordNames> changed_record_names(const db::Connection& conn, const std::string& record_id) {
  auto names = TRY(record_names(conn, record_id));
  // The update before this call has already matched the row, so this is not expected to happen;
  // the test keeps the dereference below valid.
  if (!names) return not_found_error(std::string(kRecordNotFound));
  return std::move(*names);
}

// Supplier "G1" with invoice "A-7" gives "ITC record G1 invoice A-7"; the callers append what was
// done to it.
std::string describe(const RecordNames& r) {
  return "ITC record " + r.supplier_gstin + " invoice " + r.invoice_number;
}

// ---- the operations the commands bind ----

Result<ItcImportResult> import_records(const db::Connection& conn, std::string_view company_id,
                                       const std::string& source_period, const std::string& format,
                                       const std::string& content) {
  // The period is checked before the content is parsed, and the whole content is parsed before the
  // first record is stored. A bad period or an unreadable file therefore ends the import with
  // nothing written.
  TRY_OK(check_itc_source_period(source_period));
  const std::vector<ImportRecordJson> read = TRY(read_itc_file(format, content));
  return import_itc_records(conn, company_id, source_period, read);
}

Status reconcile(const db::Connection& conn, std::string_view company_id, const std::string& source_period,
                 const std::string& from_date, const std::string& to_date, std::optional<int64_t> tolerance_paise) {
  // The tolerance is in paise, so 100 allows one rupee. A given value is range-checked under its
  // argument name; an absent one skips the check and counts as 0.
  if (tolerance_paise) TRY_OK(codec::check_amount_argument("tolerancePaise", *tolerance_paise));
  return reconcile_itc_period(conn, company_id, source_period, from_date, to_date, tolerance_paise.value_or(0));
}

// The company id goes unused because the connection already belongs to one company; it stays in
// the signature to fit the other bound functions.
Result<ClassifiedItcRecords> list_records(const db::Connection& conn, std::string_view,
                                          const std::string& source_period) {
  return itc_records_of_period(conn, source_period);
}

Result<ItcSummary> summary(const db::Connection& conn, std::string_view, const std::string& source_period,
                           const std::string& from_date, const std::string& to_date) {
  return itc_summary_for_period(conn, source_period, from_date, to_date);
}

// The note is stored as given, without trimming or a test for blank text. Unlike linking and
// ignoring, this leaves no audit row.
Status add_note(const db::Connection& conn, std::string_view, const std::string& record_id, const std::string& note) {
  return found(TRY(conn.execute(kSetNote, {note, record_id})));
}

Status link(const db::Connection& conn, std::string_view company_id, const std::string& record_id,
            const std::string& voucher_id) {
  // A failure to read the voucher reads as "not in this company".
  auto number =
      conn.query_opt(kVoucherNumber, {voucher_id, company_id}, [](const db::Row& row) { return row.text(0); });
  // The first test catches a failed query and the second a query without a row; the double
  // dereference in the audit text is valid only after both.
  if (!number || !*number) return validation_error("Voucher not found in this company");
  // A record that already has a link is overwritten without complaint, and the audit row then
  // names only the new voucher.
  TRY_OK(found(TRY(conn.execute(kSetLink, {voucher_id, record_id, company_id}))));
  const RecordNames names = TRY(changed_record_names(conn, record_id));
  return write_audit_log(conn, company_id, kEntity, record_id, "LINKED",
                         describe(names) + " linked to voucher " + **number + " (" + voucher_id + ")");
}

Status unlink(const db::Connection& conn, std::string_view company_id, const std::string& record_id) {
  // Read before the update, because clearing the link loses the voucher id that the audit text has
  // to name.
  const auto before = TRY(record_names(conn, record_id));
  // The condition does not ask whether a link exists. A record without one still counts as
  // changed, so the command succeeds and its audit row says that no voucher was linked.
  TRY_OK(found(TRY(conn.execute(kClearLink, {record_id, company_id}))));
  if (!before) return not_found_error(std::string(kRecordNotFound));
  const std::string from = before->linked_voucher_id ? "unlinked from voucher " + *before->linked_voucher_id
                                                      : "unlinked (no voucher was linked)";
  return write_audit_log(conn, company_id, kEntity, record_id, "UNLINKED", describe(*before) + " " + from);
}

Status ignore(const db::Connection& conn, std::string_view company_id, const std::string& record_id,
              const std::string& reason) {
  // A reason of spaces alone is refused before any row changes. This matters beyond this command,
  // since the period status counts a record as settled as soon as a reason is present.
  if (trim_unicode_space(reason).empty()) return validation_error("An ignore reason is required");
  // The reason is stored as given, spaces and all.
  TRY_OK(found(TRY(conn.execute(kSetIgnored, {reason, record_id}))));
  const RecordNames names = TRY(changed_record_names(conn, record_id));
  return write_audit_log(conn, company_id, kEntity, record_id, "IGNORED", describe(names) + " ignored: " + reason);
}

Result<std::string> export_csv(const db::Connection& conn, std::string_view, const std::string& source_period) {
  return itc_records_csv(conn, source_period);
}

Result<GstExceptionRows> exceptions(const db::Connection& conn, std::string_view, const std::string& source_period) {
  return gst_exceptions(conn, source_period);
}

}  // namespace

// Sets the flag in either direction and writes no audit row; review_tax_center_itc_record is the
// variant that only sets it and records the review.
Status set_itc_record_reviewed(const db::Connection& conn, std::string_view, const std::string& record_id,
                               bool reviewed) {
  return found(TRY(conn.execute(kSetReviewed, {reviewed, record_id})));
}

void register_itc(Registry& registry) {
  const Grant create{Module::GstReturn, Action::Create};
  const Grant edit{Module::GstReturn, Action::Edit};
  const Grant view{Module::GstReturn, Action::View};
  // An entry whose function changes rows needs .writes = true, as the functions rely on the
  // binding for their transaction.
  bind_company_command(registry, "import_itc_records", &import_records, {.grant = create, .writes = true});
  bind_company_command(registry, "reconcile_itc", &reconcile, {.grant = edit, .writes = true});
  bind_company_list(registry, "list_itc_records", &list_records, {.grant = view});
  bind_company_command(registry, "itc_summary", &summary, {.grant = view});
  bind_company_command(registry, "mark_itc_record_reviewed", &set_itc_record_reviewed, {.grant = edit, .writes = true});
  bind_company_command(registry, "add_itc_record_review_note", &add_note, {.grant = edit, .writes = true});
  bind_company_command(registry, "link_itc_record_to_voucher", &link, {.grant = edit, .writes = true});
  bind_company_command(registry, "unlink_itc_record_voucher", &unlink, {.grant = edit, .writes = true});
  bind_company_command(registry, "ignore_itc_record", &ignore, {.grant = edit, .writes = true});
  bind_company_command(registry, "export_itc_records_csv", &export_csv,
                       {.grant = Grant{Module::GstReturn, Action::Export}});
  bind_company_list(registry, "gst_exception_dashboard", &exceptions, {.grant = Grant{Module::GstReports, Action::View}});
}

}  // namespace korva
