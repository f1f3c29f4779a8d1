// Kept costing states: a valuation resumed from them gives exactly the figures
// of a replay from every item's opening, under both methods, after every kind
// of write (back-dated posts, edits, cancels, deletes, returns that name their
// invoice, changed openings); the states kept are those of such a replay; the
// integrity scan finds and removes a state that differs.
#include "reports/kept_stock_costs.h"

#include <gtest/gtest.h>

#include <random>

#include "app/idle_work.h"
#include "core/date.h"
#include "core/timestamp.h"
#include "db/migrate.h"
#include "db/migration.h"
#include "engine/engine_fixture.h"
#include "engine/voucher_change.h"
#include "reports/data_integrity.h"
#include "reports/stock_reports.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

class KeptStockCostsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    items = {pen, add_item("Ink", 5000)};
    exec("UPDATE items SET opening_value_paise = 40000 WHERE id = ?1", {items[1]});
  }

  // Each item replayed from its opening up to the date, as before states were kept.
  std::vector<ItemCostSummary> replayed(ValuationMethod method, const std::string& as_of) {
    std::vector<ItemCostSummary> out;
    for (const std::string& item : items) {
      const int64_t qty = count("SELECT opening_qty_milli FROM items WHERE id = '" + item + "'");
      const int64_t value = count("SELECT opening_value_paise FROM items WHERE id = '" + item + "'");
      auto s = cost_item_movements(conn, item, as_of, {method, Quantity(qty), Money(value), std::nullopt});
      EXPECT_TRUE(s.has_value()) << s.error().debug();
      out.push_back(s.value_or(ItemCostSummary{}));
    }
    return out;
  }

  // The valuation report's figures for the same items, in the same order.
  std::vector<ItemCostSummary> valued(ValuationMethod method, const std::string& as_of) {
    auto rows = stock_valuation_rows(conn, codec::enum_name(method), as_of);
    EXPECT_TRUE(rows.has_value()) << rows.error().debug();
    std::vector<ItemCostSummary> out;
    for (const std::string& item : items)
      for (const StockValuationRow& r : rows.value_or(std::vector<StockValuationRow>{}))
        if (r.item_id == item)
          out.push_back({r.quantity_on_hand_scaled, r.valuation_paise, Money(0), r.has_estimated_cost_movements,
                         r.has_negative_stock_movements});
    return out;
  }

  std::vector<ItemCostSummary> without_cogs(std::vector<ItemCostSummary> v) {
    for (ItemCostSummary& s : v) s.cogs_paise = Money(0);
    return v;
  }

  int64_t differing() {
    auto n = check_kept_stock_costs(conn, false);
    EXPECT_TRUE(n.has_value()) << n.error().debug();
    return n.value_or(-1);
  }

  std::string random_date(std::mt19937& rng) {
    return Date::parse("2024-04-01")->plus_days(std::uniform_int_distribution<int>(0, 364)(rng))->to_string();
  }

  // A sale, purchase, return or adjustment of one or two items; a return
  // names a posted invoice of its kind by number half the time.
  VoucherDraft random_draft(std::mt19937& rng) {
    struct Kind {
      const char* voucher_type;
      const char* movement_type;
      bool priced;
    };
    static const Kind kKinds[] = {{"PURCHASE", "PURCHASE_IN", true},         {"PURCHASE", "PURCHASE_IN", true},
                                  {"SALES", "SALE_OUT", true},               {"SALES", "SALE_OUT", true},
                                  {"CREDIT_NOTE", "SALES_RETURN_IN", false}, {"DEBIT_NOTE", "PURCHASE_RETURN_OUT", false},
                                  {"STOCK_JOURNAL", "ADJUSTMENT_OUT", false}, {"STOCK_JOURNAL", "TRANSFER_IN", false}};
    const Kind& kind = kKinds[std::uniform_int_distribution<size_t>(0, std::size(kKinds) - 1)(rng)];
    VoucherDraft d;
    d.financial_year_id = year_id;
    d.voucher_type = codec::enum_from_name<VoucherType>(kind.voucher_type).value();
    d.voucher_date = random_date(rng);
    const int64_t paise = std::uniform_int_distribution<int64_t>(1, 900'000)(rng);
    d.entries = {{cash, Money(paise), Money(0), std::nullopt, std::nullopt},
                 {sales, Money(0), Money(paise), std::nullopt, std::nullopt}};
    const std::string named = std::string(kind.movement_type) == "SALES_RETURN_IN" ? "SALES" : "PURCHASE";
    if (!kind.priced && std::string(kind.voucher_type) != "STOCK_JOURNAL" && rng() % 2)
      d.reference_number = text("SELECT voucher_number FROM vouchers WHERE voucher_type = ?1 AND status = 'POSTED'"
                                " ORDER BY random() LIMIT 1",
                                {named});
    const int moves = std::uniform_int_distribution<int>(1, 2)(rng);
    for (int i = 0; i < moves; ++i) {
      const std::string& item = items[std::uniform_int_distribution<size_t>(0, items.size() - 1)(rng)];
      const Quantity qty(std::uniform_int_distribution<int64_t>(1, 9000)(rng));
      std::optional<size_t> line;
      if (kind.priced) {
        line = d.inventory_lines.size();
        d.inventory_lines.push_back({item, qty, Money(std::uniform_int_distribution<int64_t>(100, 99'999)(rng)),
                                     Money(0), Rate(0), false, std::nullopt, std::nullopt});
      }
      d.movements.push_back({item, kind.movement_type, qty, std::nullopt, std::nullopt, std::nullopt, line});
    }
    return d;
  }

  std::vector<std::string> items;
};

TEST_F(KeptStockCostsTest, ValuationsEqualAReplayFromTheOpeningThroughRandomWrites) {
  std::mt19937 rng(48);
  std::vector<std::string> posted;
  for (int step = 0; step < 120; ++step) {
    const int action = std::uniform_int_distribution<int>(0, 11)(rng);
    if (action <= 5 || posted.empty()) {
      VoucherDraft d = random_draft(rng);
      if (action == 5) d.status = VoucherStatus::Draft;
      auto v = create_voucher(conn, scope(true), d);
      ASSERT_TRUE(v.has_value()) << v.error().debug();
      if (d.status == VoucherStatus::Posted) posted.push_back(v->header.id);
    } else if (action == 11) {
      // A changed opening stock touches every month of the item.
      exec("UPDATE items SET opening_value_paise = opening_value_paise + 7 WHERE id = ?1", {items[1]});
    } else {
      const size_t at = std::uniform_int_distribution<size_t>(0, posted.size() - 1)(rng);
      const std::string id = posted[at];
      if (action <= 7) {
        VoucherDraft d = random_draft(rng);
        const std::string stored_type = *text("SELECT voucher_type FROM vouchers WHERE id = ?1", {id});
        d.voucher_type = codec::enum_from_name<VoucherType>(stored_type).value();
        auto v = update_posted_voucher(conn, scope(true), id, d, {});
        ASSERT_TRUE(v.has_value()) << v.error().debug();
      } else {
        if (action <= 9)
          ASSERT_TRUE(cancel_voucher_tx(conn, company_id, id));
        else
          exec("DELETE FROM vouchers WHERE id = ?1", {id});
        posted.erase(posted.begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
    // Month ends read kept states alone; other days the days after one too.
    for (int k = 0; k < 2; ++k) {
      std::string as_of = random_date(rng);
      if (k == 0) as_of = Date::parse(as_of.substr(0, 7) + "-01")->plus_months(1)->plus_days(-1)->to_string();
      for (ValuationMethod method : {ValuationMethod::WeightedAverage, ValuationMethod::Fifo}) {
        const auto expected = without_cogs(replayed(method, as_of));
        ASSERT_EQ(valued(method, as_of), expected) << "step " << step << " as of " << as_of;
        ASSERT_EQ(valued(method, as_of), expected) << "again, step " << step << " as of " << as_of;
      }
    }
    ASSERT_EQ(differing(), 0) << "after step " << step;
  }
  EXPECT_GT(count("SELECT COUNT(*) FROM kept_stock_costs"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM vouchers WHERE reference_number IS NOT NULL AND status = 'POSTED'"), 0);
}

TEST_F(KeptStockCostsTest, TheValuationKeepsTheStateOfItsLastWholeMonthAndReadsIt) {
  post(stock("PURCHASE_IN", 4000));
  VoucherDraft later = stock("SALE_OUT", 1000);
  later.voucher_date = "2024-06-20";
  post(later);
  ASSERT_TRUE(valued(ValuationMethod::WeightedAverage, "2024-07-15").size() == 2);
  // Mid-July: June's end is the last whole month.
  EXPECT_EQ(count("SELECT COUNT(*) FROM kept_stock_costs WHERE month = '2024-06' AND method = 'WEIGHTED_AVERAGE'"), 2);
  // A state planted for June is what a later valuation resumes from.
  exec("UPDATE kept_stock_costs SET state = '1 9000 0 9000 0 0 0 0' WHERE item_id = ?1", {pen});
  EXPECT_EQ(valued(ValuationMethod::WeightedAverage, "2024-07-15")[0].closing_quantity_scaled, Quantity(9000));
  // A posting in May removes it; the next valuation replays and keeps the true one.
  post(stock("PURCHASE_IN", 1000));
  EXPECT_EQ(count("SELECT COUNT(*) FROM kept_stock_costs WHERE item_id = '" + pen + "'"), 0);
  EXPECT_EQ(valued(ValuationMethod::WeightedAverage, "2024-07-15")[0].closing_quantity_scaled, Quantity(4000));
  EXPECT_EQ(differing(), 0);
}

TEST_F(KeptStockCostsTest, TheScanRemovesAStateThatDiffersFromAReplay) {
  post(stock("PURCHASE_IN", 4000));
  ASSERT_FALSE(valued(ValuationMethod::Fifo, "2024-05-31").empty());
  ASSERT_FALSE(valued(ValuationMethod::WeightedAverage, "2024-05-31").empty());
  EXPECT_EQ(differing(), 0);
  exec("UPDATE kept_stock_costs SET state = '1 1 1 1 1 0 0 0' WHERE method = 'FIFO' AND item_id = ?1", {pen});
  exec("INSERT INTO kept_stock_costs (item_id, method, month, state) VALUES (?1, 'WEIGHTED_AVERAGE', '2024-13', 'x')",
       {pen});
  auto issues = scan_data_integrity(conn, true);
  ASSERT_TRUE(issues.has_value()) << issues.error().debug();
  ASSERT_EQ(issues->size(), 1u);
  EXPECT_EQ((*issues)[0].issue, "Kept stock costs differed from the movements in 2 rows");
  EXPECT_EQ((*issues)[0].severity, "MEDIUM");
  EXPECT_EQ(differing(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kept_stock_costs"), 3);
  issues = scan_data_integrity(conn, true);
  ASSERT_TRUE(issues.has_value());
  EXPECT_TRUE(issues->empty());
}

// A sale or purchase written under a number that a return already names may
// make the return reverse it: the states of the items that return moves go,
// and only then. Other numbers, and other kinds of voucher under the named
// number, leave every state.
TEST_F(KeptStockCostsTest, AnInvoiceUnderANumberAReturnNamesClearsOnlyTheReturnedItems) {
  post(stock("PURCHASE_IN", 4000));
  post(stock("PURCHASE_IN", 4000, items[1]));
  VoucherDraft named = stock("SALES_RETURN_IN", 500, items[1]);
  named.voucher_type = VoucherType::CreditNote;
  named.reference_number = "INV-LATER";
  post(named);
  ASSERT_EQ(valued(ValuationMethod::WeightedAverage, "2024-07-15").size(), 2u);
  const auto states_of = [&](const std::string& item) {
    return count("SELECT COUNT(*) FROM kept_stock_costs WHERE item_id = '" + item + "'");
  };
  const int64_t pen_states = states_of(pen);
  const int64_t ink_states = states_of(items[1]);
  ASSERT_GT(pen_states, 0);
  ASSERT_GT(ink_states, 0);
  const auto write = [&](const std::string& type, const std::string& number) {
    auto v = create_voucher_with_allocations(conn, scope(), journal(150000, type), number, {});
    ASSERT_TRUE(v.has_value()) << v.error().debug();
  };
  write("SALES", "INV-OTHER");
  write("PURCHASE", "INV-OTHER");
  write("JOURNAL", "INV-LATER");
  EXPECT_EQ(states_of(pen), pen_states);
  EXPECT_EQ(states_of(items[1]), ink_states);
  write("SALES", "INV-LATER");
  EXPECT_EQ(states_of(pen), pen_states);
  EXPECT_EQ(states_of(items[1]), 0);
  EXPECT_EQ(differing(), 0);
}

// The first valuation after the states were dropped (a restore, an import, a
// back-dated change on many items) replayed every item's whole history while
// the user waited, 6.85 s on a book of 500k vouchers: they are kept again
// item by item while no command waits. What is kept is a replay's state,
// and a valuation afterwards reads it, replaying nothing.
TEST_F(KeptStockCostsTest, StatesKeptAgainItemByItemAreAReplaysAndAreRead) {
  std::mt19937 rng(116);
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(create_voucher(conn, scope(true), random_draft(rng)).has_value());
  const auto keep_all = [&] {
    MissingStockCosts missing("2025-06");
    int steps = 0;
    for (;;) {
      auto more = missing.keep_until(conn, std::chrono::steady_clock::now());
      ASSERT_TRUE(more.has_value()) << more.error().debug();
      if (!*more) break;
      ++steps;
    }
    // One item a step when no time is left: the work is cut as fine as it goes.
    EXPECT_GE(steps, 1);
    auto again = missing.keep_until(conn, std::chrono::steady_clock::now());
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(*again);  // a pass that found nothing ends the work
  };
  const auto states = [&](const std::string& method, const std::string& month) {
    return count("SELECT COUNT(*) FROM kept_stock_costs WHERE method = '" + method + "' AND month = '" + month + "'");
  };

  // Dropped whole, as a restore or an import drops them.
  ASSERT_TRUE(rebuild_received_kept_figures(conn));
  ASSERT_EQ(count("SELECT COUNT(*) FROM kept_stock_costs"), 0);
  keep_all();
  // Each item at the month's end and at the year's end before it, under
  // weighted average only: nothing showed FIFO in use.
  EXPECT_EQ(states("WEIGHTED_AVERAGE", "2025-06"), 2);
  EXPECT_EQ(states("WEIGHTED_AVERAGE", "2025-03"), 2);
  EXPECT_EQ(states("FIFO", "2025-06"), 0);
  EXPECT_EQ(differing(), 0);
  const int64_t kept = count("SELECT COUNT(*) FROM kept_stock_costs");
  for (const char* as_of : {"2025-06-30", "2025-03-31"})
    EXPECT_EQ(valued(ValuationMethod::WeightedAverage, as_of), without_cogs(replayed(ValuationMethod::WeightedAverage, as_of)))
        << as_of;
  EXPECT_EQ(count("SELECT COUNT(*) FROM kept_stock_costs"), kept);  // read, nothing replayed to keep

  // FIFO in use (a state of it kept for April), then a back-dated change on
  // every item drops both methods' states from its month on.
  ASSERT_FALSE(valued(ValuationMethod::Fifo, "2025-06-30").empty());
  ASSERT_FALSE(valued(ValuationMethod::Fifo, "2024-04-30").empty());
  for (const std::string& item : items) {
    VoucherDraft back = stock("PURCHASE_IN", 700, item);
    back.voucher_date = "2024-06-02";
    post(back);
  }
  ASSERT_EQ(states("WEIGHTED_AVERAGE", "2025-06") + states("FIFO", "2025-06"), 0);
  keep_all();
  EXPECT_EQ(states("WEIGHTED_AVERAGE", "2025-06"), 2);
  EXPECT_EQ(states("FIFO", "2025-06"), 2);
  EXPECT_EQ(differing(), 0);
  for (ValuationMethod method : {ValuationMethod::WeightedAverage, ValuationMethod::Fifo})
    for (const char* as_of : {"2025-06-30", "2025-06-12", "2025-03-31"})
      EXPECT_EQ(valued(method, as_of), without_cogs(replayed(method, as_of))) << as_of;
}

// After the states were dropped (an import, back-dated entries on many
// items), the first screen replayed every item's whole history before it
// answered: 7.2 s at 500k vouchers. A screen that must answer at once
// replays items only until its moment is up, leaves the rest out and counts
// them; the dashboard says its stock value is being completed. Once the
// states are kept again it is whole, and equal to the report's.
TEST_F(KeptStockCostsTest, AScreenThatMustAnswerAtOnceCountsTheItemsItLeftOut) {
  for (const std::string& item : items) post(stock("PURCHASE_IN", 3000, item));
  VoucherDraft sale = stock("SALE_OUT", 1000);
  sale.voucher_date = "2024-08-03";
  post(sale);
  const auto whole = stock_valuation_rows(conn, "WEIGHTED_AVERAGE", "2024-09-30");
  ASSERT_TRUE(whole && whole->size() == items.size());
  const auto at_once = [&](std::chrono::steady_clock::time_point until) {
    int64_t left_out = -1;
    auto rows = stock_valuation_rows_at_once(conn, "WEIGHTED_AVERAGE", "2024-09-30", until, left_out);
    EXPECT_TRUE(rows.has_value());
    return std::pair(rows.value_or(std::vector<StockValuationRow>{}).size(), left_out);
  };
  const auto now = std::chrono::steady_clock::now;

  exec("DELETE FROM kept_stock_costs");
  EXPECT_EQ(at_once(now() - std::chrono::seconds(1)), std::pair(size_t{0}, static_cast<int64_t>(items.size())));
  const auto summary = [&] {
    return ok("get_dashboard_summary", {{"fromDate", "2024-04-01"}, {"toDate", "2024-09-30"}});
  };
  // With time to replay them, as on a book of this size: whole.
  EXPECT_EQ(summary()["stock_value_items_being_completed"], 0);
  EXPECT_EQ(at_once(now() - std::chrono::seconds(1)), std::pair(items.size(), int64_t{0}));
  int64_t value = 0;
  for (const StockValuationRow& row : *whole) value += row.valuation_paise.paise();
  EXPECT_EQ(summary()["stock_value_paise"], value);
}

// The same, as the program runs it between commands: for the active company,
// up to the month before today.
TEST_F(KeptStockCostsTest, TheIdleWorkKeepsTheActiveCompanysStates) {
  post(stock("PURCHASE_IN", 4000));
  IdleWork idle(app.state());
  EXPECT_FALSE(idle.step(true));  // no active company: nothing to do
  app.exec("INSERT INTO app_settings (key, value) VALUES ('active_company_id', ?1)", {company_id});
  bool after_command = true;
  while (idle.step(after_command, std::chrono::milliseconds(0))) after_command = false;
  const std::string month = *month_before(local_today());
  EXPECT_EQ(count("SELECT COUNT(*) FROM kept_stock_costs WHERE method = 'WEIGHTED_AVERAGE' AND month = '" + month + "'"),
            2);
  EXPECT_EQ(differing(), 0);
  EXPECT_FALSE(idle.step(false));
  EXPECT_EQ(month_before("2026-03-01"), "2026-02");
  EXPECT_EQ(month_before("2026-01-31"), "2025-12");
  EXPECT_EQ(month_before("2026-02-30"), std::nullopt);
}

// Through the dispatcher as the page asks: the same reply with the states
// kept, without them, and after a back-dated change, at a month's end and on
// a day inside one.
TEST_F(KeptStockCostsTest, TheReportReadsTheSameWithOrWithoutKeptStates) {
  post(stock("PURCHASE_IN", 4000));
  VoucherDraft sale = stock("SALE_OUT", 1500);
  sale.voucher_date = "2024-08-03";
  post(sale);
  for (const char* method : {"WEIGHTED_AVERAGE", "FIFO"})
    for (const char* as_of : {"2024-08-31", "2024-08-02", "2024-09-10"}) {
      const json args = {{"method", method}, {"asOfDate", as_of}};
      exec("DELETE FROM kept_stock_costs");
      const json fresh = ok("get_stock_valuation_report", args);
      EXPECT_EQ(ok("get_stock_valuation_report", args), fresh) << method << " " << as_of;
      EXPECT_GT(count("SELECT COUNT(*) FROM kept_stock_costs"), 0);
      VoucherDraft earlier = stock("PURCHASE_IN", 500);
      earlier.voucher_date = "2024-07-01";
      post(earlier);
      const json changed = ok("get_stock_valuation_report", args);
      exec("DELETE FROM kept_stock_costs");
      EXPECT_EQ(ok("get_stock_valuation_report", args), changed) << method << " " << as_of;
    }
}

// A valuation inside a month keeps the state its date reaches, and the next
// one as of that date reads it alone: through the dispatcher, the reply is
// that of a replay with nothing kept, before and after a purchase is posted
// or edited back into the date's month.
TEST_F(KeptStockCostsTest, AValuationInsideAMonthReadsTheStateKeptForItsDate) {
  const auto draft = [&](const std::string& type, const std::string& movement, int64_t milli, int64_t rate,
                         const std::string& date) {
    VoucherDraft d = journal(150000, type);
    d.voucher_date = date;
    d.inventory_lines = {{pen, Quantity(milli), Money(rate), Money(0), Rate(0), false, std::nullopt, std::nullopt}};
    d.movements = {{pen, movement, Quantity(milli), std::nullopt, std::nullopt, std::nullopt, 0}};
    return d;
  };
  const auto priced = [&](const std::string& type, const std::string& movement, int64_t milli, int64_t rate,
                          const std::string& date) { return post(draft(type, movement, milli, rate, date), true); };
  // Layers whose values do not divide evenly, taken from in part.
  priced("PURCHASE", "PURCHASE_IN", 3000, 337, "2024-06-05");
  priced("PURCHASE", "PURCHASE_IN", 3000, 671, "2024-06-20");
  priced("SALES", "SALE_OUT", 1000, 900, "2024-07-03");
  priced("PURCHASE", "PURCHASE_IN", 7000, 1111, "2024-07-10");
  const Voucher sold = priced("SALES", "SALE_OUT", 2500, 900, "2024-07-12");
  VoucherDraft back = stock("SALES_RETURN_IN", 500);
  back.voucher_type = VoucherType::CreditNote;
  back.voucher_date = "2024-07-14";
  back.reference_number = sold.header.voucher_number;
  post(back);
  priced("SALES", "SALE_OUT", 4000, 900, "2024-08-01");

  struct Case {
    const char* method;
    const char* as_of;
  };
  const Case cases[] = {
      {"FIFO", "2024-07-13"},              // part of a layer taken in the days
      {"FIFO", "2024-07-20"},              // a return naming its sale in the days
      {"WEIGHTED_AVERAGE", "2024-07-20"},  //
      {"FIFO", "2024-08-01"},              // a month's first day
      {"WEIGHTED_AVERAGE", "2024-07-31"},  // a month's last day: its month's state alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " as of " + c.as_of);
    const json args = {{"method", c.method}, {"asOfDate", c.as_of}};
    const std::string month = std::string(c.as_of).substr(0, 7);
    const auto keep_and_read = [&] {
      exec("DELETE FROM kept_stock_costs");
      const json fresh = ok("get_stock_valuation_report", args);
      EXPECT_EQ(count("SELECT COUNT(*) FROM kept_stock_costs WHERE month = '" + std::string(c.as_of) + "'"),
                std::string(c.as_of).ends_with("-31") ? 0 : 2);
      EXPECT_EQ(ok("get_stock_valuation_report", args), fresh);
      EXPECT_EQ(differing(), 0);
      return fresh;
    };
    const json before = keep_and_read();
    // A purchase posted later in the year, then edited back to the month's first day.
    const Voucher later = priced("PURCHASE", "PURCHASE_IN", 2000, 523, "2024-10-01");
    EXPECT_EQ(ok("get_stock_valuation_report", args), before);
    const VoucherDraft moved = draft("PURCHASE", "PURCHASE_IN", 2000, 523, month + "-01");
    ASSERT_TRUE(update_posted_voucher(conn, scope(true), later.header.id, moved, {}).has_value());
    const json edited = ok("get_stock_valuation_report", args);
    EXPECT_NE(edited, before);
    EXPECT_EQ(edited, keep_and_read());
  }
}

// A valuation with nothing to replay after a kept state reads the figures from
// the state's head, even when the layers run far past it: the head is the
// state's first characters, and a state planted with other totals ahead of the
// same layers is what the report shows, the running quantity under weighted
// average and the layers' under FIFO. Through the dispatcher, at a month's end
// and on a day kept inside a month.
TEST_F(KeptStockCostsTest, AValuationReadsAKeptStateFromItsHeadAlone) {
  // Forty layers at rates that do not divide evenly, the first ones taken in part.
  for (int k = 0; k < 40; ++k) {
    VoucherDraft d = journal(150000, "PURCHASE");
    d.voucher_date = "2024-06-" + std::string(k < 18 ? "0" : "") + std::to_string(k / 2 + 1);
    d.inventory_lines = {
        {pen, Quantity(3000), Money(1009 + 37 * k), Money(0), Rate(0), false, std::nullopt, std::nullopt}};
    d.movements = {{pen, "PURCHASE_IN", Quantity(3000), std::nullopt, std::nullopt, std::nullopt, 0}};
    post(d);
  }
  for (const char* date : {"2024-06-25", "2024-07-05"}) {
    VoucherDraft sale = stock("SALE_OUT", 4500);
    sale.voucher_date = date;
    post(sale);
  }

  struct Case {
    const char* method;
    const char* as_of;
    const char* key;  // the row the valuation reads
    bool long_state;  // layers past the head
  };
  const Case cases[] = {
      {"FIFO", "2024-06-30", "2024-06", true},
      {"FIFO", "2024-07-10", "2024-07-10", true},
      {"WEIGHTED_AVERAGE", "2024-06-30", "2024-06", false},
      {"WEIGHTED_AVERAGE", "2024-07-10", "2024-07-10", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " as of " + c.as_of);
    const json args = {{"method", c.method}, {"asOfDate", c.as_of}};
    exec("DELETE FROM kept_stock_costs");
    const json fresh = ok("get_stock_valuation_report", args);
    EXPECT_EQ(ok("get_stock_valuation_report", args), fresh);
    const auto state = text("SELECT state FROM kept_stock_costs WHERE item_id = ?1 AND method = ?2 AND month = ?3",
                            {pen, c.method, c.key});
    ASSERT_TRUE(state && state->starts_with("2 ")) << state.value_or("(none)");
    EXPECT_EQ(state->size() > kKeptStateHead, c.long_state) << state->size();
    EXPECT_EQ(text("SELECT head FROM kept_stock_costs WHERE item_id = ?1 AND method = ?2 AND month = ?3",
                   {pen, c.method, c.key}),
              state->substr(0, kKeptStateHead));

    // One thousandth more in the running quantity and two more in the
    // layers' (the first and eighth numbers), ahead of the layers as they were.
    std::vector<std::string> fields;
    for (size_t at = 2, next; at <= state->size(); at = next + 1) {
      next = std::min(state->find(' ', at), state->size());
      fields.push_back(state->substr(at, next - at));
    }
    fields[0] = std::to_string(std::stoll(fields[0]) + 1);
    fields[7] = std::to_string(std::stoll(fields[7]) + 2);
    std::string planted = "2";
    for (const std::string& f : fields) planted += " " + f;
    exec("UPDATE kept_stock_costs SET state = ?1 WHERE item_id = ?2 AND method = ?3 AND month = ?4",
         {planted, pen, c.method, c.key});
    const json read = ok("get_stock_valuation_report", args);
    const auto on_hand = [&](const json& reply) {
      for (const json& r : reply)
        if (r["item_id"] == pen) return r["quantity_on_hand_scaled"].get<int64_t>();
      ADD_FAILURE() << "no valuation row for the pen";
      return int64_t{0};
    };
    EXPECT_EQ(on_hand(read), on_hand(fresh) + (std::string(c.method) == "FIFO" ? 2 : 1));
    EXPECT_EQ(differing(), 1);
  }
}

// A file whose states were kept before they had heads keeps them, each with
// the head of its own text, and the key still holds one state per row.
TEST(KeptStockCostHeads, TheMigrationKeepsTheStatesAndGivesEachItsHead) {
  auto conn = db::Connection::open(":memory:", db::kOpenReadWriteCreate);
  ASSERT_TRUE(conn.has_value());
  ASSERT_TRUE(db::run_migrations(*conn, db::company_migrations().first(77)).has_value());
  std::string layers;
  for (int k = 0; k < 100; ++k) layers += " 3000 " + std::to_string(1009 + 37 * k);
  const std::string long_state = "2 300000 115150 3000 4672 0 0 100 300000 115150" + layers;
  ASSERT_GT(long_state.size(), kKeptStateHead);
  const std::vector<std::vector<std::string>> rows = {
      {"item-a", "FIFO", "2024-06", long_state},
      {"item-a", "FIFO", "2024-07-10", "2 0 0 0 0 0 0 0 0 0"},
      {"item-b", "WEIGHTED_AVERAGE", "2024-06", "1 9000 0 9000 0 0 0 0"},
  };
  for (const auto& r : rows)
    ASSERT_TRUE(conn->execute("INSERT INTO kept_stock_costs (item_id, method, month, state) VALUES (?1, ?2, ?3, ?4)",
                              {r[0], r[1], r[2], r[3]}));
  ASSERT_TRUE(db::run_migrations(*conn, db::company_migrations()).has_value());
  const auto kept = conn->query_all(
      "SELECT item_id, method, month, state, head FROM kept_stock_costs ORDER BY item_id, method, month", {},
      [](const db::Row& r) -> Result<std::vector<std::string>> {
        return std::vector<std::string>{TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2)), TRY(r.text(3)),
                                        TRY(r.text(4))};
      });
  ASSERT_TRUE(kept.has_value());
  ASSERT_EQ(kept->size(), rows.size());
  for (size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(std::vector<std::string>((*kept)[k].begin(), (*kept)[k].begin() + 4), rows[k]);
    EXPECT_EQ((*kept)[k][4], rows[k][3].substr(0, kKeptStateHead));
  }
  EXPECT_FALSE(conn->execute("INSERT INTO kept_stock_costs (item_id, method, month, state)"
                             " VALUES ('item-a', 'FIFO', '2024-06', 'x')"));
}

// States kept before their layers' totals were kept with them read as they
// did, and the integrity scan finds them the same as a replay.
TEST_F(KeptStockCostsTest, AStateOfTheEarlierFormReadsAndChecksAsTheSame) {
  post(stock("PURCHASE_IN", 4000));
  VoucherDraft sale = stock("SALE_OUT", 1500);
  sale.voucher_date = "2024-06-03";
  post(sale);
  for (const char* method : {"WEIGHTED_AVERAGE", "FIFO"}) {
    SCOPED_TRACE(method);
    const json args = {{"method", method}, {"asOfDate", "2024-06-30"}};
    exec("DELETE FROM kept_stock_costs");
    const json fresh = ok("get_stock_valuation_report", args);
    // "2" q v lq lv estimated negative count held worth layers... as "1" without held and worth.
    for (const std::string& item : items) {
      const auto state = text(
          "SELECT state FROM kept_stock_costs WHERE item_id = ?1 AND method = ?2 AND month = '2024-06'", {item, method});
      ASSERT_TRUE(state && state->starts_with("2 ")) << state.value_or("(none)");
      std::vector<std::string> fields;
      for (size_t at = 2, next; at <= state->size(); at = next + 1) {
        next = std::min(state->find(' ', at), state->size());
        fields.push_back(state->substr(at, next - at));
      }
      std::string earlier = "1";
      for (size_t k = 0; k < fields.size(); ++k)
        if (k != 7 && k != 8) earlier += " " + fields[k];
      exec("UPDATE kept_stock_costs SET state = ?1 WHERE item_id = ?2 AND method = ?3", {earlier, item, method});
    }
    EXPECT_EQ(differing(), 0);
    EXPECT_EQ(ok("get_stock_valuation_report", args), fresh);
    // A valuation inside the next month resumes from them.
    const json later_args = {{"method", method}, {"asOfDate", "2024-07-10"}};
    const json resumed = ok("get_stock_valuation_report", later_args);
    exec("DELETE FROM kept_stock_costs");
    EXPECT_EQ(resumed, ok("get_stock_valuation_report", later_args));
  }
}

}  // namespace
}  // namespace korva::testing
