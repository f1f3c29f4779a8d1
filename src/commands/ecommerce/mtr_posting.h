// Posting an MTR import session into the books, and what became of it.
//
// commit_mtr_import builds the session's voucher groups again from its stored
// records and posts them: a sale as a posted sales invoice whose reference is
// the marketplace number, a refund as a posted credit note carrying the
// original number and date. Every group ends POSTED, ALREADY_POSTED,
// UNMAPPED_ITEMS or FAILED; a refused group never stops the others. A
// refund posts its credit note whether or not its sale is in the books; when
// it is not (a report of the refund alone, a sale that did not post), the
// result warns, naming the invoice. The
// groups that reach their voucher go through the engine's batch, some
// hundreds to a transaction (import_road.h); should anything of a batch fail,
// it is rolled back and its groups posted again each on its own, so every
// group ends as posting it alone ends it.
//
// Exactly once: a group's voucher, its POSTED row and the marking of its
// records are written in one transaction, so a voucher never exists without
// the row that keeps its group from being posted again, whatever fails or
// crashes in between. An outcome reached before any voucher is written in a
// transaction of its own. A party ledger made for a group is committed
// before the voucher and stays when the group then fails; the next attempt
// finds it.
//
// Re-attempts: a group's row is kept once per company, source and key. A
// FAILED or UNMAPPED_ITEMS row is overwritten by the next attempt and moves
// to that attempt's session, so the history shows each group where it
// stands now; a POSTED row is never changed.
//
// Refusals of the command before any group, in order: "Server connection is
// required to post this voucher." (Team Mode client), "Company <id> not
// found", "Authentication required.", "You do not have access to this
// company.", "You do not have permission to POST SALES.", "Financial year not
// found", then the company file's opening. Without CREDIT_NOTE POST a
// credit-note group is FAILED with that permission's text. The cores queue
// nothing after a posting (no e-Invoice job, no notification).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "commands/vouchers/document_gate.h"
#include "core/app_error.h"
#include "db/sqlite.h"

namespace korva {

// What became of a group. The import errors read back only the FAILED and
// UNMAPPED_ITEMS rows, so a stored group always decodes.
enum class MtrGroupStatus { Posted, AlreadyPosted, UnmappedItems, Failed };
KORVA_ENUM_NAMES(MtrGroupStatus, {MtrGroupStatus::Posted, "POSTED"}, {MtrGroupStatus::AlreadyPosted, "ALREADY_POSTED"},
                 {MtrGroupStatus::UnmappedItems, "UNMAPPED_ITEMS"}, {MtrGroupStatus::Failed, "FAILED"})

struct MtrGroupOutcome {
  std::string group_key;
  std::string voucher_number;  // the marketplace's number, not the books'
  MtrGroupStatus status = MtrGroupStatus::Failed;
  std::optional<std::string> posted_voucher_id;
  std::optional<std::string> error;
};
KORVA_RECORD(MtrGroupOutcome, FIELD(group_key), FIELD(voucher_number), FIELD(status), FIELD_OPTIONAL(posted_voucher_id),
             FIELD_OPTIONAL(error))

struct MtrCommitResult {
  std::string session_id;
  int64_t group_count = 0;
  int64_t posted_count = 0;
  int64_t already_posted_count = 0;
  int64_t unmapped_items_count = 0;
  int64_t failed_count = 0;
  std::vector<MtrGroupOutcome> outcomes;
  // One line for each refund posted by this commit whose sale is not in the
  // books (no posted sales invoice numbered, or referring to, the invoice the
  // refund names), in group order.
  std::vector<std::string> warnings;
};
KORVA_RECORD(MtrCommitResult, FIELD(session_id), FIELD(group_count), FIELD(posted_count), FIELD(already_posted_count),
             FIELD(unmapped_items_count), FIELD(failed_count), FIELD(outcomes), FIELD(warnings))

struct MtrImportHistoryRow {
  std::string session_id;
  std::string file_label;
  std::string imported_at;
  int64_t record_count = 0;
  int64_t skipped_cancel_count = 0;
  int64_t skipped_unknown_type_count = 0;
  int64_t posted_count = 0;
  int64_t failed_count = 0;
  int64_t unmapped_count = 0;
};
KORVA_RECORD(MtrImportHistoryRow, FIELD(session_id), FIELD(file_label), FIELD(imported_at), FIELD(record_count),
             FIELD(skipped_cancel_count), FIELD(skipped_unknown_type_count), FIELD(posted_count), FIELD(failed_count),
             FIELD(unmapped_count))

// ---- shared operations, on the caller's connection (outside a transaction) ----

// The groups of the session, each posted in its own transaction. Ends the
// call with its error, keeping earlier groups' work, when the records cannot
// be loaded, the already-posted test fails, or a group's row or its records
// cannot be written. `credit_notes` is the caller's CREDIT_NOTE POST check.
Result<MtrCommitResult> post_mtr_voucher_groups(const db::Connection& conn, const DocumentScope& scope,
                                                const std::string& financial_year_id, const std::string& session_id,
                                                const Status& credit_notes);

// The company's MTR sessions, newest first (ties by id), with the session's
// group rows counted by status.
Result<db::Rows<MtrImportHistoryRow>> query_mtr_import_history(const db::Connection& conn,
                                                               std::string_view company_id);
// The session's FAILED and UNMAPPED_ITEMS rows by marketplace number as text,
// then group key.
Result<db::Rows<MtrGroupOutcome>> query_mtr_import_errors(const db::Connection& conn, std::string_view company_id,
                                                          const std::string& session_id);

}  // namespace korva
