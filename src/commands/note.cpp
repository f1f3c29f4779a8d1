/*
 * Creates, edits, reads and lists credit and debit notes. Each create or edit passes the document
 * gate, opens the company database, has the note builder turn the input into a priced draft, and
 * hands that draft to the voucher engine, which stores it. The two note types share the
 * create_note and update_note templates and differ in the module, the builder and the engine call
 * passed in. A note created as posted then goes through after_posting, whose steps are held in one
 * process-wide table.
 */
#include "commands/note.h"

#include "auth/access.h"
#include "auth/company_gate.h"
#include "commands/compliance_jobs.h"
#include "commands/sales_invoice.h"
#include "db/queries_masters.h"
#include "dispatch/command_binding.h"
#include "engine/voucher_change.h"
#include "engine/voucher_engine.h"
#include "engine/voucher_store.h"

namespace korva {

namespace {

// The company is part of the lookup, so the id of a voucher belonging to another company finds no
// row.
constexpr std::string_view kVoucherType = "SELECT voucher_type FROM vouchers WHERE id = ?1 AND company_id = ?2";

// The module of a note type; none for any other text.
std::optional<Module> note_module(std::string_view voucher_type) {
  // The match is exact, case included. The result decides which permission is asked, so a new note
  // type has to be added here before get_note and list_notes accept it.
  if (voucher_type == "CREDIT_NOTE") return Module::CreditNote;
  if (voucher_type == "DEBIT_NOTE") return Module::DebitNote;
  return std::nullopt;
}


Result<NoteResult> result_of(Voucher voucher, const NoteBuild& build) {
  NoteResult r;
  r.voucher = std::move(voucher);
  r.taxable_paise = build.taxable_paise;
  r.cgst_paise = build.cgst_paise;
  r.sgst_paise = build.sgst_paise;
  r.igst_paise = build.igst_paise;
  // The builders have already run this same sum before the voucher was written, so a total that is
  // too large is refused there and not after the write. For example 100000 + 9000 + 9000 + 0 gives
  // 118000 paise.
  r.grand_total_paise = TRY(note_grand_total(build));
  return r;
}

// Posting at once needs the Post right. Any status other than exactly POSTED, such as a draft,
// asks for Create.
Action create_action(const std::string& status) { return status == "POSTED" ? Action::Post : Action::Create; }

// The work after a posted note's commit, one step after the other on the
// same connection, each whatever the one before returned; the note stands
// whatever happens to its jobs. Only a credit note goes to the e-Invoice
// queue.
void after_posting(AppState& state, const db::Connection& conn, std::string_view company_id, const Voucher& note) {
  const NoteQueueSteps& steps = note_queue_steps();
  const std::string& id = note.header.id;
  if (note.header.voucher_type == "CREDIT_NOTE") {
    // The GSTIN is read from the master record only in this branch, so a debit note is posted
    // without that read.
    const std::string gstin = company_gstin_from_master(state, company_id);
    (void)steps.compliance_job(state, conn, company_id, gstin, id, "EINVOICE");
  }
  (void)steps.posted_notifications(conn, company_id, id, note.header.voucher_type);
}

// The create command of either note: gate, file, core, then the follow-ups
// of a posted note.
template <class Input, class Core>
Result<NoteResult> create_note(AppState& state, const std::string& company_id, const Input& input, Module module,
                               Core core) {
  // The gate runs before the company database is opened, and the scope it returns supplies the
  // company state for the tax split and the posting scope for the engine.
  const DocumentScope scope =
      TRY(document_gate(state, company_id, Grant{module, create_action(input.status)}, input.financial_year_id));
  const db::Connection conn = TRY(open_company_db(state, company_id));
  NoteResult result = TRY(core(conn, scope, input));
  // The status tested is that of the voucher the engine returned, not the one in the input. A
  // failure in core has already returned through TRY, so nothing is queued for a note that was not
  // stored.
  if (result.voucher.header.status == "POSTED") after_posting(state, conn, company_id, result.voucher);
  return result;
}

// The edit command of either note: gate, file, build, the engine's edit.
// Nothing is queued after an edit.
template <class Input, class Build, class Update>
Result<NoteResult> update_note(AppState& state, const std::string& company_id, const std::string& id, Input input,
                               Module module, Build build_note, Update update_posted) {
  const DocumentScope scope =
      TRY(document_gate(state, company_id, Grant{module, Action::Edit}, input.financial_year_id));
  const db::Connection conn = TRY(open_company_db(state, company_id));
  // An edit always leaves the note posted, whatever the input says.
  input.status = "POSTED";
  // The builder copies input.status into the draft, so the override above has to come before this
  // call. The note is priced again from the input's lines, and no amounts are carried over from
  // the stored note.
  const NoteBuild build = TRY(build_note(conn, scope.company_state, input));
  return result_of(TRY(update_posted(conn, document_posting_scope(scope), id, build.draft)), build);
}

}  // namespace

// ---- shared operations ----


Result<NoteResult> create_credit_note_impl(const db::Connection& conn, const DocumentScope& scope,
                                           const NewCreditNoteInput& input) {
  const NoteBuild build = TRY(build_credit_note_voucher(conn, scope.company_state, input));
  return result_of(TRY(create_voucher(conn, document_posting_scope(scope), build.draft)), build);
}

Result<NoteResult> create_debit_note_impl(const db::Connection& conn, const DocumentScope& scope,
                                           const NewDebitNoteInput& input) {
  const NoteBuild build = TRY(build_debit_note_voucher(conn, scope.company_state, input));
  return result_of(TRY(create_voucher(conn, document_posting_scope(scope), build.draft)), build);
}

// Hands out a mutable reference to one static table, built on the first call. Whoever replaces a
// step changes it for all later postings in the process.
NoteQueueSteps& note_queue_steps() {
  static NoteQueueSteps steps{
      [](AppState& state, const db::Connection& conn, std::string_view company_id, std::string_view gstin,
         std::string_view voucher_id, std::string_view job) -> Status {
        // The value of a successful enqueue is dropped here, because a step reports only success
        // or failure.
        TRY(enqueue_compliance_jobs(state, conn, company_id, gstin, voucher_id, job));
        return {};
      },
      [](const db::Connection&, std::string_view, std::string_view, std::string_view) -> Status { return {}; },
  };
  return steps;
}

// ---- commands ----

Result<NoteResult> create_credit_note(AppState& state, const std::string& company_id, NewCreditNoteInput input) {
  return create_note(state, company_id, input, Module::CreditNote, &create_credit_note_impl);
}

Result<NoteResult> create_debit_note(AppState& state, const std::string& company_id, NewDebitNoteInput input) {
  return create_note(state, company_id, input, Module::DebitNote, &create_debit_note_impl);
}

Result<NoteResult> update_credit_note(AppState& state, const std::string& company_id, const std::string& id,
                                      NewCreditNoteInput input) {
  // The input is moved in because update_note takes it by value and overwrites its status.
  // create_note only reads its input and takes it by reference.
  return update_note(state, company_id, id, std::move(input), Module::CreditNote, &build_credit_note_voucher,
                     &update_posted_credit_note);
}

Result<NoteResult> update_debit_note(AppState& state, const std::string& company_id, const std::string& id,
                                     NewDebitNoteInput input) {
  return update_note(state, company_id, id, std::move(input), Module::DebitNote, &build_debit_note_voucher,
                     &update_posted_debit_note);
}

// A voucher of another type reads as no such note; the permission asked is
// the stored note's own type's.
Result<Voucher> get_note(AppState& state, const std::string& company_id, const std::string& id) {
  const db::Connection conn = TRY(open_company_db(state, company_id));
  // The type has to be read before the permission check, since it selects the module to ask for.
  // An id with no row and an id of, say, a sales invoice both end in the same not-found error
  // below.
  const auto type = TRY(conn.query_opt(kVoucherType, {id, company_id}, [](const db::Row& r) { return r.text(0); }));
  const auto module = type ? note_module(*type) : std::nullopt;
  if (!module) return not_found_error("Voucher not found");
  TRY_OK(require_company_permission(state, company_id, Grant{*module, Action::View}));
  return load_voucher(conn, id);
}

Result<std::vector<VoucherSummary>> list_notes(AppState& state, const std::string& company_id,
                                               const std::string& voucher_type) {
  // The type is checked first, so an unknown one is refused before the database is opened.
  const auto module = note_module(voucher_type);
  if (!module) return validation_error("Voucher type must be CREDIT_NOTE or DEBIT_NOTE");
  // The module is known from the argument here, so opening and checking the permission can be one
  // call, which get_note cannot do.
  const db::Connection conn = TRY(open_company_db_with_permission(state, company_id, Grant{*module, Action::View}));
  return list_vouchers_of_type(conn, voucher_type);
}

void register_note(Registry& registry) {
  bind_command(registry, "create_credit_note", &create_credit_note);
  bind_command(registry, "create_debit_note", &create_debit_note);
  bind_command(registry, "update_credit_note", &update_credit_note);
  bind_command(registry, "update_debit_note", &update_debit_note);
  bind_command(registry, "get_note", &get_note);
  bind_command(registry, "list_notes", &list_notes);
}

}  // namespace korva
