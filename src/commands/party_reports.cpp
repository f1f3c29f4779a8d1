/*
 * Answers which sales and purchase bills are open on a date, as a whole or page by page, and one
 * party's open bills and available advance. The whole lists and the single-party answers pass
 * straight on to the report and engine functions. The paged commands share open_bills_page, which
 * loads the full report, drops the rows that miss the search, totals the rest, then sorts them and
 * cuts out one page. The totals therefore cover all matching rows and not just the page, and each
 * page request computes the report afresh.
 */
#include "commands/party_reports.h"

#include <algorithm>
#include <tuple>
#include <set>

#include "core/ascii.h"
#include "core/date.h"
#include "core/text.h"
#include "dispatch/command_binding.h"
#include "engine/billing.h"
#include "reports/bill_ageing.h"
#include "reports/party_bills.h"

namespace korva {

namespace {

// A row's place in the open bills: its bill date, its party and its bill id
// (a voucher with amounts for two parties off their bills is a row of each).
PageKey open_bill_key(const OutstandingBillRow& row) { return PageKey{{row.bill_date, row.party_ledger_id}, row.bill_id}; }

// Whether the row's party name or bill reference contains the lower-cased
// search text, A-Z folded alone, as the other lists' LIKE search matches.
bool matches_search(const OutstandingBillRow& row, const std::optional<std::string>& lowered) {
  // No search text lets every row through. The text must arrive already lower-cased, since only
  // the row's side is folded below.
  if (!lowered) return true;
  const auto contains = [&](std::string_view text) {
    // A miss is reported as an empty range, and so is a search for an empty text. An empty search
    // would therefore match no row, which is why open_bills_page passes none instead of "".
    return !std::ranges::search(text, *lowered, [](char x, char y) { return ascii_lower(x) == y; }).empty();
  };
  return contains(row.party_name) || contains(row.bill_reference);
}

// Gathers all figures in one pass over the rows. The two sets hold views into the rows' own names,
// so the rows must stay unchanged while this runs. Without an overdue_before date the overdue
// figures all stay zero.
Result<OpenBillTotals> totals_of(const std::vector<OutstandingBillRow>& rows,
                                 const std::optional<std::string>& overdue_before) {
  constexpr std::string_view kTooLarge = "Bill amounts are too large to report";
  MoneySum outstanding, overdue;
  std::array<MoneySum, kAgeingBuckets.size()> by_bucket;
  std::array<int64_t, kAgeingBuckets.size()> counts{};
  // Parties are counted by name, as the overdue alert words them.
  std::set<std::string_view> parties, overdue_parties;
  int64_t overdue_bills = 0;
  for (const OutstandingBillRow& row : rows) {
    outstanding += row.outstanding_paise;
    parties.insert(row.party_name);
    // The comparison is strict: with an overdue_before of 2024-04-10, a bill due on 2024-04-09 is
    // overdue and one due on 2024-04-10 is not.
    if (overdue_before && row.due_date < *overdue_before) {
      overdue += row.outstanding_paise;
      overdue_parties.insert(row.party_name);
      ++overdue_bills;
    }
    // The label's position in kAgeingBuckets serves as the index into both arrays, which lets the
    // loop at the end pair each label with its sum and count.
    const auto* bucket = std::ranges::find(kAgeingBuckets, row.ageing_bucket);
    const auto i = static_cast<size_t>(bucket - kAgeingBuckets.begin());
    by_bucket[i] += row.outstanding_paise;
    ++counts[i];
  }
  // Sums become amounts only here, where one that is too large ends the call with an error instead
  // of a wrong figure. The empty braces are the buckets, filled in below.
  OpenBillTotals totals{TRY(outstanding.total(kTooLarge)),
                        static_cast<int64_t>(rows.size()),
                        static_cast<int64_t>(parties.size()),
                        {},
                        TRY(overdue.total(kTooLarge)),
                        overdue_bills,
                        static_cast<int64_t>(overdue_parties.size())};
  // Every bucket is listed in its fixed order, including those without bills, which show zero.
  for (size_t i = 0; i < kAgeingBuckets.size(); ++i)
    totals.buckets.push_back({std::string(kAgeingBuckets[i]), TRY(by_bucket[i].total(kTooLarge)), counts[i]});
  return totals;
}

// The company id stays unnamed because the report reads through the connection and does not need
// it.
Result<std::vector<OutstandingBillRow>> receivables(const db::Connection& conn, std::string_view,
                                                    const std::string& as_of) {
  return bill_ageing_rows(conn, "SALES", as_of);
}

Result<std::vector<OutstandingBillRow>> payables(const db::Connection& conn, std::string_view,
                                                 const std::string& as_of) {
  return bill_ageing_rows(conn, "PURCHASE", as_of);
}

Result<OpenBillPage> receivables_page(const db::Connection& conn, std::string_view, const std::string& as_of,
                                      const OpenBillFilter& filter, const PageRequest& page) {
  return open_bills_page(conn, "SALES", as_of, filter, page);
}

Result<OpenBillPage> payables_page(const db::Connection& conn, std::string_view, const std::string& as_of,
                                   const OpenBillFilter& filter, const PageRequest& page) {
  return open_bills_page(conn, "PURCHASE", as_of, filter, page);
}

Result<std::vector<PartyOpenBill>> open_bills_of_party(const db::Connection& conn, std::string_view,
                                                       const std::string& party_ledger_id) {
  return party_outstanding_bills(conn, party_ledger_id);
}

// A missing ledger is the database error of its opening's look-up.
Result<Money> available_advance(const db::Connection& conn, std::string_view, const std::string& party_ledger_id) {
  return available_advance_paise(conn, party_ledger_id);
}

}  // namespace

Result<OpenBillPage> open_bills_page(const db::Connection& conn, std::string_view voucher_type, std::string_view as_of,
                                     const OpenBillFilter& filter, const PageRequest& request) {
  const PageStart start = TRY(start_page(request, std::nullopt, 2));
  // An empty date counts as not given rather than as an invalid one. A date that is given must
  // parse, because the totals compare it with the due dates as it stands.
  const std::optional<std::string> overdue_before =
      filter.overdue_before && !filter.overdue_before->empty() ? filter.overdue_before : std::nullopt;
  if (overdue_before && !Date::parse(*overdue_before))
    return validation_error("Overdue before must be a date (YYYY-MM-DD)");
  // Stays empty for a missing or blank search, so that all rows match; " Acme " becomes "acme".
  std::optional<std::string> lowered;
  if (filter.search) {
    const std::string_view text = trim_unicode_space(*filter.search);
    if (!text.empty()) lowered = ascii_lower(text);
  }

  std::vector<OutstandingBillRow> rows = TRY(bill_ageing_rows(conn, voucher_type, as_of));
  std::erase_if(rows, [&](const OutstandingBillRow& row) { return !matches_search(row, lowered); });

  OpenBillPage page;
  // The totals must be taken before the page is cut, since cutting moves rows out of the vector
  // and leaves their texts unspecified.
  page.totals = TRY(totals_of(rows, overdue_before));
  // Within a day the report lists rows in no order a cursor can name, so the
  // pages put each day's rows in party and bill order: a cursor then resumes
  // exactly after its row, even when that row has since been settled.
  const auto key_of = [](const OutstandingBillRow& row) {
    // These are the same three fields, in the same order, as in open_bill_key. If the two
    // differed, a cursor would resume at the wrong row and bills would be repeated or left out.
    return std::tie(row.bill_date, row.party_ledger_id, row.bill_id);
  };
  std::ranges::stable_sort(rows, {}, key_of);
  auto first = rows.begin();
  if (start.after) {
    const PageKey& after = *start.after;
    const auto after_key = std::tie(after.keys[0], after.keys[1], after.id);
    // Finds the first row with a key greater than the cursor's, which works only because the rows
    // were just sorted by the same key.
    first = std::ranges::upper_bound(rows, after_key, {}, key_of);
  }
  const auto left = rows.end() - first;
  // With 70 rows left and a limit of 50 the page takes 50 and gets a cursor; with 20 left it takes
  // 20 and gets none.
  const auto take = std::min<std::ptrdiff_t>(left, start.limit);
  page.rows.assign(std::make_move_iterator(first), std::make_move_iterator(first + take));
  // Rows left over are the sign of a further page, so a last page that is exactly full carries no
  // cursor. The key is read from the page, because the same row in the source vector has been
  // moved from.
  if (left > take) page.next_cursor = encode_cursor(open_bill_key(page.rows.back()));
  return page;
}

void register_party_reports(Registry& registry) {
  bind_company_command(registry, "get_receivables", &receivables, {.grant = Grant{Module::Receivables, Action::View}});
  bind_company_command(registry, "get_payables", &payables, {.grant = Grant{Module::Payables, Action::View}});
  // The paged forms ask for the same right as the whole lists, so neither is a way round the
  // other.
  bind_company_command(registry, "get_receivables_page", &receivables_page,
                       {.grant = Grant{Module::Receivables, Action::View}});
  bind_company_command(registry, "get_payables_page", &payables_page, {.grant = Grant{Module::Payables, Action::View}});
  bind_company_command(registry, "get_outstanding_bills_for_party", &open_bills_of_party, {});
  bind_company_command(registry, "get_available_advance", &available_advance, {});
}

}  // namespace korva
