#include "engine/kept_balances.h"

#include <cstdio>

#include "core/date.h"
#include "db/migrations/company_046.h"
#include "db/migrations/company_047.h"
#include "db/migrations/company_055.h"
#include "db/migrations/company_056.h"
#include "db/migrations/company_058.h"
#include "db/migrations/company_062.h"
#include "db/migrations/company_066.h"
#include "db/migrations/company_075.h"
#include "db/migrations/company_076.h"
#include "db/migrations/company_085.h"
#include "db/migrations/company_089.h"
#include "engine/voucher_records.h"

namespace korva {

namespace {

// Nothing lies between "1" and "0".
constexpr std::string_view kNoneFrom = "1";
constexpr std::string_view kNoneTo = "0";
// Every month text sorts between these.
constexpr std::string_view kFirstMonth = "";
constexpr std::string_view kLastMonth = "~";

std::string month_of(const Date& d) { return d.to_string().substr(0, 7); }

// A real date in its one spelling, or none.
std::optional<Date> exact_date(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto d = Date::parse(*text);
  if (!d || d->to_string() != *text) return std::nullopt;
  return d;
}

std::string year_text(int y) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", y);
  return std::string(buf);
}

// Moves the whole calendar years of the span's kept months to the year rows;
// the months before and after them stay month rows. An open side ("" or "~")
// is a whole year's worth of nothing beyond the books.
void split_whole_years(KeptSpan& span) {
  const std::string first = span.first_month, last = span.last_month;
  const bool open_start = first.size() != 7, open_end = last.size() != 7;
  int first_year = open_start ? 0 : std::stoi(first.substr(0, 4));
  int last_year = open_end ? 9999 : std::stoi(last.substr(0, 4));
  if (!open_start && first.substr(5, 2) != "01") ++first_year;
  if (!open_end && last.substr(5, 2) != "12") --last_year;
  if (first_year > last_year) return;  // the months alone
  span.first_year = open_start ? std::string(kFirstMonth) : year_text(first_year);
  span.last_year = open_end ? std::string(kLastMonth) : year_text(last_year);
  // Months before the first whole year, and after the last.
  if (!open_start && first_year != std::stoi(first.substr(0, 4))) {
    span.last_month = year_text(first_year - 1) + "-12";
  } else {
    span.first_month = std::string(kNoneFrom);
    span.last_month = std::string(kNoneTo);
  }
  if (!open_end && last_year != std::stoi(last.substr(0, 4))) {
    span.later_first_month = year_text(last_year + 1) + "-01";
    span.later_last_month = last;
  }
}

int month_number(const std::string& month) { return std::stoi(month.substr(5, 2)); }

std::string month_text(int year, int month) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "-%02d", month);
  return year_text(year) + buf;
}

// Reads the run of months at one end of the span that ends or starts a
// calendar year as that year less the months outside the run, when that is
// fewer rows (April to December is a year less January to March). Only one
// end is read so, the one that saves the more.
void fold_year_ends(KeptSpan& span) {
  // Months alone across two calendar years: a run at each end of the first.
  if (span.first_month.size() == 7 && span.last_month.size() == 7 &&
      span.first_month.substr(0, 4) != span.last_month.substr(0, 4)) {
    span.later_first_month = span.last_month.substr(0, 4) + "-01";
    span.later_last_month = span.last_month;
    span.last_month = span.first_month.substr(0, 4) + "-12";
  }
  // Months alone within one year from January: a trailing run.
  if (span.first_month.size() == 7 && month_number(span.first_month) == 1) {
    span.later_first_month = span.first_month;
    span.later_last_month = span.last_month;
    span.first_month = std::string(kNoneFrom);
    span.last_month = std::string(kNoneTo);
  }
  // A leading run up to December, and a trailing run from January.
  const bool leading = span.first_month.size() == 7 && month_number(span.last_month) == 12 &&
                       month_number(span.first_month) > 1;
  const bool trailing = span.later_first_month.size() == 7 && month_number(span.later_first_month) == 1 &&
                        month_number(span.later_last_month) < 12;
  const int lead_saving = leading ? 13 - 2 * month_number(span.first_month) : 0;
  const int trail_saving = trailing ? 2 * month_number(span.later_last_month) - 13 : 0;
  if (lead_saving <= 0 && trail_saving <= 0) return;
  const bool lead = lead_saving >= trail_saving;
  const std::string& run_first = lead ? span.first_month : span.later_first_month;
  const std::string& run_last = lead ? span.last_month : span.later_last_month;
  const int year = std::stoi(run_first.substr(0, 4));
  if (lead) {
    span.less_first_month = month_text(year, 1);
    span.less_last_month = month_text(year, month_number(run_first) - 1);
  } else {
    span.less_first_month = month_text(year, month_number(run_last) + 1);
    span.less_last_month = month_text(year, 12);
  }
  // The year joins the whole years, which it adjoins (or is the first).
  const std::string y = year_text(year);
  if (span.first_year == kNoneFrom) {
    span.first_year = span.last_year = y;
  } else if (lead) {
    span.first_year = y;
  } else {
    span.last_year = y;
  }
  const std::string none_from(kNoneFrom), none_to(kNoneTo);
  if (lead) {
    span.first_month = none_from;
    span.last_month = none_to;
  } else {
    span.later_first_month = none_from;
    span.later_last_month = none_to;
  }
}

