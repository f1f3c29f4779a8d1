/*
 * Summarises, closes and reopens a company's financial years. The year rows with their is_closed
 * and is_current flags are in the master database, while the figures and checks come from the
 * company's own books, so the commands work with both connections. Closing runs the checks that
 * can refuse it, gathers warnings, settles which year follows, and only then writes, in one master
 * transaction. The summary reports the trial balance result and issue count that closing judges,
 * without refusing on them. Reopening clears the closed flag and judges nothing in the books.
 */
#include "commands/year_closing.h"

#include "auth/audit_log.h"
#include "auth/company_gate.h"
#include "commands/financial_year.h"
#include "core/date.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/queries_company.h"
#include "dispatch/command_binding.h"
#include "reports/bill_ageing.h"
#include "reports/data_integrity.h"
#include "reports/ledger_balances.h"
#include "reports/stock_reports.h"

namespace korva {

namespace {

// Closing and reopening ask for this same permission; the summary opens the company without naming
// one.
constexpr Grant kCloseGrant{Module::CompanySettings, Action::Edit};

// Ordering by id after the date settles two years with the same start, so closing and reopening
// pick the same follower.
constexpr std::string_view kFollowingYear =
    "SELECT id FROM financial_years WHERE company_id = ?1 AND start_date > ?2 ORDER BY start_date, id LIMIT 1";
// Shared by the summary and the closing's warnings, so both count alike. Drafts are counted by the
// year they are filed under, not by their date.
constexpr std::string_view kDraftsOfYear =
    "SELECT COUNT(*) FROM vouchers WHERE financial_year_id = ?1 AND status = 'DRAFT'";

AppError year_not_found() { return AppError::not_found(std::string(db::kFinancialYearNotFound)); }

// Master. The company's year; no row is "Financial year not found".
Result<FinancialYear> load_year(const db::Connection& master, const std::string& company_id, const std::string& fy_id) {
  // Both ids must match, so the id of another company's year is answered like an unknown one.
  auto year = TRY(master.query_opt<FinancialYear>(
      "SELECT * FROM financial_years WHERE id = ?1 AND company_id = ?2", {fy_id, company_id}));
  if (!year) return std::unexpected(year_not_found());
  return std::move(*year);
}

// Master. A company that is not there allows nothing.
Result<bool> allows_negative_stock(const db::Connection& master, const std::string& company_id) {
  auto flag = TRY(master.query_opt("SELECT allow_negative_stock FROM companies WHERE id = ?1", {company_id},
                                   [](const db::Row& r) { return r.i64(0); }));
  return flag.value_or(0) != 0;
}

// The sum becomes an amount only at the end, where a total too large is reported as this error. A
// failed read of the bills ends the function before any sum is returned.
Result<Money> sum_outstanding(const db::Connection& conn, std::string_view voucher_type, std::string_view as_of) {
  MoneySum sum;
  for (const auto& bill : TRY(bill_ageing_rows(conn, voucher_type, as_of))) sum += bill.outstanding_paise;
  return sum.total("Outstanding bills total is too large");
}

// The valuation method is fixed here as weighted average.
Result<Money> stock_value(const db::Connection& conn, std::string_view as_of) {
  MoneySum sum;
  for (const auto& row : TRY(stock_valuation_rows(conn, "WEIGHTED_AVERAGE", as_of))) sum += row.valuation_paise;
  return sum.total("Stock value total is too large");
}

// The company's own negative stock setting goes into the scan. Summary and closing both count
// through here, so a count above zero in the summary is one that closing would refuse on.
Result<int64_t> high_severity_issues(const db::Connection& conn, bool allow_negative_stock) {
  return count_high_severity_issues(TRY(scan_data_integrity(conn, allow_negative_stock)));
}

// The closing's checks on the company's books, in their order.
Status check_books_can_close(const db::Connection& conn, const FinancialYear& year, bool allow_negative_stock) {
  // The first failing check ends the closing, so the user sees one reason at a time. Balances are
  // taken as of the year's end date, whatever day the closing is run.
  if (!TRY(trial_balance_rows(conn, year.end_date)).is_balanced)
    return validation_error("Cannot close: trial balance is not balanced as of the financial year end date");
  // The scan is not told which year is being closed, so an issue belonging to another year blocks
  // this closing too.
  if (const int64_t high = TRY(high_severity_issues(conn, allow_negative_stock)); high > 0)
    return validation_error("Cannot close: " + std::to_string(high) +
                            " high-severity data integrity issue(s) found — resolve them first (see Audit & Integrity)");
  if (!TRY(run_sqlite_integrity_check(conn)).ok)
    return validation_error("Cannot close: SQLite integrity check failed on the company database");
  return {};
}

// What the closing does not refuse but the user should know, in order.
Result<std::vector<std::string>> closing_warnings(const db::Connection& conn, const std::string& fy_id) {
  struct Count {
    std::string_view sql;
    std::string_view text;
    // Must agree with the statement: true binds the year's id as ?1, false runs it with no
    // parameters.
    bool of_year;
  };
  // Only the drafts are limited to the year. The other two counts cover the whole company
  // database, so closing an old year can warn about bank lines of a later one.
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
    // A zero count adds no line: 3 drafts, 0 bank lines and 2 unreviewed records give two
    // warnings, starting with "3 draft" and "2 GST/ITC".
    if (n > 0) warnings.push_back(std::to_string(n) + std::string(c.text));
  }
  return warnings;
}

// Master. The company's first year starting after `end_date`, adjacent or not.
Result<std::optional<std::string>> following_year(const db::Connection& master, const std::string& company_id,
                                                  const std::string& end_date) {
  // No later year is an empty result, not an error: closing then creates one, and reopening has
  // nothing to warn about.
  return master.query_opt(kFollowingYear, {company_id, end_date}, [](const db::Row& r) { return r.text(0); });
}

}  // namespace

