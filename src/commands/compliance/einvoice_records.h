// The company's e-Invoice records: one row per IRN obtained for a posted
// sales invoice or credit note, with the provider and environment that
// issued it, and the four commands over them (generate, list, cancel,
// refresh).
//
// Invariants kept here:
// - No transaction and no lock of the database is held while a provider is
//   called. The writes of one outcome (the record, its audit row and the
//   read-back; a cancel's update and audit row) form one transaction.
// - One generation per voucher at a time (the application state's lock,
//   held from the reuse look-up to the insert), and a voucher with a
//   GENERATED record gets that record back: no provider call, no row, no
//   audit row. Only "no row" means nothing to reuse; a failed look-up ends
//   the generation before any provider is asked.
// - An ambiguous generate is followed by the provider's look-up by
//   document; only when that finds nothing does the ambiguity reach the
//   caller. The fingerprint is of the document that was built.
// - A MOCK record is cancelled and refreshed by the mock whatever the
//   configuration says now; a SANDBOX or PRODUCTION record only while the
//   integration still names that environment (otherwise the portal would
//   keep a document the books call cancelled). A refresh leaves a CANCELLED
//   record as it is.
//
// Refusals: generate_einvoice "e-Invoice is not applicable for this
// voucher: <codes>", "e-Invoice requires review before it can be generated:
// <detail>", then the document's and the provider's; cancel_einvoice "A
// cancellation reason is required" (before the look-up), "Active e-Invoice
// record not found"; refresh_einvoice_status "e-Invoice record not found";
// cancel and refresh of a live record "This e-Invoice was issued in <env>;
// set the e-Invoice integration back to <env> to cancel or refresh it."
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "core/app_error.h"
#include "db/app_state.h"
#include "db/sqlite.h"

namespace korva {

struct EinvoiceRecord {
  std::string id;
  std::string source_voucher_id;
  std::string provider;
  std::string environment;
  std::string irn;
  std::string ack_no;
  std::string ack_date;
  std::optional<std::string> signed_qr_code;
  std::string status;
  bool is_test = false;
  std::optional<std::string> cancel_reason;
  std::optional<std::string> cancelled_at;
  std::string created_at;
};
KORVA_RECORD(EinvoiceRecord, FIELD(id), FIELD(source_voucher_id), FIELD(provider), FIELD(environment), FIELD(irn),
             FIELD(ack_no), FIELD(ack_date), FIELD_OPTIONAL(signed_qr_code), FIELD(status), FIELD(is_test),
             FIELD_OPTIONAL(cancel_reason), FIELD_OPTIONAL(cancelled_at), FIELD(created_at))

// A row of "SELECT * FROM e_invoice_records" by column name.
Result<EinvoiceRecord> einvoice_record_from_row(const db::Row& row);
// Any failure, a missing row included, is the Db error.
Result<EinvoiceRecord> load_einvoice_record(const db::Connection& conn, std::string_view record_id);

// Who the audit rows of the compliance work name. On the command thread,
// the logged-in session's user; on the Team Mode server's thread, which has
// no session of its own, the team session's user (by username, as every
// audit row names a user).
struct ComplianceActor {
  bool team_thread = false;
  std::optional<std::string> team_user;

  static ComplianceActor command_thread() { return {}; }
  static ComplianceActor team(std::optional<std::string> user_name) { return {true, std::move(user_name)}; }
};

// One company audit row of the compliance work on `conn`, naming the actor.
Status write_compliance_audit(const ComplianceActor& actor, const db::Connection& conn, std::string_view company_id,
                              std::string_view entity_id, std::string_view action, std::string_view summary);

// Writes that belong to the generation's outcome (a job's update and audit
// row), run in the same transaction as the new record, or in one of their
// own when an existing record is returned.
using EinvoiceOutcomeWrites = std::function<Status(const EinvoiceRecord&)>;

// The voucher's GENERATED e-Invoice, new or existing. `supplier_gstin` is
// the company's GSTIN, "" when it has none. An AmbiguousProviderResponse
// means the provider may have issued an IRN that no look-up found.
Result<EinvoiceRecord> generate_einvoice_record(AppState& state, const db::Connection& conn,
                                                std::string_view company_id, std::string_view supplier_gstin,
                                                std::string_view voucher_id,
                                                const EinvoiceOutcomeWrites& also = nullptr,
                                                const ComplianceActor& actor = ComplianceActor::command_thread());

}  // namespace korva
