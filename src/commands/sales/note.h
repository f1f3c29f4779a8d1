// Credit and debit notes: create (draft or posted), edit (posted only), read
// and list; the one way a note comes into the books.
//
// The cores (create_credit_note_impl, create_debit_note_impl) build the note
// (note_builder.h) and post it through the engine in one transaction, stock
// never allowed below zero. They check no permission and queue nothing: the
// importers call them with the context they read themselves. The notes post
// into the local company file on every installation, a Team Mode client
// included.
//
// create_credit_note / create_debit_note, refusals in order:
//   "Company <id> not found", "Authentication required.", "You do not have access to this company.",
//   "You do not have permission to <POST|CREATE> <CREDIT_NOTE|DEBIT_NOTE>." (POST only for a status
//   exactly "POSTED"), "Financial year not found"; the company file's opening; the builder's;
//   the engine's (an outgoing debit note line with "Insufficient stock for ...").
// After the commit, a posted credit note queues its e-Invoice job and then its
// notification, a posted debit note only its notification; their failures are
// dropped and the posted note returned. Drafts and edits queue nothing.
// update_credit_note / update_debit_note: the same gate with EDIT, the note
// always saved as POSTED, then the builder's and the engine's edit refusals
// ("Posted voucher <id> not found", "Voucher type cannot be changed while editing", ...).
// get_note: NotFound "Voucher not found" for an id that is no note of the
// company, then VIEW of the note's own type. list_notes: "Voucher type must
// be CREDIT_NOTE or DEBIT_NOTE" for any other type, then VIEW of that type.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "commands/vouchers/document_gate.h"
#include "commands/sales/note_builder.h"
#include "commands/vouchers/simple_voucher.h"
#include "core/app_error.h"
#include "db/app_state.h"
#include "db/permission_catalogue.h"
#include "engine/voucher_engine.h"
#include "engine/voucher_records.h"

namespace korva {

// The stored note, then its totals, in one flat object. The grand total is
// the exact sum of the four before it.
struct NoteResult {
  Voucher voucher;
  Money taxable_paise;
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
  Money grand_total_paise;
};
KORVA_RECORD(NoteResult, FIELD_FLATTEN(voucher), FIELD(taxable_paise), FIELD(cgst_paise), FIELD(sgst_paise),
             FIELD(igst_paise), FIELD(grand_total_paise))

// ---- shared operations ----

// Build and post through the engine (in a savepoint of the caller's
// transaction when one is open).
// The prepare forms stop before the engine: the builder's draft, numbered
// from the sequence and without a hook, for an import that posts many
// through the engine's batch (create_vouchers).
Result<NoteResult> create_credit_note_impl(const db::Connection& conn, const DocumentScope& scope,
                                           const NewCreditNoteInput& input);
Result<NoteResult> create_debit_note_impl(const db::Connection& conn, const DocumentScope& scope,
                                          const NewDebitNoteInput& input);
Result<BulkVoucher> prepare_credit_note(const db::Connection& conn, const DocumentScope& scope,
                                        const NewCreditNoteInput& input);
Result<BulkVoucher> prepare_debit_note(const db::Connection& conn, const DocumentScope& scope,
                                       const NewDebitNoteInput& input);

// Where a posted note's follow-up work is handed on once it is written: a
// credit note goes to the compliance queue, and either note queues its
// customer messages. They are replaceable so that tests can
// watch them and make them fail. Commands run one at a time, so nothing else
// touches them meanwhile.
struct NoteQueueSteps {
  // (state, connection, company id, company GSTIN, voucher id, job type "EINVOICE")
  std::function<Status(AppState&, const db::Connection&, std::string_view, std::string_view, std::string_view,
                       std::string_view)>
      compliance_job;
  // (state, connection, company id, voucher id, voucher type)
  std::function<Status(AppState&, const db::Connection&, std::string_view, std::string_view, VoucherType)>
      posted_notifications;
};
NoteQueueSteps& note_queue_steps();

// ---- commands ----

// Bound with `.writes`: the posting and the jobs it queues run in the
// binding's transaction.
Result<NoteResult> create_credit_note(AppState& state, const db::Connection& conn, std::string_view company_id,
                                      NewCreditNoteInput input);
Result<NoteResult> create_debit_note(AppState& state, const db::Connection& conn, std::string_view company_id,
                                     NewDebitNoteInput input);
Result<NoteResult> update_credit_note(AppState& state, const db::Connection& conn, std::string_view company_id,
                                      const std::string& id, NewCreditNoteInput input);
Result<NoteResult> update_debit_note(AppState& state, const db::Connection& conn, std::string_view company_id,
                                     const std::string& id, NewDebitNoteInput input);
Result<Voucher> get_note(const db::Connection& conn, std::string_view company_id, const std::string& id);
// The notes of the type, written to the reply as their rows are read.
Result<db::Rows<VoucherSummary>> list_notes(const db::Connection& conn, std::string_view company_id,
                                            const std::string& voucher_type);

}  // namespace korva