// Serves open and closed years alike, as is_closed is not read. Balances, outstanding bills and
// stock are taken as of the year's end date; drafts go by the year's id, and the issue count has
// no date.
Result<YearEndSummary> get_year_end_summary(AppState& state, const std::string& company_id, const std::string& fy_id) {
  // The year is looked up before the company gate, under a lock released
  // before open_company_db takes it again.
  struct MasterFacts {
    std::string end_date;
    bool allow_negative_stock = false;
  };
  const MasterFacts facts = TRY(with_master(state, [&](const db::Connection& master) -> Result<MasterFacts> {
    auto end = TRY(master.query_opt("SELECT end_date FROM financial_years WHERE id = ?1 AND company_id = ?2",
                                    {fy_id, company_id}, [](const db::Row& r) { return r.text(0); }));
    if (!end) return std::unexpected(year_not_found());
    return MasterFacts{std::move(*end), TRY(allows_negative_stock(master, company_id))};
  }));
  auto conn = TRY(open_company_db(state, company_id));

  YearEndSummary summary;
  summary.fy_id = fy_id;
  const TrialBalance tb = TRY(trial_balance_rows(conn, facts.end_date));
  summary.is_balanced = tb.is_balanced;
  summary.total_debit_paise = tb.total_debit_paise;
  summary.total_credit_paise = tb.total_credit_paise;
  summary.receivables_paise = TRY(sum_outstanding(conn, "SALES", facts.end_date));
  summary.payables_paise = TRY(sum_outstanding(conn, "PURCHASE", facts.end_date));
  summary.stock_value_paise = TRY(stock_value(conn, facts.end_date));
  summary.draft_voucher_count = TRY(conn.query_i64(kDraftsOfYear, {fy_id}));
  summary.high_severity_issue_count = TRY(high_severity_issues(conn, facts.allow_negative_stock));
  return summary;
}

