#include "commands/imports/bank_import.h"
#include "commands/imports/register.h"

#include <array>
#include <unordered_map>
#include <unordered_set>

#include "auth/company_gate.h"
#include "commands/masters/bank_details.h"
#include "core/decimal.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/closed_sets.h"
#include "db/search_index_hold.h"
#include "dispatch/command_binding.h"
#include "engine/voucher_records.h"
#include "exchange/csv_text.h"
#include "reports/itc_import.h"

namespace korva {

namespace {

constexpr std::string_view kLedgerExists = "SELECT 1 FROM ledgers WHERE id = ?1 AND company_id = ?2";

constexpr std::string_view kInsertLine =
    "INSERT OR IGNORE INTO bank_statement_lines (id, company_id, bank_ledger_id, txn_date, description, reference,"
    " debit_paise, credit_paise, fingerprint, import_batch_id, status, created_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'UNMATCHED', ?11) RETURNING 1";

const std::string kLines =
    std::string(kBankStatementLinesFrom) + " WHERE l.bank_ledger_id = ?1 ORDER BY l.txn_date DESC, l.created_at DESC, l.id";

// The candidates of one line: unreconciled entries of the ledger in posted
// receipts, payments and contras, of the line's amount on the side it
// compares with, dated within 3 days of it. Money into the account (a
// statement credit) is a debit of the bank ledger. The entry's own copy of
// its voucher's status and date lets the ledger's index find the window.
constexpr std::string_view kDebitCandidates = R"sql(SELECT e.id AS entry_id, v.voucher_date
  FROM voucher_entries e JOIN vouchers v ON v.id = e.voucher_id
 WHERE e.ledger_id = ?1 AND e.voucher_status = 'POSTED'
   AND e.voucher_date BETWEEN date(?6, '-3 days') AND date(?7, '+3 days')
   AND v.status = 'POSTED' AND v.voucher_date BETWEEN date(?6, '-3 days') AND date(?7, '+3 days')
   AND v.voucher_type IN (?2, ?3, ?4) AND e.reconciliation_status = 'UNRECONCILED' AND e.debit_paise = ?5)sql";
constexpr std::string_view kCreditCandidates = R"sql(SELECT e.id AS entry_id, v.voucher_date
  FROM voucher_entries e JOIN vouchers v ON v.id = e.voucher_id
 WHERE e.ledger_id = ?1 AND e.voucher_status = 'POSTED'
   AND e.voucher_date BETWEEN date(?6, '-3 days') AND date(?7, '+3 days')
   AND v.status = 'POSTED' AND v.voucher_date BETWEEN date(?6, '-3 days') AND date(?7, '+3 days')
   AND v.voucher_type IN (?2, ?3, ?4) AND e.reconciliation_status = 'UNRECONCILED' AND e.credit_paise = ?5)sql";

constexpr std::string_view kSetUnmatched =
    "UPDATE bank_statement_lines SET status = 'UNMATCHED', suggested_voucher_entry_id = NULL WHERE id = ?1";
constexpr std::string_view kSetSuggested =
    "UPDATE bank_statement_lines SET status = 'SUGGESTED', suggested_voucher_entry_id = ?1 WHERE id = ?2";
constexpr std::string_view kSetAmbiguous =
    "UPDATE bank_statement_lines SET status = 'AMBIGUOUS', suggested_voucher_entry_id = NULL WHERE id = ?1";
constexpr std::string_view kSetConfirmed =
    "UPDATE bank_statement_lines SET status = 'CONFIRMED', matched_voucher_entry_id = ?1,"
    " suggested_voucher_entry_id = ?1 WHERE id = ?2";
constexpr std::string_view kSetIgnored =
    "UPDATE bank_statement_lines SET status = 'IGNORED', suggested_voucher_entry_id = NULL WHERE id = ?1";

constexpr std::string_view kLineNotFound = "Bank statement line not found";

std::string row_text(int64_t row) { return "Row " + std::to_string(row); }

// ---- statement text ----

// One data row that passed the rules.
struct StatementRow {
  std::string txn_date;
  std::string description;
  std::string reference;  // empty when the field was
  Money debit_paise{0};
  Money credit_paise{0};
};

Result<Money> row_amount(const std::string& field, int64_t row) {
  auto paise = parse_grouped_amount_paise(field);
  if (!paise) return validation_error(row_text(row) + ": " + paise.error());
  return Money(*paise);
}