// A balance as of a real date (none: of every date): the totals less the
// years after its year, the months after its month in that year and the days
// after it in its month. None when a bound after the date cannot be formed.
std::optional<KeptSpan> totals_less_after(const std::optional<Date>& to, KeptSpan span) {
  span.totals = true;
  if (!to) return span;
  const auto next_day = to->plus_days(1);
  if (!next_day) return std::nullopt;
  if (next_day->day() != 1) {
    const auto next_month = Date::parse(month_of(*to) + "-28")->plus_days(4);
    const auto last_day = next_month ? Date::parse(month_of(*next_month) + "-01")->plus_days(-1) : std::nullopt;
    if (!last_day) return std::nullopt;
    span.less_from = next_day->to_string();
    span.less_to = last_day->to_string();
  }
  if (to->month() != 12) {
    span.less_first_month = month_text(to->year(), static_cast<int>(to->month()) + 1);
    span.less_last_month = month_text(to->year(), 12);
  }
  // Year texts sort as their numbers only up to four digits.
  if (to->year() < 9999) {
    span.less_first_year = year_text(to->year() + 1);
    span.less_last_year = std::string(kLastMonth);
  }
  return span;
}

// Each kept balance table with what it must equal, in the order a rebuild
// fills them: the years and totals are summed from the rows before them.
struct KeptRecomputation {
  std::string_view table, recomputed;
};
constexpr KeptRecomputation kKeptRecomputations[] = {
    {"kept_ledger_months", db::migrations::kKeptLedgerRecomputed},
    {"kept_ledger_years", db::migrations::kKeptYearRecomputed},
    {"kept_ledger_totals", db::migrations::kKeptLedgerTotalsRecomputed},
    {"kept_ledger_days", db::migrations::kKeptLedgerDaysRecomputed},
    {"kept_stock_months", db::migrations::kKeptStockRecomputed},
    {"kept_stock_totals", db::migrations::kKeptStockTotalsRecomputed},
    {"kept_billed_months", db::migrations::kKeptBilledMonthsRecomputed},
    {"kept_billed_years", db::migrations::kKeptBilledYearsRecomputed},
    // Summed from the steps, which are rebuilt before these.
    {"kept_open_party_years", db::migrations::kKeptOpenPartyYearsRecomputed},
    {"kept_open_due_years", db::migrations::kKeptOpenDueYearsRecomputed},
    // Added up from the ledgers', bills' and steps' sums, all rebuilt before it.
    {"kept_party_sums", db::migrations::kKeptPartySumsRecomputed},
};

std::string text_query(std::string_view kept, std::string_view recomputed) {
  return "SELECT (SELECT COUNT(*) FROM (SELECT * FROM " + std::string(kept) + " EXCEPT " + std::string(recomputed) +
         ")) + (SELECT COUNT(*) FROM (" + std::string(recomputed) + " EXCEPT SELECT * FROM " + std::string(kept) +
         "))";
}

}  // namespace

KeptSpan kept_span(const std::optional<std::string>& from, const std::optional<std::string>& to) {
  const std::string none_from(kNoneFrom), none_to(kNoneTo);
  KeptSpan span{none_from, none_to, none_from, none_to, none_from, none_to, none_from, none_to, none_from, none_to,
                false,     none_from, none_to, none_from, none_to, none_from, none_to};
  const auto from_date = exact_date(from);
  const auto to_date = exact_date(to);
  const bool from_ok = !from || from_date;
  const bool to_ok = !to || to_date;
  // The whole range from the entries: the texts compare as they always did.
  const auto entries_only = [&] {
    span.head_from = from.value_or("");
    span.head_to = to.value_or(std::string(kLastMonth));
    return span;
  };
  if (!from_ok || !to_ok) return entries_only();
  if (from && to && *from > *to) return span;
  if (!from)
    if (auto as_of = totals_less_after(to_date, span)) return *as_of;

  std::string first = std::string(kFirstMonth), last = std::string(kLastMonth);
  std::optional<std::string> head_end, tail_start;
  if (from_date) {
    first = month_of(*from_date);
    if (from_date->day() != 1) {
      // The rest of the first month from the entries; kept rows from the next.
      const auto next = Date::parse(first + "-28")->plus_days(4);
      if (!next) return entries_only();
      const std::string next_month = month_of(*next);
      head_end = Date::parse(next_month + "-01")->plus_days(-1)->to_string();
      first = next_month;
    }
  }
  if (to_date) {
    last = month_of(*to_date);
    const auto after = to_date->plus_days(1);
    if (!after || after->day() != 1) {
      // The start of the last month from the entries; kept rows up to the one before.
      tail_start = last + "-01";
      const auto before = Date::parse(*tail_start)->plus_days(-1);
      if (!before) return entries_only();
      last = month_of(*before);
    }
  }
  if (first > last) return entries_only();
  span.first_month = first;
  span.last_month = last;
  split_whole_years(span);
  fold_year_ends(span);
  if (head_end) {
    span.head_from = *from;
    span.head_to = *head_end;
  }
  if (tail_start) {
    span.tail_from = *tail_start;
    span.tail_to = *to;
  }
  return span;
}