Result<CloseFinancialYearResult> close_financial_year(AppState& state, const std::string& company_id,
                                                      const std::string& fy_id) {
  const bool allow_negative = TRY(with_master(state, [&](const db::Connection& master) {
    return allows_negative_stock(master, company_id);
  }));
  auto conn = TRY(open_company_db_with_permission(state, company_id, kCloseGrant));

  // Held from loading the year to the audit row: no other command changes
  // the company's years while the books are judged.
  return with_master(state, [&](const db::Connection& master) -> Result<CloseFinancialYearResult> {
    // Loaded under the same lock as the writes, so a second closing that waited for the lock sees
    // is_closed set and is refused.
    const FinancialYear year = TRY(load_year(master, company_id, fy_id));
    if (year.is_closed) return validation_error("This financial year is already closed");
    TRY_OK(check_books_can_close(conn, year, allow_negative));
    // Gathered before anything is written, so a count that fails leaves the year open.
    CloseFinancialYearResult result{fy_id, "", TRY(closing_warnings(conn, fy_id))};

    const auto existing = TRY(following_year(master, company_id, year.end_date));
    std::optional<std::pair<std::string, std::string>> new_dates;
    // An existing later year is used even if it leaves a gap; no year is added to fill it. New
    // dates are worked out before the transaction, so a failure here has changed nothing.
    if (!existing) {
      const std::string start = TRY(next_financial_year_start(year.end_date));
      new_dates.emplace(start, TRY(financial_year_end_from_start(start)));
    }
    // Chosen before the transaction because the insert, the is_current update and the returned
    // result must all name the same year.
    result.next_fy_id = existing ? *existing : new_uuid_v4();

    // The new year, both flag changes and the audit row stand or fall together. Otherwise a
    // failure between the updates could leave this year closed with its follower not made current.
    TRY_OK(db::in_transaction(master, [&]() -> Status {
      // Inserted as not current; the update below sets the flag for a new and an existing year
      // alike.
      if (new_dates)
        TRY(master.execute(
            "INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, is_closed, created_at)"
            " VALUES (?1, ?2, ?3, ?4, 0, 0, ?5)",
            {result.next_fy_id, company_id, new_dates->first, new_dates->second, now_rfc3339()}));
      TRY(master.execute("UPDATE financial_years SET is_closed = 1, is_current = 0 WHERE id = ?1", {fy_id}));
      TRY(master.execute("UPDATE financial_years SET is_current = 1 WHERE id = ?1", {result.next_fy_id}));
      return write_audit_log(master, company_id, "FINANCIAL_YEAR", fy_id, "CLOSED",
                             "Financial year " + year.start_date + " to " + year.end_date + " closed");
    }));
    return result;
  });
}

// Leaves is_current as it is, so the following year keeps the flag that closing gave it.
Result<ReopenFinancialYearResult> reopen_financial_year(AppState& state, const std::string& company_id,
                                                        const std::string& fy_id) {
  auto conn = TRY(open_company_db_with_permission(state, company_id, kCloseGrant));
  return with_master(state, [&](const db::Connection& master) -> Result<ReopenFinancialYearResult> {
    const FinancialYear year = TRY(load_year(master, company_id, fy_id));
    if (!year.is_closed) return validation_error("This financial year is not closed");

    ReopenFinancialYearResult result;
    // Only the nearest later year is looked at: with three years, reopening the first checks the
    // second, even if the third holds vouchers. The warning does not stop the reopening.
    if (const auto next = TRY(following_year(master, company_id, year.end_date))) {
      if (TRY(conn.exists("SELECT 1 FROM vouchers WHERE financial_year_id = ?1 LIMIT 1", {*next})))
        result.warning =
            "The following financial year already has posted vouchers. Reopening this year is safe — balances are "
            "always computed from dated movements, never copied openings — but review any adjustments made after "
            "the original closing.";
    }
    // The audit row shares the transaction, so a reopening that cannot be logged does not take
    // effect.
    TRY_OK(db::in_transaction(master, [&]() -> Status {
      TRY(master.execute("UPDATE financial_years SET is_closed = 0 WHERE id = ?1", {fy_id}));
      return write_audit_log(master, company_id, "FINANCIAL_YEAR", fy_id, "REOPENED",
                             "Financial year " + year.start_date + " to " + year.end_date + " reopened");
    }));
    return result;
  });
}

void register_year_closing(Registry& registry) {
  // Hand-written: each takes the master lock and opens the company in its
  // own order (see the header).
  bind_command(registry, "get_year_end_summary", &get_year_end_summary);
  bind_command(registry, "close_financial_year", &close_financial_year);
  bind_command(registry, "reopen_financial_year", &reopen_financial_year);
}

}  // namespace korva
