#include "commands/reports/party_reports.h"
#include "commands/reports/register.h"

#include <algorithm>
#include <tuple>
#include <set>

#include "core/ascii.h"
#include "core/date.h"
#include "core/text.h"
#include "db/queries_common.h"
#include "dispatch/command_binding.h"
#include "engine/billing.h"
#include "reports/bill_ageing.h"
#include "reports/party_bills.h"

namespace korva {

namespace {

// A row's place in the open bills: its bill date, its party and its bill id
// (a voucher with amounts for two parties off their bills is a row of each).
PageKey open_bill_key(const OutstandingBillRow& row) { return PageKey{{row.bill_date, row.party_ledger_id}, row.bill_id}; }

constexpr std::string_view kBillsTooLarge = "Bill amounts are too large to report";

// The totals of rows added up per due date, with the names of their parties
// (and of those with a row due before `overdue_before`): each due date ages
// on the as-of date. Parties are counted by name, as the overdue alert words
// them.
Result<OpenBillTotals> totals_by_due_date(const std::vector<DueDateTotal>& due_totals, size_t parties,
                                          size_t overdue_parties, const std::optional<std::string>& overdue_before,
                                          std::string_view as_of) {
  MoneySum outstanding, overdue;
  std::array<MoneySum, kAgeingBuckets.size()> by_bucket;
  std::array<int64_t, kAgeingBuckets.size()> counts{};
  int64_t bills = 0, overdue_bills = 0;
  for (const DueDateTotal& due : due_totals) {
    outstanding += due.outstanding_paise;
    bills += due.bill_count;
    if (overdue_before && due.due_date < *overdue_before) {
      overdue += due.outstanding_paise;
      overdue_bills += due.bill_count;
    }
    const auto* bucket = std::ranges::find(kAgeingBuckets, bill_age(due.due_date, as_of).ageing_bucket);
    const auto i = static_cast<size_t>(bucket - kAgeingBuckets.begin());
    by_bucket[i] += due.outstanding_paise;
    counts[i] += due.bill_count;
  }
  OpenBillTotals totals{TRY(outstanding.total(kBillsTooLarge)),
                        bills,
                        static_cast<int64_t>(parties),
                        {},
                        TRY(overdue.total(kBillsTooLarge)),
                        overdue_bills,
                        static_cast<int64_t>(overdue_parties)};
  for (size_t i = 0; i < kAgeingBuckets.size(); ++i)
    totals.buckets.push_back({std::string(kAgeingBuckets[i]), TRY(by_bucket[i].total(kBillsTooLarge)), counts[i]});
  return totals;
}

Result<OpenBillTotals> totals_of(const std::vector<OutstandingBillRow>& rows,
                                 const std::optional<std::string>& overdue_before, std::string_view as_of) {
  std::vector<DueDateTotal> due_totals;
  std::set<std::string_view> parties, overdue_parties;
  for (const OutstandingBillRow& row : rows) {
    due_totals.push_back({row.due_date, row.outstanding_paise, 1});
    parties.insert(row.party_name);
    if (overdue_before && row.due_date < *overdue_before) overdue_parties.insert(row.party_name);
  }
  return totals_by_due_date(due_totals, parties.size(), overdue_parties.size(), overdue_before, as_of);
}

Result<OpenSideRows> receivables(const db::Connection& conn, std::string_view, const std::string& as_of) {
  return open_side_rows(conn, "SALES", as_of);
}

Result<OpenSideRows> payables(const db::Connection& conn, std::string_view, const std::string& as_of) {
  return open_side_rows(conn, "PURCHASE", as_of);
}

Result<OpenBillPage> receivables_page(const db::Connection& conn, std::string_view, const std::string& as_of,
                                      const OpenBillFilter& filter, const PageRequest& page) {
  return open_bills_page(conn, "SALES", as_of, filter, page);
}

Result<OpenBillPage> payables_page(const db::Connection& conn, std::string_view, const std::string& as_of,
                                   const OpenBillFilter& filter, const PageRequest& page) {
  return open_bills_page(conn, "PURCHASE", as_of, filter, page);
}

Result<PartyOpenBills> open_bills_of_party(const db::Connection& conn, std::string_view,
                                           const std::string& party_ledger_id) {
  return party_open_bills(conn, party_ledger_id);
}

Result<Money> available_advance(const db::Connection& conn, std::string_view, const std::string& party_ledger_id) {
  return db::message_if_no_rows(available_advance_paise(conn, party_ledger_id),
                                [] { return AppError::not_found("Ledger not found"); });
}

// A page without a search: its rows from the cursor on and its totals from
// the kept open bills, which open_side_slice has added up per due date; the
// buckets age each due date on the as-of date.
Result<OpenBillPage> kept_page(const db::Connection& conn, bool receivable, std::string_view as_of,
                               const std::optional<std::string>& overdue_before, const PageStart& start) {
  std::optional<PageOrderKey> after;
  if (start.after) after = PageOrderKey{start.after->keys[0], start.after->keys[1], start.after->id};
  const auto limit = static_cast<size_t>(start.limit);
  OpenSideSlice slice = TRY(open_side_slice(conn, receivable, as_of, after, limit + 1, overdue_before));

  OpenBillPage page;
  page.totals = TRY(totals_by_due_date(slice.due_totals, slice.party_names.size(), slice.overdue_party_names.size(),
                                       overdue_before, as_of));
  const bool more = slice.rows.size() > limit;
  if (more) slice.rows.resize(limit);
  page.rows = std::move(slice.rows);
  if (more) page.next_cursor = encode_cursor(open_bill_key(page.rows.back()));
  return page;
}

}  // namespace

Result<OpenBillPage> open_bills_page(const db::Connection& conn, std::string_view voucher_type, std::string_view as_of,
                                     const OpenBillFilter& filter, const PageRequest& request) {
  const PageStart start = TRY(start_page(request, filter.search, 2));
  const std::optional<std::string> overdue_before =
      filter.overdue_before && !filter.overdue_before->empty() ? filter.overdue_before : std::nullopt;
  if (overdue_before && !Date::parse(*overdue_before))
    return validation_error("Overdue before must be a date (YYYY-MM-DD)");
  if (start.finds_nothing) {
    OpenBillPage page;
    page.totals = TRY(totals_of({}, overdue_before, as_of));
    return page;
  }
  std::optional<std::string> lowered;
  if (filter.search) {
    const std::string_view text = trim_unicode_space(*filter.search);
    if (!text.empty()) lowered = ascii_lower(text);
  }

  if (!lowered) return kept_page(conn, voucher_type == "SALES", as_of, overdue_before, start);

  // Texts of three characters or more are one phrase of the trigram index
  // over the bills' references; shorter ones are read along the side.
  const std::optional<std::string> phrase =
      start.search_unindexed ? std::nullopt : start.search_phrase;
  std::vector<OutstandingBillRow> rows =
      TRY(open_side_rows_holding(conn, voucher_type == "SALES", as_of, *lowered, phrase));

  OpenBillPage page;
  page.totals = TRY(totals_of(rows, overdue_before, as_of));
  // Within a day the report lists rows in no order a cursor can name, so the
  // pages put each day's rows in party and bill order: a cursor then resumes
  // exactly after its row, even when that row has since been settled.
  const auto key_of = [](const OutstandingBillRow& row) {
    return std::tie(row.bill_date, row.party_ledger_id, row.bill_id);
  };
  std::ranges::stable_sort(rows, {}, key_of);
  auto first = rows.begin();
  if (start.after) {
    const PageKey& after = *start.after;
    const auto after_key = std::tie(after.keys[0], after.keys[1], after.id);
    first = std::ranges::upper_bound(rows, after_key, {}, key_of);
  }
  const auto left = rows.end() - first;
  const auto take = std::min<std::ptrdiff_t>(left, start.limit);
  page.rows.assign(std::make_move_iterator(first), std::make_move_iterator(first + take));
  if (left > take) page.next_cursor = encode_cursor(open_bill_key(page.rows.back()));
  return page;
}

void register_party_reports(Registry& registry) {
  bind_company_list(registry, "get_receivables", &receivables, {.grant = Grant{Module::Receivables, Action::View}});
  bind_company_list(registry, "get_payables", &payables, {.grant = Grant{Module::Payables, Action::View}});
  bind_company_command(registry, "get_receivables_page", &receivables_page,
                       {.grant = Grant{Module::Receivables, Action::View}});
  bind_company_command(registry, "get_payables_page", &payables_page, {.grant = Grant{Module::Payables, Action::View}});
  bind_company_list(registry, "get_outstanding_bills_for_party", &open_bills_of_party, {});
  bind_company_command(registry, "get_available_advance", &available_advance, {});
}

}  // namespace korva