// The rules in the order their messages are reported: the amounts are read
// before the date, and a negative amount is stored as written.
Result<StatementRow> read_statement_row(const std::vector<std::string>& fields, int64_t row) {
  if (fields.size() < 5)
    return validation_error(row_text(row) + " has too few columns (need date,description,reference,debit,credit)");
  const std::string& date = fields[0];
  const std::string& debit = fields[3];
  const std::string& credit = fields[4];
  if (date.empty() || fields[1].empty()) return validation_error(row_text(row) + " is missing date or description");
  const auto neither = [&] { return validation_error(row_text(row) + " has neither a debit nor a credit amount"); };
  StatementRow out{.description = fields[1], .reference = fields[2]};
  if (!debit.empty()) out.debit_paise = TRY(row_amount(debit, row));
  if (debit.empty() && credit.empty()) return neither();
  if (!credit.empty()) out.credit_paise = TRY(row_amount(credit, row));
  if (out.debit_paise > Money(0) && out.credit_paise > Money(0))
    return validation_error(row_text(row) + " has both a debit and a credit amount");
  if (out.debit_paise == Money(0) && out.credit_paise == Money(0)) return neither();
  auto parsed = parse_statement_date(date);
  if (!parsed) return validation_error(row_text(row) + ": " + parsed.error().message());
  out.txn_date = std::move(*parsed);
  return out;
}

// Every data row of the text; the first non-blank line is the header, never
// read (so a text without one loses its first row).
Result<std::vector<StatementRow>> read_statement_rows(std::string_view text) {
  const std::vector<std::vector<std::string>> lines = TRY(split_csv_records(text));
  std::vector<StatementRow> rows;
  if (lines.size() > 1) rows.reserve(lines.size() - 1);
  for (size_t i = 1; i < lines.size(); ++i) rows.push_back(TRY(read_statement_row(lines[i], import_row_number(i - 1))));
  return rows;
}

std::string fingerprint(const StatementRow& row) {
  return row.txn_date + "|" + to_unicode_lower(row.description) + "|" + std::to_string(row.debit_paise.paise()) + "|" +
         std::to_string(row.credit_paise.paise()) + "|" + to_unicode_lower(row.reference);
}

// ---- matching ----

struct BankMatchCandidate {
  std::string entry_id;
  std::string voucher_date;
};
KORVA_RECORD(BankMatchCandidate, FIELD(entry_id), FIELD(voucher_date))

bool is_open(std::string_view status) {
  const auto parsed = codec::enum_from_name<BankLineStatus>(status);
  return parsed == BankLineStatus::Unmatched || parsed == BankLineStatus::Suggested ||
         parsed == BankLineStatus::Ambiguous;
}

Result<std::vector<BankMatchCandidate>> line_candidates(const db::Connection& conn, std::string_view bank_ledger_id,
                                               const BankStatementLine& line) {
  const bool money_in = line.credit_paise > Money(0);
  const Money amount = money_in ? line.credit_paise : line.debit_paise;
  // A line of no debit and a negative credit would compare 0 with the
  // entries' credits and take any receipt of the window for its match.
  if (amount == Money(0)) return std::vector<BankMatchCandidate>{};
  return conn.query_all<BankMatchCandidate>(
      money_in ? kDebitCandidates : kCreditCandidates,
      {bank_ledger_id, "RECEIPT", "PAYMENT", "CONTRA", amount, line.txn_date, line.txn_date});
}

// ---- confirming and ignoring ----

// What moving a line on needs to know. `held_entry_id` is the entry a
// CONFIRMED line still holds: its match, while reconciled on the line's date.
struct StatementLineState {
  std::string txn_date;
  std::string bank_ledger_id;
  std::string status;
  std::optional<std::string> held_entry_id;
};
KORVA_RECORD(StatementLineState, FIELD(txn_date), FIELD(bank_ledger_id), FIELD(status), FIELD_OPTIONAL(held_entry_id))

constexpr std::string_view kStatementLineState = R"sql(SELECT l.txn_date, l.bank_ledger_id, l.status,
       (SELECT e.id FROM voucher_entries e
         WHERE e.id = l.matched_voucher_entry_id AND l.status = 'CONFIRMED'
           AND e.reconciliation_status = 'RECONCILED' AND e.bank_date = l.txn_date) AS held_entry_id
  FROM bank_statement_lines l WHERE l.id = ?1)sql";

struct MatchEntryState {
  std::string ledger_id;
  StoredEnum<ReconciliationStatus> reconciliation_status;
  std::optional<StoredEnum<VoucherStatus>> voucher_status;  // none: no such voucher
};
KORVA_RECORD(MatchEntryState, FIELD(ledger_id), FIELD(reconciliation_status), FIELD_OPTIONAL(voucher_status))

