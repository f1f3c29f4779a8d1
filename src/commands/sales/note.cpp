/*
 * Carries credit and debit notes from the command binding to the voucher engine and back. A create
 * command reads the document scope, has the builder price the note into a draft, lets the engine
 * store it, and then runs the follow-ups if the stored note is posted. An edit takes the same path
 * with the engine's update and no follow-ups. Both kinds of note share the create_note and
 * update_note templates and differ in the core, builder or engine function passed in. The grant
 * functions run as the binding's gate, so the operations themselves check no permission.
 */
#include "commands/sales/note.h"
#include "commands/sales/register.h"

#include "auth/access.h"
#include "auth/company_gate.h"
#include "commands/compliance/compliance_jobs.h"
#include "commands/notifications/notification_hooks.h"
#include "commands/sales/sales_invoice.h"
#include "db/queries_masters.h"
#include "dispatch/command_binding.h"
#include "engine/voucher_change.h"
#include "engine/voucher_engine.h"
#include "engine/voucher_store.h"
#include "commands/vouchers/voucher_list_sql.h"

namespace korva {

namespace {

// Both the id and the company must match, so a voucher of another company reads as missing. The
// order of the parameters is id, then company.
constexpr std::string_view kVoucherType = "SELECT voucher_type FROM vouchers WHERE id = ?1 AND company_id = ?2";

// The module of a note type; none for any other text.
std::optional<Module> note_module(std::string_view voucher_type) {
  // Text that names no voucher type matches neither comparison and ends as none, just like a
  // voucher type that is not a note.
  const auto type = codec::enum_from_name<VoucherType>(voucher_type);
  if (type == VoucherType::CreditNote) return Module::CreditNote;
  if (type == VoucherType::DebitNote) return Module::DebitNote;
  return std::nullopt;
}


// The totals come from the build that produced the draft, not from the stored voucher, so the
// caller must pass the very build that was posted. The grand total goes through note_grand_total,
// the same function that set the party's entry, so the reply and the ledger agree.
Result<NoteResult> result_of(Voucher voucher, const NoteBuild& build) {
  NoteResult r;
  r.voucher = std::move(voucher);
  r.taxable_paise = build.taxable_paise;
  r.cgst_paise = build.cgst_paise;
  r.sgst_paise = build.sgst_paise;
  r.igst_paise = build.igst_paise;
  r.grand_total_paise = TRY(note_grand_total(build));
  return r;
}

// The work after a posted note is written, in the posting's transaction: one
// step after the other on the same connection, each in a savepoint of its own
// whose failure is ignored; the note stands whatever happens to its jobs.
// Only a credit note goes to the e-Invoice queue.
void after_posting(AppState& state, const db::Connection& conn, std::string_view company_id, const Voucher& note) {
  // Looked up at each posting instead of being kept, so a step replaced through note_queue_steps
  // takes effect from the next posted note.
  const NoteQueueSteps& steps = note_queue_steps();
  const std::string& id = note.header.id;
  if (note.header.voucher_type == VoucherType::CreditNote) {
    const std::string gstin = company_gstin_from_master(state, company_id);
    (void)db::in_transaction(conn, [&] { return steps.compliance_job(state, conn, company_id, gstin, id, "EINVOICE"); });
  }
  (void)db::in_transaction(conn, [&] {
    return steps.posted_notifications(state, conn, company_id, id, note.header.voucher_type);
  });
}

// The create command of either note behind the binding's gate: its scope,
// the core, then the follow-ups of a posted note.
template <class Input, class Core>
Result<NoteResult> create_note(AppState& state, const db::Connection& conn, std::string_view company_id,
                               const Input& input, Core core) {
  // Read before the core runs, so an unknown financial year is refused before the note's party or
  // lines are looked at.
  const DocumentScope scope = TRY(read_document_scope(state, company_id, input.financial_year_id));
  NoteResult result = TRY(core(conn, scope, input));
  // The test is on the status of the voucher the engine returned, not on the text in the input; a
  // draft leaves here with nothing queued.
  if (result.voucher.header.status == VoucherStatus::Posted) after_posting(state, conn, company_id, result.voucher);
  return result;
}

// The edit command of either note: its scope, the build, the engine's edit.
// Nothing is queued after an edit.
template <class Input, class Build, class Update>
Result<NoteResult> update_note(AppState& state, const db::Connection& conn, std::string_view company_id,
                               const std::string& id, Input input, Build build_note, Update update_posted) {
  // `input` is taken by value because its status is overwritten below. That has to happen before
  // the build, which copies the status into the draft.
  const DocumentScope scope = TRY(read_document_scope(state, company_id, input.financial_year_id));
  // An edit always leaves the note posted, whatever the input says.
  input.status = "POSTED";
  const NoteBuild build = TRY(build_note(conn, scope.company_state, input));
  // The build outlives the engine call because its tax totals are needed again for the reply.
  return result_of(TRY(update_posted(conn, document_posting_scope(scope), id, build.draft)), build);
}

Result<std::optional<Grant>> credit_note_grant(const db::Connection&, std::string_view,
                                               const NewCreditNoteInput& input) {
  // The grant depends on what is sent: the status decides whether posting or only creating is
  // asked for. That is why the create commands use a function here while the edits have a fixed
  // grant.
  return document_create_grant(Module::CreditNote, input.status);
}

Result<std::optional<Grant>> debit_note_grant(const db::Connection&, std::string_view,
                                              const NewDebitNoteInput& input) {
  return document_create_grant(Module::DebitNote, input.status);
}

// Only the two note types are listed, each under its own module's VIEW.
Result<std::optional<Grant>> listed_note_grant(const db::Connection&, std::string_view,
                                               const std::string& voucher_type) {
  const auto module = note_module(voucher_type);
  // An unsupported type is refused here, before any permission is looked at, and so does not reach
  // list_notes.
  if (!module) return validation_error("Voucher type must be CREDIT_NOTE or DEBIT_NOTE");
  return Grant{*module, Action::View};
}

// A voucher of another type reads as no such note (the operation says so);
// the permission asked is the stored note's own type's.
Result<std::optional<Grant>> stored_note_grant(const db::Connection& conn, std::string_view company_id,
                                               const std::string& id) {
  const auto type = TRY(conn.query_opt(kVoucherType, {id, company_id}, [](const db::Row& r) { return r.text(0); }));
  const auto module = type ? note_module(*type) : std::nullopt;
  // An empty grant asks for no permission and leaves the refusal to get_note, which repeats the
  // same query and test. The two must stay in step: a type accepted there but not here would be
  // read without a VIEW check.
  if (!module) return std::optional<Grant>();
  return Grant{*module, Action::View};
}

}  // namespace

// ---- shared operations ----


Result<NoteResult> create_credit_note_impl(const db::Connection& conn, const DocumentScope& scope,
                                           const NewCreditNoteInput& input) {
  const NoteBuild build = TRY(build_credit_note_voucher(conn, scope.company_state, input));
  // Whether this makes a draft or a posted note is already settled in build.draft.status, which
  // the builder took from the input.
  return result_of(TRY(create_voucher(conn, document_posting_scope(scope), build.draft)), build);
}

Result<NoteResult> create_debit_note_impl(const db::Connection& conn, const DocumentScope& scope,
                                           const NewDebitNoteInput& input) {
  const NoteBuild build = TRY(build_debit_note_voucher(conn, scope.company_state, input));
  return result_of(TRY(create_voucher(conn, document_posting_scope(scope), build.draft)), build);
}

Result<BulkVoucher> prepare_credit_note(const db::Connection& conn, const DocumentScope& scope,
                                        const NewCreditNoteInput& input) {
  // Only the company state is used from the scope, and the tax totals are dropped: the batch takes
  // the draft alone.
  return BulkVoucher{TRY(build_credit_note_voucher(conn, scope.company_state, input)).draft, std::nullopt, {}};
}

Result<BulkVoucher> prepare_debit_note(const db::Connection& conn, const DocumentScope& scope,
                                       const NewDebitNoteInput& input) {
  return BulkVoucher{TRY(build_debit_note_voucher(conn, scope.company_state, input)).draft, std::nullopt, {}};
}

// The static is set up with the real steps on first use and then shared by the whole process. The
// reference can be written through, so a replacement stays in force until someone puts the old
// step back.
NoteQueueSteps& note_queue_steps() {
  static NoteQueueSteps steps{
      [](AppState& state, const db::Connection& conn, std::string_view company_id, std::string_view gstin,
         std::string_view voucher_id, std::string_view job) -> Status {
        // The success value is dropped and an error is passed on, so after_posting's savepoint
        // sees a plain Status.
        TRY(enqueue_compliance_jobs(state, conn, company_id, gstin, voucher_id, job));
        return {};
      },
      [](AppState& state, const db::Connection& conn, std::string_view company_id, std::string_view voucher_id,
         VoucherType note_type) -> Status {
        TRY(enqueue_note_posted_notifications(NotificationActor::command_thread(state), conn, company_id, voucher_id,
                                              note_type));
        return {};
      },
  };
  return steps;
}

// ---- commands ----

Result<NoteResult> create_credit_note(AppState& state, const db::Connection& conn, std::string_view company_id,
                                      NewCreditNoteInput input) {
  // Only the core differs between the two create commands; the follow-ups tell the notes apart by
  // the stored voucher type.
  return create_note(state, conn, company_id, input, &create_credit_note_impl);
}

Result<NoteResult> create_debit_note(AppState& state, const db::Connection& conn, std::string_view company_id,
                                     NewDebitNoteInput input) {
  return create_note(state, conn, company_id, input, &create_debit_note_impl);
}

Result<NoteResult> update_credit_note(AppState& state, const db::Connection& conn, std::string_view company_id,
                                      const std::string& id, NewCreditNoteInput input) {
  // The builder and the engine's edit must be of the same kind: the builder fixes the draft's
  // voucher type and the update expects a posted note of that type.
  return update_note(state, conn, company_id, id, std::move(input), &build_credit_note_voucher,
                     &update_posted_credit_note);
}

Result<NoteResult> update_debit_note(AppState& state, const db::Connection& conn, std::string_view company_id,
                                     const std::string& id, NewDebitNoteInput input) {
  return update_note(state, conn, company_id, id, std::move(input), &build_debit_note_voucher,
                     &update_posted_debit_note);
}

Result<Voucher> get_note(const db::Connection& conn, std::string_view company_id, const std::string& id) {
  const auto type = TRY(conn.query_opt(kVoucherType, {id, company_id}, [](const db::Row& r) { return r.text(0); }));
  // load_voucher is given the id alone, without company or type. This test is therefore what keeps
  // a sales invoice, or another company's note, from being returned by its id.
  if (!type || !note_module(*type)) return not_found_error("Voucher not found");
  return load_voucher(conn, id);
}

// Joined once at start-up, since the text is the same for both kinds of note; the type is its
// bound parameter.
const std::string kNotesOfType =
    std::string(kNoteSummariesFrom) + " WHERE v.voucher_type = ?1" + std::string(kVoucherListOrder);

// The type is not checked here. Anyone calling this without the binding must pass one of the two
// note types, as listed_note_grant ensures for the command.
Result<db::Rows<VoucherSummary>> list_notes(const db::Connection& conn, std::string_view,
                                            const std::string& voucher_type) {
  const db::Value params[] = {voucher_type};
  return conn.query_rows<VoucherSummary>(kNotesOfType, params);
}

void register_note(Registry& registry) {
  // `.writes` gives the create commands the transaction in which after_posting nests its
  // savepoints.
  bind_company_command(registry, "create_credit_note", &create_credit_note, {.writes = true}, &credit_note_grant);
  bind_company_command(registry, "create_debit_note", &create_debit_note, {.writes = true}, &debit_note_grant);
  // An edit always ends as a posted note, so nothing in the input can change the permission and
  // the grant is fixed.
  bind_company_command(registry, "update_credit_note", &update_credit_note,
                       {.grant = Grant{Module::CreditNote, Action::Edit}, .writes = true});
  bind_company_command(registry, "update_debit_note", &update_debit_note,
                       {.grant = Grant{Module::DebitNote, Action::Edit}, .writes = true});
  // The two reads are bound without `.writes`; their grant depends on the note's type, which is
  // looked up for an id and taken from the argument for a list.
  bind_company_command(registry, "get_note", &get_note, {}, &stored_note_grant);
  bind_company_list(registry, "list_notes", &list_notes, {}, &listed_note_grant);
}

}  // namespace korva
