// Bank statements: importing a bank's comma-separated statement as lines of
// one bank (or cash) ledger, listing them, and matching them with the
// ledger's own receipt, payment and contra entries.
//
// Invariants kept here:
// - A line is stored once per ledger: its fingerprint (date, description and
//   reference lower-cased, amounts in paise) is unique for the company and
//   ledger, so an overlapping statement can be imported again. The k-th
//   repeat (k >= 2) of one fingerprint inside one text gets "|k" appended:
//   two genuine identical charges of a day are both kept, and importing the
//   same text again still skips both.
// - A CONFIRMED line holds a RECONCILED entry of its own ledger in a posted
//   voucher. Moving the line on (confirming it to another entry, ignoring
//   it) first sets that entry back to UNRECONCILED while it is still
//   reconciled on the line's date, so no entry stays locked by a match that
//   no longer exists.
// - Every command makes all its writes in one transaction: a bad row, a
//   refused entry or a database failure leaves nothing behind.
//
// Reconciling an entry is an edit of its voucher: confirming needs EDIT on
// the entry's voucher type, ignoring a confirmed line the same for the entry
// it releases, and a matching run EDIT on RECEIPT, PAYMENT and CONTRA.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

// The life of a statement line. UNMATCHED, SUGGESTED and AMBIGUOUS are open
// (a matching run recomputes them); CONFIRMED and IGNORED are left only by
// the user.
enum class BankLineStatus { Unmatched, Suggested, Ambiguous, Confirmed, Ignored };
KORVA_ENUM_NAMES(BankLineStatus, {BankLineStatus::Unmatched, "UNMATCHED"}, {BankLineStatus::Suggested, "SUGGESTED"},
                 {BankLineStatus::Ambiguous, "AMBIGUOUS"}, {BankLineStatus::Confirmed, "CONFIRMED"},
                 {BankLineStatus::Ignored, "IGNORED"})

struct BankStatementLine {
  std::string id;
  std::string txn_date;  // YYYY-MM-DD
  std::string description;
  std::optional<std::string> reference;
  Money debit_paise;
  Money credit_paise;
  std::string status;  // a BankLineStatus name
  std::optional<std::string> suggested_voucher_entry_id;
  std::optional<std::string> suggested_voucher_number;  // read with the line, never stored
  std::optional<std::string> matched_voucher_entry_id;
};
KORVA_RECORD(BankStatementLine, FIELD(id), FIELD(txn_date), FIELD(description), FIELD_OPTIONAL(reference),
             FIELD(debit_paise), FIELD(credit_paise), FIELD(status), FIELD_OPTIONAL(suggested_voucher_entry_id),
             FIELD_OPTIONAL(suggested_voucher_number), FIELD_OPTIONAL(matched_voucher_entry_id))

// A line with its suggested entry's voucher number, read in one statement
// whatever the list's length; the listings add their condition and order.
inline constexpr std::string_view kBankStatementLinesFrom =
    R"sql(SELECT l.id, l.txn_date, l.description, l.reference, l.debit_paise,
       l.credit_paise, l.status, l.suggested_voucher_entry_id, v.voucher_number AS suggested_voucher_number,
       l.matched_voucher_entry_id
  FROM bank_statement_lines l
  LEFT JOIN voucher_entries e ON e.id = l.suggested_voucher_entry_id
  LEFT JOIN vouchers v ON v.id = e.voucher_id)sql";

struct BankImportResult {
  std::string batch_id;
  int64_t imported = 0;
  int64_t skipped_duplicates = 0;
};
KORVA_RECORD(BankImportResult, FIELD(batch_id), FIELD(imported), FIELD(skipped_duplicates))

struct BankMatchSuggestionSummary {
  int64_t auto_confirmed = 0;
  int64_t suggested = 0;
  int64_t ambiguous = 0;
  int64_t unmatched = 0;
};
KORVA_RECORD(BankMatchSuggestionSummary, FIELD(auto_confirmed), FIELD(suggested), FIELD(ambiguous),
             FIELD(unmatched))

// The largest statement text read, in UTF-8 bytes.
inline constexpr size_t kBankStatementMaxBytes = 5'242'880;

// ---- shared operations (caller's connection, no transaction of their own) ----

// The body of import_bank_statement. Refusals, in order: NotFound
// "Bank/Cash ledger not found" (any ledger of the company), Validation "Bank
// statement file is too large (5MB limit)", then the first bad row's message.
// The first non-blank line is a header and is not read; rows are numbered
// from 2, blank lines not counted.
Result<BankImportResult> import_bank_statement_rows(const db::Connection& conn, std::string_view company_id,
                                                    const std::string& bank_ledger_id,
                                                    const std::string& csv_content);

// The lines of one ledger, newest date first, then newest import, then id,
// each with its suggested entry's voucher number.
Result<std::vector<BankStatementLine>> load_bank_statement_lines(const db::Connection& conn,
                                                                 std::string_view bank_ledger_id);

// The same lines as rows read one at a time, for the listing's reply. An
// unknown ledger has none.
Result<db::Rows<BankStatementLine>> query_bank_statement_lines(const db::Connection& conn, std::string_view company_id,
                                                               const std::string& bank_ledger_id);

// Matches the open lines of the ledger, newest first, with its unreconciled
// entries of posted receipts, payments and contras of the same amount dated
// within 3 days: one same-day candidate confirms the line and reconciles the
// entry on the line's date, one other candidate is suggested, two or more
// make the line AMBIGUOUS. Checks no permission.
Result<BankMatchSuggestionSummary> match_bank_statement_lines(const db::Connection& conn,
                                                              std::string_view bank_ledger_id);

// Confirms the line with the entry, reconciled on the line's date. Refusals,
// in order: NotFound "Bank statement line not found", NotFound "Voucher entry
// <id> not found", Validation "Voucher entry <id> cannot be matched: it is not
// an unreconciled entry of this bank ledger in a posted voucher".
Status confirm_bank_statement_match(const db::Connection& conn, std::string_view company_id,
                                    const std::string& statement_line_id, const std::string& voucher_entry_id);

// Sets the line aside (any status). NotFound "Bank statement line not found".
Status ignore_statement_line(const db::Connection& conn, std::string_view company_id,
                             const std::string& statement_line_id);

}  // namespace korva