constexpr std::string_view kMatchEntryState = R"sql(SELECT e.ledger_id, e.reconciliation_status, v.status AS voucher_status
  FROM voucher_entries e LEFT JOIN vouchers v ON v.id = e.voucher_id WHERE e.id = ?1)sql";

Result<StatementLineState> read_line_state(const db::Connection& conn, std::string_view line_id) {
  auto line = TRY(conn.query_opt<StatementLineState>(kStatementLineState, {line_id}));
  if (!line) return not_found_error(std::string(kLineNotFound));
  return std::move(*line);
}

// Sets the entry a confirmed line holds back to unreconciled, so that moving
// the line on leaves no entry locked by a match that is gone.
Status release_held_entry(const db::Connection& conn, const StatementLineState& line) {
  if (!line.held_entry_id) return {};
  return set_entry_reconciliation(conn, *line.held_entry_id, "UNRECONCILED", std::nullopt);
}

// Only an unreconciled entry of the line's own ledger in a posted voucher
// can be its match: any other would lock a voucher the statement says
// nothing about.
Status check_matchable_entry(const db::Connection& conn, const StatementLineState& line, const std::string& entry_id) {
  const auto entry = TRY(conn.query_opt<MatchEntryState>(kMatchEntryState, {entry_id}));
  if (!entry) return not_found_error("Voucher entry " + entry_id + " not found");
  if (entry->ledger_id != line.bank_ledger_id || entry->reconciliation_status != ReconciliationStatus::Unreconciled ||
      !entry->voucher_status || *entry->voucher_status != VoucherStatus::Posted)
    return validation_error("Voucher entry " + entry_id +
                            " cannot be matched: it is not an unreconciled entry of this bank ledger in a posted "
                            "voucher");
  return {};
}

// ---- grants and the run's command ----

Result<std::optional<Grant>> confirm_grant(const db::Connection& conn, std::string_view, const std::string&,
                                           const std::string& voucher_entry_id) {
  return entry_edit_grant(conn, voucher_entry_id);
}

// Ignoring needs a right only when it releases an entry.
Result<std::optional<Grant>> ignore_grant(const db::Connection& conn, std::string_view,
                                          const std::string& statement_line_id) {
  const auto line = TRY(conn.query_opt<StatementLineState>(kStatementLineState, {statement_line_id}));
  if (!line || !line->held_entry_id) return std::nullopt;
  return entry_edit_grant(conn, *line->held_entry_id);
}

constexpr std::array kMatchedTypes = {Module::Receipt, Module::Payment, Module::Contra};

// A run may reconcile entries of all three voucher types, so it asks EDIT on
// each, in that order, before the lines are read.
Result<std::vector<Grant>> suggestion_grants(const db::Connection&, std::string_view, const std::string&) {
  std::vector<Grant> grants;
  for (Module type : kMatchedTypes) grants.push_back(Grant{type, Action::Edit});
  return grants;
}

Result<BankMatchSuggestionSummary> run_bank_reconciliation_suggestions(const db::Connection& conn, std::string_view,
                                                                        const std::string& bank_ledger_id) {
  return match_bank_statement_lines(conn, bank_ledger_id);
}

}  // namespace

Result<BankImportResult> import_bank_statement_rows(const db::Connection& conn, std::string_view company_id,
                                                    const std::string& bank_ledger_id,
                                                    const std::string& csv_content) {
  if (!TRY(conn.exists(kLedgerExists, {bank_ledger_id, company_id})))
    return not_found_error("Bank/Cash ledger not found");
  if (csv_content.size() > kBankStatementMaxBytes)
    return validation_error("Bank statement file is too large (5MB limit)");
  const std::vector<StatementRow> rows = TRY(read_statement_rows(csv_content));

  BankImportResult result{.batch_id = new_uuid_v4()};
  const std::string created_at = now_rfc3339();
  std::unordered_map<std::string, int64_t> occurrences;
  // One statement for every row: a row comes back only when it was stored.
  db::Statement insert = TRY(conn.prepare(kInsertLine));
  TRY_OK(db::with_search_indexes_held(conn, [&]() -> Status {
    for (const StatementRow& row : rows) {
      std::string key = fingerprint(row);
      // The second and later identical rows of one text are further genuine
      // lines (two equal charges of a day), told apart by their place.
      if (const int64_t k = ++occurrences[key]; k >= 2) key += "|" + std::to_string(k);
      const std::optional<std::string> reference =
          row.reference.empty() ? std::nullopt : std::optional<std::string>(row.reference);
      const std::array<db::Value, 11> values{new_uuid_v4(), company_id,       bank_ledger_id,   row.txn_date,
                                             row.description, reference,   row.debit_paise,  row.credit_paise,
                                             key,             result.batch_id, created_at};
      TRY_OK(insert.bind(values));
      const bool inserted = TRY(insert.step());
      TRY_OK(insert.reset());
      ++(inserted ? result.imported : result.skipped_duplicates);
    }
    return {};
  }));
  return result;
}

