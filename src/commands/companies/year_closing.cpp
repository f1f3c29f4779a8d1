#include "commands/companies/year_closing.h"
#include "commands/companies/register.h"

#include <algorithm>

#include "auth/audit_log.h"
#include "auth/company_gate.h"
#include "commands/companies/financial_year.h"
#include "commands/backup/integrity.h"
#include "commands/masters/account_group.h"
#include "core/date.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/closed_years.h"
#include "db/queries_company.h"
#include "db/storage_problem.h"
#include "dispatch/command_binding.h"
#include "engine/voucher_engine.h"
#include "reports/bill_ageing.h"
#include "reports/data_integrity.h"
#include "reports/ledger_balances.h"
#include "reports/stock_reports.h"

namespace korva {

namespace {

constexpr Grant kCloseGrant{Module::CompanySettings, Action::Edit};

constexpr std::string_view kFollowingYear =
    "SELECT * FROM financial_years WHERE company_id = ?1 AND start_date > ?2 ORDER BY start_date, id LIMIT 1";
// Drafts are few: read through the vouchers' status index, not every voucher
// of the year through the year's.
constexpr std::string_view kDraftsOfYear =
    "SELECT COUNT(*) FROM vouchers WHERE +financial_year_id = ?1 AND status = 'DRAFT'";

// The carry of a closed year is the one OPENING voucher the system wrote in
// the following year naming the closed year's id as its reference; found
// through the vouchers' unique (company, year, type, number) index.
constexpr std::string_view kCarryOfYear =
    "SELECT id, voucher_number FROM vouchers WHERE company_id = ?1 AND financial_year_id = ?2"
    " AND voucher_type = 'OPENING' AND source = 'SYSTEM' AND reference_number = ?3 ORDER BY id";
// Any voucher of the following year but the carry of the year reopened.
constexpr std::string_view kOtherVoucherOfYear =
    "SELECT 1 FROM vouchers WHERE financial_year_id = ?1"
    " AND NOT (voucher_type = 'OPENING' AND source = 'SYSTEM' AND coalesce(reference_number, '') = ?2) LIMIT 1";
constexpr std::string_view kDeleteVoucher = "DELETE FROM vouchers WHERE id = ?1";

constexpr std::string_view kReserves = "Reserves / Retained Earnings";
constexpr std::string_view kYearTooLarge = "Year result is too large";
constexpr std::string_view kReservesLedger = "SELECT id FROM ledgers WHERE name = ?1 COLLATE NOCASE ORDER BY id LIMIT 1";
constexpr std::string_view kReservesGroup = "SELECT id FROM account_groups WHERE name = ?1 ORDER BY id LIMIT 1";
constexpr std::string_view kInsertReservesLedger =
    "INSERT INTO ledgers (id, company_id, name, group_id, party_type, opening_balance_paise, opening_balance_type,"
    " gst_registered, status, is_system, created_at, updated_at)"
    " VALUES (?1, ?2, ?3, ?4, 'NONE', 0, 'DEBIT', 0, 'ACTIVE', 1, ?5, ?5)";

AppError year_not_found() { return AppError::not_found(std::string(db::kFinancialYearNotFound)); }

// Master. The company's year; no row is "Financial year not found".
Result<FinancialYear> load_year(const db::Connection& master, const std::string& company_id, const std::string& fy_id) {
  auto year = TRY(master.query_opt<FinancialYear>(
      "SELECT * FROM financial_years WHERE id = ?1 AND company_id = ?2", {fy_id, company_id}));
  if (!year) return std::unexpected(year_not_found());
  return std::move(*year);
}

Result<Money> stock_value(const db::Connection& conn, std::string_view as_of) {
  MoneySum sum;
  for (const auto& row : TRY(stock_valuation_rows(conn, "WEIGHTED_AVERAGE", as_of))) sum += row.valuation_paise;
  return sum.total("Stock value total is too large");
}

// Only the structural checks find HIGH issues; the rest of the scan is left
// to the Audit & Integrity screen.
Result<int64_t> high_severity_issues(const db::Connection& conn) {
  return count_high_severity_issues(TRY(scan_structure(conn)));
}

// The closing's checks on the company's books, in their order. An opening
// position entered without its other side is named, with what to do.
Status check_books_can_close(const db::Connection& conn, const FinancialYear& year) {
  if (const TrialBalance tb = TRY(trial_balance_rows(conn, year.end_date)); !tb.is_balanced) {
    const auto opening = opening_difference_text(tb);
    return validation_error("Cannot close: trial balance is not balanced as of the financial year end date" +
                            (opening ? ": " + *opening : std::string()));
  }
  if (const int64_t high = TRY(high_severity_issues(conn)); high > 0)
    return validation_error("Cannot close: " + std::to_string(high) +
                            " high-severity data integrity issue(s) found — resolve them first (see Audit & Integrity)");
  if (!TRY(sqlite_file_sound(conn)))
    return validation_error("Cannot close: SQLite integrity check failed on the company database. " +
                            std::string(db::kDamagedFileMessage));
  return {};
}

// What the closing does not refuse but the user should know, in order.
Result<std::vector<std::string>> closing_warnings(const db::Connection& conn, const std::string& fy_id) {
  struct Count {
    std::string_view sql;
    std::string_view text;
    bool of_year;
  };
  static constexpr Count kCounts[] = {
      {kDraftsOfYear, " draft voucher(s) in this financial year will not be reflected in closing figures until posted or discarded",
       true},
      {"SELECT COUNT(*) FROM bank_statement_lines WHERE status IN ('UNMATCHED','SUGGESTED','AMBIGUOUS')",
       " bank statement line(s) are not yet reconciled", false},
      {"SELECT COUNT(*) FROM itc_reconciliation_records WHERE reviewed = 0",
       " GST/ITC reconciliation record(s) not yet reviewed (informational only — not a filing requirement)", false},
  };
  std::vector<std::string> warnings;
  for (const Count& c : kCounts) {
    const int64_t n = c.of_year ? TRY(conn.query_i64(c.sql, {fy_id})) : TRY(conn.query_i64(c.sql));
    if (n > 0) warnings.push_back(std::to_string(n) + std::string(c.text));
  }
  return warnings;
}

// Master. The company's first year starting after `end_date`, adjacent or not.
Result<std::optional<FinancialYear>> following_year(const db::Connection& master, const std::string& company_id,
                                                    const std::string& end_date) {
  return master.query_opt<FinancialYear>(kFollowingYear, {company_id, end_date});
}

std::string year_label(const FinancialYear& year) { return db::financial_year_label(year.start_date, year.end_date); }

// A year's books are final only once its last day is over, by the machine's
// own calendar.
Status check_year_has_ended(const FinancialYear& year) {
  if (year.end_date < local_today()) return {};
  const auto end = Date::parse(year.end_date);
  return validation_error(year_label(year) + " ends on " + (end ? end->to_day_first() : year.end_date) +
                          "; close it after that date.");
}

// ---- the carry of the year's result ----
//
// Closing a year carries its result, as its profit and loss reports it, into
// the ledger "Reserves / Retained Earnings" by an OPENING voucher of the
// system dated the following year's first day: every income and expense
// ledger is brought to zero and the system ledger "Opening Stock" to the
// closed year's closing stock (by weighted average, as the statements value
// it), and the difference of those lines is the year's profit (credited) or
// loss (debited). So the following year's trial balance opens with its
// opening stock, its balance sheet balances from its first day, and the
// reserves hold the whole result, the stock gained included. Profit and loss
// leaves OPENING vouchers out, so neither year's result moves. Reopening the
// year deletes the carry; closing again writes it afresh.

struct Carry {
  std::string id, number;
};

// Company. The carry of `closed_fy_id` in the year `carry_fy_id`, if any.
Result<std::vector<Carry>> carries_of(const db::Connection& conn, const std::string& company_id,
                                      const std::string& carry_fy_id, const std::string& closed_fy_id) {
  return conn.query_all(kCarryOfYear, {company_id, carry_fy_id, closed_fy_id}, [](const db::Row& r) -> Result<Carry> {
    return Carry{TRY(r.text(0)), TRY(r.text(1))};
  });
}

// Company, inside the caller's transaction. Its entries go with it.
Status delete_carries(const db::Connection& conn, const std::string& company_id, const std::string& carry_fy_id,
                      const std::string& closed_fy_id) {
  for (const Carry& c : TRY(carries_of(conn, company_id, carry_fy_id, closed_fy_id))) {
    TRY(conn.execute(kDeleteVoucher, {c.id}));
    TRY_OK(write_audit_log(conn, company_id, "VOUCHER", c.id, "DELETED", "OPENING " + c.number + " DELETED"));
  }
  return {};
}

// Company. The ledger the result goes to, created under the group of the same
// name when the books have none.
Result<std::string> reserves_ledger(const db::Connection& conn, const std::string& company_id) {
  if (auto id = TRY(conn.query_opt(kReservesLedger, {kReserves}, [](const db::Row& r) { return r.text(0); })))
    return std::move(*id);
  const auto group = TRY(conn.query_opt(kReservesGroup, {kReserves}, [](const db::Row& r) { return r.text(0); }));
  if (!group) return validation_error("Cannot close: the account group \"Reserves / Retained Earnings\" is missing");
  const std::string id = new_uuid_v4();
  TRY_OK(db::in_transaction(conn, [&]() -> Status {
    TRY(conn.execute(kInsertReservesLedger, {id, company_id, kReserves, *group, now_rfc3339()}));
    return {};
  }));
  return id;
}

// Company. Posts the carry of `year` into `next`; none when every income and
// expense ledger is already at zero and the opening stock already stands at
// the closing stock. A carry left by an earlier close of the same year is
// replaced.
Result<std::optional<std::string>> post_carry(const db::Connection& conn, const std::string& company_id,
                                              const FinancialYear& year, const FinancialYear& next,
                                              bool allow_negative_stock) {
  TRY_OK(db::in_transaction(conn, [&] { return delete_carries(conn, company_id, next.id, year.id); }));
  VoucherDraft draft;
  draft.financial_year_id = next.id;
  draft.voucher_type = VoucherType::Opening;
  draft.voucher_date = next.start_date;
  draft.reference_number = year.id;
  draft.source = VoucherSource::System;
  // Books without the system ledger (a chart with no expense group) carry
  // their ledgers' result alone.
  const auto balances = TRY(ledger_balances(conn, year.end_date));
  const bool has_stock_ledger =
      std::any_of(balances.begin(), balances.end(), [](const LedgerBalance& b) { return b.is_opening_stock; });
  const Money closing_stock = has_stock_ledger ? TRY(stock_value(conn, year.end_date)) : Money(0);
  MoneySum moved;  // the lines' debits less their credits: a profit leaves it positive
  for (const LedgerBalance& b : balances) {
    Money target(0);
    const auto nature = b.nature.known();
    if (b.is_opening_stock)
      target = closing_stock;
    else if (nature != GroupNature::Income && nature != GroupNature::Expense)
      continue;
    const Money line = TRY(checked_sub(target, b.net_paise, kYearTooLarge));
    if (line == Money(0)) continue;
    moved += line;
    const bool debit = line > Money(0);
    const Money amount = debit ? line : TRY(checked_negate(line, kYearTooLarge));
    draft.entries.push_back({b.ledger_id, debit ? amount : Money(0), debit ? Money(0) : amount, std::nullopt,
                             std::nullopt});
  }
  if (draft.entries.empty()) return std::optional<std::string>();
  const Money profit = TRY(moved.total(kYearTooLarge));
  if (profit != Money(0)) {
    const bool loss = profit < Money(0);
    const Money amount = loss ? TRY(checked_negate(profit, kYearTooLarge)) : profit;
    draft.entries.push_back({TRY(reserves_ledger(conn, company_id)), loss ? amount : Money(0),
                             loss ? Money(0) : amount, std::nullopt, std::nullopt});
  }
  draft.narration = std::string(profit < Money(0) ? "Loss" : "Profit") + " of " + year_label(year) + " carried to " +
                    std::string(kReserves);
  const PostingScope scope{company_id, next.start_date, next.end_date, next.is_closed, allow_negative_stock};
  return std::optional<std::string>(TRY(create_voucher(conn, scope, draft)).header.id);
}

}  // namespace

Result<YearEndSummary> get_year_end_summary(AppState& state, const std::string& company_id, const std::string& fy_id) {
  // The year is looked up before the company gate, under a lock released
  // before open_company_db takes it again.
  struct MasterFacts {
    std::string end_date;
  };
  const MasterFacts facts = TRY(with_master(state, [&](const db::Connection& master) -> Result<MasterFacts> {
    auto end = TRY(master.query_opt("SELECT end_date FROM financial_years WHERE id = ?1 AND company_id = ?2",
                                    {fy_id, company_id}, [](const db::Row& r) { return r.text(0); }));
    if (!end) return std::unexpected(year_not_found());
    return MasterFacts{std::move(*end)};
  }));
  auto conn = TRY(open_company_db(state, company_id));

  YearEndSummary summary;
  summary.fy_id = fy_id;
  const TrialBalance tb = TRY(trial_balance_rows(conn, facts.end_date));
  summary.is_balanced = tb.is_balanced;
  summary.total_debit_paise = tb.total_debit_paise;
  summary.total_credit_paise = tb.total_credit_paise;
  summary.opening_stock_paise = tb.opening_stock_paise;
  summary.opening_debit_paise = tb.opening_debit_paise;
  summary.opening_credit_paise = tb.opening_credit_paise;
  summary.opening_difference_paise = tb.opening_difference_paise;
  const OutstandingTotals outstanding = TRY(outstanding_totals(conn, facts.end_date));
  summary.receivables_paise = outstanding.receivables_paise;
  summary.payables_paise = outstanding.payables_paise;
  summary.stock_value_paise = TRY(stock_value(conn, facts.end_date));
  summary.draft_voucher_count = TRY(conn.query_i64(kDraftsOfYear, {fy_id}));
  summary.high_severity_issue_count = TRY(high_severity_issues(conn));
  return summary;
}

Result<CloseFinancialYearResult> close_financial_year(AppState& state, const db::Connection& conn,
                                                      std::string_view company, const std::string& fy_id) {
  const std::string company_id(company);
  const bool allow_negative = TRY(with_master(state, [&](const db::Connection& master) {
    return allows_negative_stock(master, company_id);
  }));

  // The books are judged without the master lock, so other commands do not
  // wait behind the checks; the lock is held from reading the year again to
  // the audit row, and a closing that finished meanwhile wins.
  const FinancialYear judged = TRY(with_master(state, [&](const db::Connection& master) -> Result<FinancialYear> {
    FinancialYear year = TRY(load_year(master, company_id, fy_id));
    if (year.is_closed) return validation_error("This financial year is already closed");
    TRY_OK(check_year_has_ended(year));
    return year;
  }));
  TRY_OK(check_books_can_close(conn, judged));
  std::vector<std::string> warnings = TRY(closing_warnings(conn, fy_id));

  return with_master(state, [&](const db::Connection& master) -> Result<CloseFinancialYearResult> {
    const FinancialYear year = TRY(load_year(master, company_id, fy_id));
    if (year.is_closed) return validation_error("This financial year is already closed");
    CloseFinancialYearResult result{fy_id, "", std::move(warnings)};

    const auto existing = TRY(following_year(master, company_id, year.end_date));
    FinancialYear next;
    if (existing) {
      next = *existing;
    } else {
      next.id = new_uuid_v4();
      next.start_date = TRY(next_financial_year_start(year.end_date));
      next.end_date = TRY(financial_year_end_from_start(next.start_date));
    }
    result.next_fy_id = next.id;

    // The carry is written first, in the company's own transaction; should
    // the years then fail to change, it is taken back out.
    const auto carry = TRY(post_carry(conn, company_id, year, next, allow_negative));
    auto marked = db::in_transaction(master, [&]() -> Status {
      if (!existing)
        TRY(master.execute(
            "INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, is_closed, created_at)"
            " VALUES (?1, ?2, ?3, ?4, 0, 0, ?5)",
            {next.id, company_id, next.start_date, next.end_date, now_rfc3339()}));
      TRY(master.execute("UPDATE financial_years SET is_closed = 1, is_current = 0 WHERE id = ?1", {fy_id}));
      TRY(master.execute("UPDATE financial_years SET is_current = 1 WHERE id = ?1", {result.next_fy_id}));
      return write_audit_log(master, company_id, "FINANCIAL_YEAR", fy_id, "CLOSED",
                             "Financial year " + year.start_date + " to " + year.end_date + " closed");
    });
    if (!marked) {
      if (carry) (void)db::in_transaction(conn, [&] { return delete_carries(conn, company_id, next.id, fy_id); });
      return std::unexpected(std::move(marked).error());
    }
    // The company file's copy of the closed years; should it fail to be
    // written, the gate writes it at the company's next opening.
    if (auto closed = db::closed_years(master, company_id)) (void)db::keep_closed_years(conn, *closed);
    return result;
  });
}

Result<ReopenFinancialYearResult> reopen_financial_year(AppState& state, const db::Connection& conn,
                                                        std::string_view company, const std::string& fy_id) {
  const std::string company_id(company);
  return with_master(state, [&](const db::Connection& master) -> Result<ReopenFinancialYearResult> {
    const FinancialYear year = TRY(load_year(master, company_id, fy_id));
    if (!year.is_closed) return validation_error("This financial year is not closed");

    ReopenFinancialYearResult result;
    const auto next = TRY(following_year(master, company_id, year.end_date));
    if (next && TRY(conn.exists(kOtherVoucherOfYear, {next->id, fy_id})))
      result.warning =
          "The following financial year already has posted vouchers. Reopening this year is safe — balances are "
          "always computed from dated movements, never copied openings — but review any adjustments made after "
          "the original closing.";
    // The carry goes in a company transaction that commits only after the
    // years did; should that commit fail, the next close replaces the carry.
    TRY_OK(db::in_transaction(conn, [&]() -> Status {
      if (next) TRY_OK(delete_carries(conn, company_id, next->id, fy_id));
      std::vector<db::ClosedYear> closed = TRY(db::closed_years(master, company_id));
      std::erase_if(closed, [&](const db::ClosedYear& y) { return y.id == fy_id; });
      TRY_OK(db::keep_closed_years(conn, closed));
      return db::in_transaction(master, [&]() -> Status {
        TRY(master.execute("UPDATE financial_years SET is_closed = 0 WHERE id = ?1", {fy_id}));
        return write_audit_log(master, company_id, "FINANCIAL_YEAR", fy_id, "REOPENED",
                               "Financial year " + year.start_date + " to " + year.end_date + " reopened");
      });
    }));
    return result;
  });
}

// A damaged page met anywhere on the way is the file's damage, named so:
// trying again cannot help, restoring a backup can.
Result<CloseFinancialYearResult> close_financial_year_naming_damage(AppState& state, const db::Connection& conn,
                                                                    std::string_view company, const std::string& fy_id) {
  auto closed = close_financial_year(state, conn, company, fy_id);
  if (!closed && db::is_damaged_file(closed.error()))
    return validation_error("Cannot close: " + std::string(db::kDamagedFileMessage));
  return closed;
}

void register_year_closing(Registry& registry) {
  // Hand-written: the summary looks the year up before the company gate.
  bind_command(registry, "get_year_end_summary", &get_year_end_summary);
  // Closing and reopening write both files, each in its own transaction in
  // the order the header gives, so their rows do not say `.writes`.
  bind_company_command(registry, "close_financial_year", &close_financial_year_naming_damage, {.grant = kCloseGrant});
  bind_company_command(registry, "reopen_financial_year", &reopen_financial_year, {.grant = kCloseGrant});
}

}  // namespace korva
