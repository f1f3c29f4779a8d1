/*
 * Builds the opening position of a later first day from the reports as of the day before. Ledger
 * balances are read first, then stock, and both feed one running sum of results not yet carried;
 * only when it is complete can it be added to the reserves ledger. The bills follow, independent
 * of that sum. Amounts on ledgers and bills are signed throughout, a debit positive and a credit
 * negative.
 */
#include "exchange/tally_period_openings.h"

#include <set>

#include "core/date.h"
#include "db/seeds.h"
#include "engine/billing.h"
#include "reports/bill_ageing.h"
#include "reports/ledger_balances.h"
#include "reports/stock_reports.h"
#include "reports/stock_summary.h"

namespace korva {

namespace {

// The year-end carry of the first day, per ledger: debits less credits.
constexpr std::string_view kCarriedOn =
    "SELECT e.ledger_id, COALESCE(SUM(e.debit_paise), 0) - COALESCE(SUM(e.credit_paise), 0)"
    " FROM vouchers v JOIN voucher_entries e ON e.voucher_id = v.id"
    " WHERE v.voucher_type = 'OPENING' AND v.status = 'POSTED' AND v.voucher_date = ?1 GROUP BY e.ledger_id";
constexpr std::string_view kSystemLedgerNamed =
    "SELECT id FROM ledgers WHERE name = ?1 COLLATE NOCASE AND is_system = 1 ORDER BY id LIMIT 1";
// The ledger year closing carries results to, whatever made it.
constexpr std::string_view kLedgerNamed = "SELECT id FROM ledgers WHERE name = ?1 COLLATE NOCASE ORDER BY id LIMIT 1";

// The one message for every amount here that overflows, whether in adding, totalling or negating.
constexpr std::string_view kPeriodOpeningTooLarge = "Opening balance is too large";

Result<std::optional<std::string>> ledger_id_of(const db::Connection& conn, std::string_view sql,
                                                std::string_view name) {
  return conn.query_opt(sql, {name}, [](const db::Row& r) { return r.text(0); });
}

}  // namespace

Result<std::optional<TallyPeriodOpenings>> tally_period_openings(const db::Connection& conn,
                                                                 std::string_view from_date) {
  const auto first_day = Date::parse(from_date);
  // A date that does not parse gives none rather than an error, as does one with no day before it.
  if (!first_day) return std::nullopt;
  const std::string books_start = TRY(books_start_date(conn, ""));
  // The dates are compared as text, which follows the calendar only while both are written year
  // first with zero padding.
  if (books_start.empty() || from_date <= books_start) return std::nullopt;
  const auto day_before = first_day->plus_days(-1);
  if (!day_before) return std::nullopt;
  const std::string as_of = day_before->to_string();

  TallyPeriodOpenings out;
  std::map<std::string, Money, std::less<>> carried;
  for (auto& [id, net] : TRY(conn.query_all(kCarriedOn, {from_date}, [](const db::Row& r) -> Result<std::pair<std::string, Money>> {
         return std::pair{TRY(r.text(0)), Money(TRY(r.i64(1)))};
       })))
    carried.emplace(std::move(id), net);
  const auto stock_ledger = TRY(ledger_id_of(conn, kSystemLedgerNamed, db::kOpeningStockLedger));
  const auto reserves = TRY(ledger_id_of(conn, kLedgerNamed, kTallyReservesLedger));

  // What nobody carried yet, a debit positive: the income and expense
  // balances and the stock the books opened with, less the stock of the day.
  MoneySum uncarried;
  for (const LedgerBalance& b : TRY(ledger_balances(conn, as_of))) {
    Money net = b.net_paise;
    // A ledger at 500 debit with a 200 credit carried on the first day opens at 300.
    if (const auto c = carried.find(b.ledger_id); c != carried.end())
      net = TRY(checked_add(net, c->second, kPeriodOpeningTooLarge));
    const auto nature = b.nature.known();
    // These ledgers get no entry of their own, since their amounts reach the file through the
    // reserves. A missing stock ledger or an unknown nature matches none of the three tests, so
    // such a ledger keeps its balance.
    if (b.ledger_id == stock_ledger || nature == GroupNature::Income || nature == GroupNature::Expense) {
      uncarried += net;
      continue;
    }
    if (net != Money(0)) out.ledgers.emplace(b.ledger_id, net);
  }

  for (const StockValuationRow& row : TRY(stock_valuation_rows(conn, "WEIGHTED_AVERAGE", as_of))) {
    // Negative stock passes this test and is kept as an item, though its value does not enter the
    // sum below.
    if (row.quantity_on_hand_scaled == Quantity(0)) continue;
    out.items.emplace(row.item_id, TallyPeriodItem{row.quantity_on_hand_scaled, row.average_cost_paise_per_unit,
                                                   row.valuation_paise, {}});
    // A company made from the file counts the positive values of stock held
    // as its opening stock, as every company does.
    if (row.quantity_on_hand_scaled > Quantity(0) && row.valuation_paise > Money(0)) uncarried -= row.valuation_paise;
  }
  std::set<std::string> godowns;
  for (GodownStock& g : TRY(godown_stock_as_of(conn, as_of))) {
    const auto item = out.items.find(g.item_id);
    // An item whose godowns cancel out, 5 in one and -5 in another, was skipped above, so its
    // godowns are not listed on its account.
    if (item == out.items.end()) continue;
    item->second.godowns.push_back({std::move(g.godown_name), g.quantity});
    godowns.insert(std::move(g.godown_id));
  }
  out.godown_ids.assign(godowns.begin(), godowns.end());

  // With sales of 1,000, purchases of 700, opening stock of 200 and 300 of stock on the day, the
  // sum is -1,000 + 700 + 200 - 300 = -400, a profit of 400 on the credit side.
  const Money result = TRY(uncarried.total(kPeriodOpeningTooLarge));
  if (result != Money(0)) {
    if (reserves) {
      const auto held = out.ledgers.find(*reserves);
      const Money before = held == out.ledgers.end() ? Money(0) : held->second;
      const Money after = TRY(checked_add(before, result, kPeriodOpeningTooLarge));
      // Reserves already at -1,000 would become -1,400 with that profit; a sum of zero removes the
      // entry, as zero balances are left out above.
      if (after == Money(0)) out.ledgers.erase(*reserves);
      else out.ledgers.insert_or_assign(*reserves, after);
    } else {
      out.reserves_without_ledger = result;
    }
  }

  // A purchase bill with 500 outstanding is stored as -500, while a sales bill keeps its sign. A
  // party with bills on both sides gets them in one list, sales first.
  for (const auto& [side, owed_to_us] : {std::pair{"SALES", true}, std::pair{"PURCHASE", false}})
    for (OutstandingBillRow& row : TRY(bill_ageing_rows(conn, side, as_of)))
      out.bills[row.party_ledger_id].push_back(
          {std::move(row.bill_reference), std::move(row.bill_date), std::move(row.due_date),
           owed_to_us ? row.outstanding_paise : TRY(checked_negate(row.outstanding_paise, kPeriodOpeningTooLarge))});
  return std::optional<TallyPeriodOpenings>(std::move(out));
}

}  // namespace korva