Result<std::vector<BankStatementLine>> load_bank_statement_lines(const db::Connection& conn,
                                                                 std::string_view bank_ledger_id) {
  return conn.query_all<BankStatementLine>(kLines, {bank_ledger_id});
}

Result<db::Rows<BankStatementLine>> query_bank_statement_lines(const db::Connection& conn, std::string_view,
                                                               const std::string& bank_ledger_id) {
  const std::array<db::Value, 1> params{db::Value(bank_ledger_id)};
  return conn.query_rows<BankStatementLine>(kLines, params);
}

Result<BankMatchSuggestionSummary> match_bank_statement_lines(const db::Connection& conn,
                                                              std::string_view bank_ledger_id) {
  const std::vector<BankStatementLine> lines = TRY(load_bank_statement_lines(conn, bank_ledger_id));
  BankMatchSuggestionSummary summary;
  // Kept from every later line: an entry this run confirmed.
  std::unordered_set<std::string> confirmed;
  for (const BankStatementLine& line : lines) {
    if (!is_open(line.status)) continue;
    std::vector<BankMatchCandidate> candidates = TRY(line_candidates(conn, bank_ledger_id, line));
    std::erase_if(candidates, [&](const BankMatchCandidate& c) { return confirmed.contains(c.entry_id); });
    if (candidates.empty()) {
      TRY(conn.execute(kSetUnmatched, {line.id}));
      ++summary.unmatched;
    } else if (candidates.size() > 1) {
      // Even with one candidate on the day: the user picks.
      TRY(conn.execute(kSetAmbiguous, {line.id}));
      ++summary.ambiguous;
    } else if (const BankMatchCandidate& only = candidates.front(); only.voucher_date == line.txn_date) {
      TRY_OK(set_entry_reconciliation(conn, only.entry_id, "RECONCILED", line.txn_date));
      TRY(conn.execute(kSetConfirmed, {only.entry_id, line.id}));
      confirmed.insert(only.entry_id);
      ++summary.auto_confirmed;
    } else {
      TRY(conn.execute(kSetSuggested, {only.entry_id, line.id}));
      ++summary.suggested;
    }
  }
  return summary;
}

Status confirm_bank_statement_match(const db::Connection& conn, std::string_view,
                                    const std::string& statement_line_id, const std::string& voucher_entry_id) {
  const StatementLineState line = TRY(read_line_state(conn, statement_line_id));
  TRY_OK(check_matchable_entry(conn, line, voucher_entry_id));
  TRY_OK(release_held_entry(conn, line));
  TRY_OK(set_entry_reconciliation(conn, voucher_entry_id, "RECONCILED", line.txn_date));
  TRY(conn.execute(kSetConfirmed, {voucher_entry_id, statement_line_id}));
  return {};
}

Status ignore_statement_line(const db::Connection& conn, std::string_view, const std::string& statement_line_id) {
  const StatementLineState line = TRY(read_line_state(conn, statement_line_id));
  TRY_OK(release_held_entry(conn, line));
  TRY(conn.execute(kSetIgnored, {statement_line_id}));
  return {};
}

void register_bank_import(Registry& registry) {
  // The statement's lines are what the reconciliation of the bank's receipt,
  // payment and contra entries works on: importing them asks the right to
  // edit those entries, as the reconciliation's own rows do (RECEIPT first).
  bind_company_command(registry, "import_bank_statement", &import_bank_statement_rows,
                       {.grant = Grant{Module::Receipt, Action::Edit}, .writes = true});
  bind_company_list(registry, "list_bank_statement_lines", &query_bank_statement_lines, {});
  bind_company_command(registry, "run_bank_reconciliation_suggestions", &run_bank_reconciliation_suggestions,
                       {.writes = true}, &suggestion_grants);
  bind_company_command(registry, "confirm_bank_match", &confirm_bank_statement_match, {.writes = true},
                       &confirm_grant);
  bind_company_command(registry, "ignore_bank_statement_line", &ignore_statement_line, {.writes = true},
                       &ignore_grant);
}

}  // namespace korva