std::vector<db::Value> kept_span_params(const KeptSpan& span) {
  return {span.first_month,       span.last_month,       span.head_from,         span.head_to,
          span.tail_from,         span.tail_to,          span.first_year,        span.last_year,
          span.later_first_month, span.later_last_month, int64_t{span.totals},   span.less_from,
          span.less_to,          span.less_first_month, span.less_last_month, span.less_first_year,
          span.less_last_year};
}

Result<KeptLedgerSums> kept_ledger_sums(const db::Connection& conn, const KeptSpan& span, KeptVouchers vouchers,
                                        std::string_view too_large) {
  static constexpr std::string_view kEvery = KORVA_KEPT_LEDGER_ROWS_READING(KORVA_KEPT_LEDGER_DAYS, "");
  static constexpr std::string_view kExceptOpening =
      KORVA_KEPT_LEDGER_ROWS_READING(KORVA_KEPT_LEDGER_DAYS, KORVA_NOT_YEAR_END_CARRY("voucher_type"));
  struct Gathered {
    MoneySum debit, credit;
    int64_t entries = 0;
  };
  std::unordered_map<std::string, Gathered> gathered;
  auto stmt = TRY(conn.prepare(vouchers == KeptVouchers::kEvery ? kEvery : kExceptOpening));
  TRY_OK(stmt.bind(kept_span_params(span)));
  while (TRY(stmt.step())) {
    const db::Row row = stmt.row();
    Gathered& g = gathered[TRY(row.text(0))];
    g.debit += Money(TRY(row.i64(1)));
    g.credit += Money(TRY(row.i64(2)));
    g.entries += TRY(row.i64(3));
  }
  KeptLedgerSums sums;
  sums.reserve(gathered.size());
  for (auto& [ledger, g] : gathered) {
    // Nothing left once what is taken off is: no entry in the span.
    if (g.entries == 0) continue;
    sums.emplace(ledger, KeptLedgerSum{TRY(g.debit.total(too_large)), TRY(g.credit.total(too_large))});
  }
  return sums;
}

Result<int64_t> count_kept_balance_differences(const db::Connection& conn) {
  static const std::vector<std::string> balances = [] {
    std::vector<std::string> queries;
    for (const auto& [table, recomputed] : kKeptRecomputations) queries.push_back(text_query(table, recomputed));
    return queries;
  }();
  static const std::string open_bills = text_query("kept_open_bills", db::migrations::kKeptOpenBillsRecomputed);
  static const std::string party_open_bills =
      text_query("kept_party_open_bills", db::migrations::kKeptPartyOpenBillsRecomputed);
  static const std::string bill_rows = text_query("kept_bill_rows", db::migrations::kKeptBillRowsRecomputed);
  static const std::string party_billed = text_query("kept_party_billed", db::migrations::kKeptPartyBilledRecomputed);
  static const std::string open_due = text_query("kept_open_due", db::migrations::kKeptOpenDueRecomputed);
  static const std::string open_steps = text_query("kept_open_steps", db::migrations::kKeptOpenStepsRecomputed);
  static const std::string step_months =
      text_query("kept_open_party_months", db::migrations::kKeptOpenPartyMonthsRecomputed) + " + (" +
      text_query("kept_open_due_months", db::migrations::kKeptOpenDueMonthsRecomputed) + ")";
  int64_t differences = 0;
  for (const std::string& query : balances) differences += TRY(conn.query_i64(query));
  return differences + TRY(conn.query_i64(db::migrations::kLinesOutOfStep)) + TRY(conn.query_i64(open_bills)) +
         TRY(conn.query_i64(party_open_bills)) + TRY(conn.query_i64(bill_rows)) + TRY(conn.query_i64(party_billed)) +
         TRY(conn.query_i64(open_due)) + TRY(conn.query_i64(open_steps)) + TRY(conn.query_i64(step_months));
}

Status rebuild_kept_balances(const db::Connection& conn) {
  return db::in_transaction(conn, [&]() -> Status {
    TRY_OK(conn.exec_script(db::migrations::kLinesRefresh));
    TRY_OK(conn.exec_script(db::migrations::kKeptOpenBillsRebuild));
    TRY_OK(conn.exec_script(db::migrations::kKeptOpenDueRebuild));
    TRY_OK(conn.exec_script(db::migrations::kKeptOpenStepsRebuild));
    // Each table from the recomputation the check compares it with.
    for (const auto& [table, recomputed] : kKeptRecomputations) {
      const std::string name(table);
      TRY_OK(conn.exec_script("DELETE FROM " + name + "; INSERT INTO " + name + " " + std::string(recomputed)));
    }
    return {};
  });
}

}  // namespace korva
