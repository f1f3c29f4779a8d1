#include "engine/kept_balances.h"

#include <cstdio>

#include "core/date.h"
#include "db/migrations/company_046.h"
#include "db/migrations/company_047.h"
#include "db/migrations/company_055.h"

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
  const auto year_text = [](int y) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04d", y);
    return std::string(buf);
  };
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

std::string text_query(std::string_view kept, std::string_view recomputed) {
  return "SELECT (SELECT COUNT(*) FROM (SELECT * FROM " + std::string(kept) + " EXCEPT " + std::string(recomputed) +
         ")) + (SELECT COUNT(*) FROM (" + std::string(recomputed) + " EXCEPT SELECT * FROM " + std::string(kept) +
         "))";
}

}  // namespace

KeptSpan kept_span(const std::optional<std::string>& from, const std::optional<std::string>& to) {
  const std::string none_from(kNoneFrom), none_to(kNoneTo);
  KeptSpan span{none_from, none_to, none_from, none_to, none_from, none_to, none_from, none_to, none_from, none_to};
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
  return {span.first_month, span.last_month, span.head_from,  span.head_to,           span.tail_from,
          span.tail_to,     span.first_year, span.last_year, span.later_first_month, span.later_last_month};
}

Result<int64_t> count_kept_balance_differences(const db::Connection& conn) {
  static const std::string ledgers = text_query("kept_ledger_months", db::migrations::kKeptLedgerRecomputed);
  static const std::string years = text_query("kept_ledger_years", db::migrations::kKeptYearRecomputed);
  static const std::string stock = text_query("kept_stock_months", db::migrations::kKeptStockRecomputed);
  static const std::string stock_totals = text_query("kept_stock_totals", db::migrations::kKeptStockTotalsRecomputed);
  return TRY(conn.query_i64(ledgers)) + TRY(conn.query_i64(years)) + TRY(conn.query_i64(stock)) +
         TRY(conn.query_i64(stock_totals)) + TRY(conn.query_i64(db::migrations::kLinesOutOfStep));
}

Status rebuild_kept_balances(const db::Connection& conn) {
  return db::in_transaction(conn, [&]() -> Status {
    TRY_OK(conn.exec_script(db::migrations::kLinesRefresh));
    // A total with no month row under it would outlive the months' own
    // emptying: the totals go first, and the months' triggers refill them.
    TRY_OK(conn.exec_script("DELETE FROM kept_stock_totals;"));
    return conn.exec_script(db::migrations::kKeptRebuild);
  });
}

}  // namespace korva
