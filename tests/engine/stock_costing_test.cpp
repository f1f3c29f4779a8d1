// Stock costing: the ten movement types under both methods, the worked cases
// of the replay (truncation, short stock, FIFO layers, the COGS window), what
// the history query reads and in which order, the production unit cost, and a
// randomized cross-check against a plain replay written here.
#include "engine/stock_costing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <random>
#include <tuple>

#include "engine/engine_fixture.h"

namespace korva {

void PrintTo(const ItemCostSummary& s, std::ostream* os) {
  *os << "{qty " << s.closing_quantity_scaled.milli() << ", value " << s.closing_value_paise.paise() << ", cogs "
      << s.cogs_paise.paise() << ", estimated " << s.has_estimated_cost_movements << ", negative "
      << s.has_negative_stock_movements << "}";
}

void PrintTo(const ProductionUnitCost& c, std::ostream* os) {
  *os << "{unit " << c.unit_cost_paise.paise() << ", estimated " << c.is_estimated << "}";
}

namespace testing {
namespace {

constexpr auto kWa = ValuationMethod::WeightedAverage;
constexpr auto kFifo = ValuationMethod::Fifo;

ItemCostSummary summary(int64_t qty, int64_t value, int64_t cogs, bool estimated = false, bool negative = false) {
  return {Quantity(qty), Money(value), Money(cogs), estimated, negative};
}

CostMovement in(int64_t qty, std::optional<int64_t> amount, const std::string& date = "2024-05-10",
                const std::string& type = "PURCHASE_IN") {
  return {StoredEnum<MovementType>::read(type), qty, date, amount};
}
CostMovement out(int64_t qty, const std::string& date = "2024-05-10", const std::string& type = "SALE_OUT") {
  return {StoredEnum<MovementType>::read(type), qty, date, std::nullopt};
}

// ---- the plain replay the engine is checked against ----
//
// Written for reading, not for speed: layers in a vector taken from the
// front by erasing, every figure in 128 bits, the rules spelled one by one.
struct PlainResult {
  __int128 qty = 0, value = 0, cogs = 0;
  bool estimated = false, negative = false;
};

struct PlainLayer {
  __int128 qty, value;
  std::string purchase;  // the purchase voucher that made it, or ""
};

PlainResult plain_replay(bool fifo, int64_t opening_qty, int64_t opening_value,
                         const std::vector<CostMovement>& moves, const std::optional<std::string>& cogs_from) {
  const std::vector<std::string> outbound = {"SALE_OUT", "PURCHASE_RETURN_OUT", "TRANSFER_OUT", "ADJUSTMENT_OUT",
                                             "CONSUMPTION_OUT"};
  __int128 run_qty = opening_qty, run_value = opening_value, cogs = 0;
  __int128 last_qty = 0, last_value = 0;  // the last receipt
  if (opening_qty > 0) last_qty = opening_qty, last_value = opening_value;
  std::vector<PlainLayer> layers;
  if (opening_qty != 0) layers.push_back({opening_qty, opening_value, ""});
  std::map<std::string, std::pair<__int128, __int128>> sold, bought;  // voucher -> quantity, value
  bool estimated = false, negative = false;
  auto last_cost = [&](__int128 q) -> __int128 { return last_qty >= 1 ? q * last_value / last_qty : 0; };
  for (const CostMovement& m : moves) {
    const __int128 q = m.quantity_scaled;
    const std::string type(m.movement_type.name());
    const bool is_out = std::find(outbound.begin(), outbound.end(), type) != outbound.end();
    if (!is_out) {
      __int128 v;
      if (type == "SALES_RETURN_IN") {
        if (m.returned_from && sold.count(*m.returned_from) && sold[*m.returned_from].first >= 1) {
          v = q * sold[*m.returned_from].second / sold[*m.returned_from].first;
        } else {
          estimated = true;
          __int128 held = run_qty, worth = run_value;
          if (fifo) {
            held = 0, worth = 0;
            for (const PlainLayer& l : layers) held += l.qty, worth += l.value;
          }
          v = held >= 1 ? q * worth / held : last_cost(q);
        }
      } else if (m.line_amount.has_value()) {
        v = *m.line_amount;
      } else {
        estimated = true;
        v = run_qty < 1 ? 0 : q * run_value / run_qty;
      }
      if (type == "SALES_RETURN_IN" && (!cogs_from.has_value() || m.movement_date >= *cogs_from))
        cogs = cogs - v;
      run_qty = run_qty + q;
      run_value = run_value + v;
      if (q > 0) last_qty = q, last_value = v;
      const std::string origin = type == "PURCHASE_IN" ? m.voucher_id : "";
      if (!origin.empty()) bought[origin].first += q, bought[origin].second += v;
      if (!fifo) continue;
      if (!layers.empty() && layers[0].qty < 0) {
        // The receipt first fills the shortage.
        if (q <= 0) {
          layers[0].qty += q, layers[0].value += v;
          continue;
        }
        const __int128 filled = std::min(q, -layers[0].qty);
        layers[0].value -= layers[0].value * filled / -layers[0].qty;
        layers[0].qty += filled;
        if (layers[0].qty == 0) layers.erase(layers.begin());
        if (q - filled > 0) layers.push_back({q - filled, v - v * filled / q, origin});
      } else {
        layers.push_back({q, v, origin});
      }
      continue;
    }
    const bool named_purchase = type == "PURCHASE_RETURN_OUT" && m.returned_from &&
                                bought.count(*m.returned_from) && bought[*m.returned_from].first >= 1;
    __int128 cost = 0;
    if (!fifo) {
      if (run_qty < 1 || run_qty < q) {
        cost = run_value > 0 ? run_value : 0;
        run_value = 0;
        run_qty = run_qty - q;
        negative = true;
      } else {
        cost = q * run_value / run_qty;
        if (named_purchase) {
          const auto [pq, pv] = bought[*m.returned_from];
          cost = q == run_qty ? run_value : std::min(q * pv / pq, run_value);
        }
        run_value = run_value - cost;
        run_qty = run_qty - q;
      }
    } else if (q > 0) {
      __int128 left = q;
      auto take_from = [&](size_t i) {
        __int128 lq = layers[i].qty, lv = layers[i].value;
        __int128 t = lq < left ? lq : left;
        __int128 p = lv * t / (lq > 1 ? lq : 1);
        layers[i].qty = lq - t;
        layers[i].value = lv - p;
        cost = cost + p;
        left = left - t;
      };
      if (named_purchase)
        for (size_t i = 0; i < layers.size() && left > 0;) {
          if (layers[i].purchase != *m.returned_from || layers[i].qty <= 0) {
            ++i;
            continue;
          }
          take_from(i);
          if (layers[i].qty <= 0) layers.erase(layers.begin() + static_cast<long>(i));
          else ++i;
        }
      while (left > 0 && !layers.empty() && layers[0].qty > 0) {
        take_from(0);
        if (layers[0].qty <= 0) layers.erase(layers.begin());
      }
      if (left > 0) {
        negative = true;
        const __int128 part = last_cost(left);
        cost = cost + part;
        if (!layers.empty() && layers.back().qty < 0)
          layers.back().qty -= left, layers.back().value -= part;
        else
          layers.push_back({-left, -part, ""});
      }
    }
    if (type == "SALE_OUT") {
      sold[m.voucher_id].first += q, sold[m.voucher_id].second += cost;
      if (!cogs_from.has_value() || m.movement_date >= *cogs_from) cogs = cogs + cost;
    }
  }
  PlainResult r;
  if (fifo) {
    for (const PlainLayer& layer : layers) {
      r.qty = r.qty + layer.qty;
      r.value = r.value + layer.value;
    }
  } else {
    r.qty = run_qty;
    r.value = run_value < 0 ? 0 : run_value;
  }
  r.cogs = cogs;
  r.estimated = estimated;
  r.negative = negative;
  return r;
}

ItemCostSummary as_summary(const PlainResult& r) {
  return summary(static_cast<int64_t>(r.qty), static_cast<int64_t>(r.value), static_cast<int64_t>(r.cogs),
                 r.estimated, r.negative);
}

ItemCostSummary replay(ValuationMethod method, int64_t qty, int64_t value, const std::vector<CostMovement>& moves,
                       std::optional<std::string> cogs_from = std::nullopt) {
  auto r = replay_item_cost({method, Quantity(qty), Money(value), std::move(cogs_from)}, moves);
  EXPECT_TRUE(r.has_value()) << r.error().debug();
  return r ? *r : ItemCostSummary{};
}

// ---- the replay's worked cases ----

TEST(StockCostingReplay, WorkedCasesOfBothMethods) {
  struct Case {
    const char* name;
    ValuationMethod method;
    int64_t opening_qty, opening_value;
    std::vector<CostMovement> moves;
    std::optional<std::string> cogs_from;
    ItemCostSummary expected;
  };
  const Case cases[] = {
      {"no movements, average", kWa, 5000, 700, {}, {}, summary(5000, 700, 0)},
      // A short opening is the stock on hand under both methods (it was
      // shown as 0, and FIFO dropped it).
      {"no movements, a short opening, average", kWa, -2000, 500, {}, {}, summary(-2000, 500, 0)},
      {"no movements, a short opening, FIFO", kFifo, -2000, 500, {}, {}, summary(-2000, 500, 0)},
      {"no movements, FIFO drops a value without quantity", kFifo, 0, 500, {}, {}, summary(0, 0, 0)},
      {"a third of 10 units, average", kWa, 10000, 1000, {out(3000)}, {}, summary(7000, 700, 300)},
      {"a third of 10 units, FIFO", kFifo, 10000, 1000, {out(3000)}, {}, summary(7000, 700, 300)},
      {"1 of 3 units truncates, average", kWa, 3000, 1000, {out(1000)}, {}, summary(2000, 667, 333)},
      {"1 of 3 units truncates, FIFO", kFifo, 3000, 1000, {out(1000)}, {}, summary(2000, 667, 333)},
      {"the last take of a layer carries its remainder", kFifo, 3000, 1000, {out(1000), out(1000), out(1000)}, {},
       summary(0, 0, 1000)},
      {"a short sale takes all the value, average", kWa, 5000, 500, {out(8000)}, {},
       summary(-3000, 0, 500, false, true)},
      {"a purchase after a short sale", kWa, 5000, 500, {out(8000), in(10000, 1000)}, {},
       summary(7000, 1000, 500, false, true)},
      // The last 1000 are short: a negative layer at the last receipt's cost (450 for 3000).
      {"a sale beyond every layer carries the shortage at the last cost", kFifo, 2000, 200,
       {in(3000, 450), out(6000)}, {}, summary(-1000, -150, 800, false, true)},
      {"the next receipt fills the shortage first, FIFO", kFifo, 2000, 200, {out(3000), in(4000, 800)}, {},
       summary(3000, 600, 300, false, true)},
      {"the next receipt after a short sale, average", kWa, 2000, 200, {out(3000), in(4000, 800)}, {},
       summary(3000, 800, 200, false, true)},
      {"a shortage before any cost is known costs nothing", kFifo, 0, 0, {out(1000), in(3000, 600)}, {},
       summary(2000, 400, 0, false, true)},
      {"an estimate with nothing in stock is 0", kWa, 0, 0, {in(1000, std::nullopt)}, {},
       summary(1000, 0, 0, true)},
      {"an estimate at the running average", kWa, 4000, 1000, {in(2000, std::nullopt)}, {},
       summary(6000, 1500, 0, true)},
      // Under FIFO the running totals ignore sales: the estimate still sees 4000 for 1000.
      {"a FIFO estimate averages everything received", kFifo, 4000, 1000, {out(4000), in(2000, std::nullopt)}, {},
       summary(2000, 500, 1000, true)},
      {"a zero line amount is a value, not an estimate", kWa, 1000, 100, {in(1000, 0)}, {}, summary(2000, 100, 0)},
      {"a negative FIFO sale costs nothing", kFifo, 1000, 100, {out(-500)}, {}, summary(1000, 100, 0)},
      {"a sale before the window consumes but does not count", kWa, 10000, 1000,
       {out(1000, "2024-05-09"), out(1000, "2024-05-10")}, "2024-05-10", summary(8000, 800, 100)},
      {"the window compares text: a longer text after its prefix", kFifo, 10000, 1000,
       {out(1000, "2024-05-10"), out(1000, "2024-05-10x")}, "2024-05-10x", summary(8000, 800, 100)},
      {"only SALE_OUT is cost of goods sold", kWa, 10000, 1000,
       {out(1000, "2024-05-10", "CONSUMPTION_OUT"), out(1000, "2024-05-10", "TRANSFER_OUT")}, {},
       summary(8000, 800, 0)},
      {"an unknown type is replayed as inbound", kWa, 1000, 100, {in(1000, 50, "2024-05-10", "SOMETHING_OUT")}, {},
       summary(2000, 150, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(replay(c.method, c.opening_qty, c.opening_value, c.moves, c.cogs_from), c.expected);
  }
}

CostMovement sale(int64_t qty, const std::string& voucher) {
  return {.movement_type = MovementType::SaleOut,
          .quantity_scaled = qty,
          .movement_date = "2024-05-10",
          .voucher_id = voucher};
}
CostMovement purchase(int64_t qty, int64_t amount, const std::string& voucher) {
  return {MovementType::PurchaseIn, qty, "2024-05-11", amount, voucher, std::nullopt};
}
// A return with the line amount of its note (the price, which it must not take).
CostMovement sales_return(int64_t qty, std::optional<std::string> sale) {
  return {MovementType::SalesReturnIn, qty, "2024-05-12", 99999, "CN", std::move(sale)};
}
CostMovement purchase_return(int64_t qty, std::optional<std::string> purchase) {
  return {MovementType::PurchaseReturnOut, qty, "2024-05-12", 99999, "DN", std::move(purchase)};
}

TEST(StockCostingReplay, ReturnsMoveAtCostNeverAtTheirPrice) {
  // 10 units for 1000, 4 sold on S1 (cost 400), 10 bought on P1 for 3000.
  const std::vector<CostMovement> before = {sale(4000, "S1"), purchase(10000, 3000, "P1")};
  auto with = [&](CostMovement m) {
    auto moves = before;
    moves.push_back(std::move(m));
    return moves;
  };
  struct Case {
    const char* name;
    std::vector<CostMovement> moves;
    ItemCostSummary expected;  // the same under both methods
  };
  // What a sales return brings back comes off the cost of goods sold.
  const Case cases[] = {
      {"a sales return naming its sale comes back at that sale's cost", with(sales_return(2000, "S1")),
       summary(18000, 3800, 200)},
      {"a sales return naming nothing comes back at the average cost held", with(sales_return(2000, std::nullopt)),
       summary(18000, 4050, -50, true)},
      {"a sales return naming a sale of nothing of the item takes the average", with(sales_return(2000, "P1")),
       summary(18000, 4050, -50, true)},
      {"a purchase return naming its purchase leaves at that purchase's cost", with(purchase_return(10000, "P1")),
       summary(6000, 600, 400)},
  };
  for (const Case& c : cases)
    for (ValuationMethod method : {kWa, kFifo}) {
      SCOPED_TRACE(std::string(c.name) + (method == kFifo ? ", FIFO" : ", average"));
      EXPECT_EQ(replay(method, 10000, 1000, c.moves), c.expected);
    }
  // Naming nothing, a purchase return leaves at the stock's own cost: the
  // average (3600 for 16000), or the oldest layer first.
  EXPECT_EQ(replay(kWa, 10000, 1000, with(purchase_return(10000, std::nullopt))), summary(6000, 1350, 400));
  EXPECT_EQ(replay(kFifo, 10000, 1000, with(purchase_return(10000, std::nullopt))), summary(6000, 1800, 400));
  // With nothing held, a return that names nothing comes back at the last known cost.
  EXPECT_EQ(replay(kFifo, 0, 0, {purchase(2000, 500, "P1"), sale(2000, "S1"), sales_return(1000, std::nullopt)}),
            summary(1000, 250, 250, true));
}

TEST(StockCostingReplay, FiguresBeyond64BitsAreRefusedNotWrapped) {
  for (ValuationMethod method : {kWa, kFifo}) {
    auto r = replay_item_cost({method, Quantity(1000), Money(INT64_MAX), std::nullopt}, {in(1000, INT64_MAX)});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "Stock value is too large to report");
  }
  // The products in between are 128-bit: a large value times a large quantity is still exact.
  EXPECT_EQ(replay(kWa, INT64_MAX / 2, INT64_MAX / 2, {out(INT64_MAX / 4)}),
            summary(INT64_MAX / 2 - INT64_MAX / 4, INT64_MAX / 2 - INT64_MAX / 4, INT64_MAX / 4));
}

TEST(StockCostingReplay, MatchesAPlainReplayOnRandomHistories) {
  std::mt19937_64 rng(20241213);
  const std::vector<std::string> types = {"SALE_OUT", "PURCHASE_RETURN_OUT", "TRANSFER_OUT", "ADJUSTMENT_OUT",
                                          "CONSUMPTION_OUT", "PURCHASE_IN", "SALES_RETURN_IN", "TRANSFER_IN",
                                          "ADJUSTMENT_IN", "PRODUCTION_IN"};
  auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  for (int history = 0; history < 3000; ++history) {
    const int64_t opening_qty = pick(-3, 10) * 1000 + pick(0, 999) * (history % 2);
    const int64_t opening_value = pick(-100, 100000);
    std::vector<CostMovement> moves;
    const int count = static_cast<int>(pick(0, 25));
    for (int i = 0; i < count; ++i) {
      CostMovement m;
      m.movement_type = StoredEnum<MovementType>::read(types[pick(0, 9)]);
      m.quantity_scaled = pick(0, 8) * 1000 + (pick(0, 3) == 0 ? pick(1, 999) : 0);
      m.movement_date = "2024-05-" + std::to_string(10 + pick(0, 9));
      if (pick(0, 3) != 0) m.line_amount = pick(-50, 90000);
      moves.push_back(m);
    }
    std::optional<std::string> from;
    if (pick(0, 1) == 0) from = "2024-05-" + std::to_string(10 + pick(0, 9));
    for (ValuationMethod method : {kWa, kFifo}) {
      SCOPED_TRACE("history " + std::to_string(history));
      EXPECT_EQ(replay(method, opening_qty, opening_value, moves, from),
                as_summary(plain_replay(method == kFifo, opening_qty, opening_value, moves, from)));
    }
  }
}

TEST(StockCostingReplay, OnlyTheTwoExactMethodNamesPass) {
  EXPECT_EQ(check_valuation_method("FIFO").value(), kFifo);
  EXPECT_EQ(check_valuation_method("WEIGHTED_AVERAGE").value(), kWa);
  for (const char* text : {"fifo", " FIFO", "FIFO ", "", "Weighted_Average", "AVERAGE"}) {
    SCOPED_TRACE(text);
    auto r = check_valuation_method(text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "Valuation method must be one of: FIFO, WEIGHTED_AVERAGE");
  }
}

// ---- the history as the books hold it ----

class StockCosting : public EngineTest {
 protected:
  // One movement of its own voucher, written as rows so that status, date,
  // creation time and insertion order are the test's to choose.
  struct Planted {
    std::string type;
    int64_t qty;
    std::string date = "2024-05-10";
    std::optional<int64_t> line_amount;
    std::string status = "POSTED";
    std::string created_at = "2024-05-10T10:00:00Z";
    std::string movement_id = new_uuid_v4();
  };

  std::string plant(const std::string& item, const Planted& p) {
    const std::string voucher = add_voucher("STOCK_JOURNAL", new_uuid_v4(), p.date, p.status);
    std::optional<std::string> line;
    if (p.line_amount) line = add_line(voucher, item, p.qty, *p.line_amount, 0);
    add_movement(voucher, item, p, p.movement_id, line);
    return voucher;
  }
  std::string add_line(const std::string& voucher, const std::string& item, int64_t qty, int64_t amount,
                       int line_order) {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise,"
         " line_order) VALUES (?1, ?2, ?3, ?4, 0, ?5, ?6)",
         {id, voucher, item, qty, amount, line_order});
    return id;
  }
  void add_movement(const std::string& voucher, const std::string& item, const Planted& p, const std::string& id,
                    const std::optional<std::string>& line = std::nullopt) {
    exec("INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
         " created_at, inventory_line_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
         {id, voucher, item, p.type, p.qty, p.date, p.created_at, line});
  }

  ItemCostSummary cost(const std::string& item, ValuationMethod method, int64_t qty, int64_t value,
                       const std::string& as_of = "2025-03-31") {
    auto r = cost_item_movements(conn, item, as_of, {method, Quantity(qty), Money(value), std::nullopt});
    EXPECT_TRUE(r.has_value()) << r.error().debug();
    return r ? *r : ItemCostSummary{};
  }
};

TEST_F(StockCosting, EachOfTheTenMovementTypesUnderBothMethods) {
  // 10 units worth 1000 paise, then 3 units in (for 600, or estimated) or out.
  struct Case {
    const char* type;
    std::optional<int64_t> line_amount;
    ItemCostSummary expected;
  };
  const Case cases[] = {
      {"PURCHASE_IN", 600, summary(13000, 1600, 0)},
      // A return naming no sale comes back at the average cost held, not at
      // its 600, and that cost comes off the cost of goods sold.
      {"SALES_RETURN_IN", 600, summary(13000, 1300, -300, true)},
      {"TRANSFER_IN", 600, summary(13000, 1600, 0)},
      {"ADJUSTMENT_IN", std::nullopt, summary(13000, 1300, 0, true)},
      {"PRODUCTION_IN", 600, summary(13000, 1600, 0)},
      {"SALE_OUT", std::nullopt, summary(7000, 700, 300)},
      {"PURCHASE_RETURN_OUT", std::nullopt, summary(7000, 700, 0)},
      {"TRANSFER_OUT", std::nullopt, summary(7000, 700, 0)},
      {"ADJUSTMENT_OUT", std::nullopt, summary(7000, 700, 0)},
      {"CONSUMPTION_OUT", std::nullopt, summary(7000, 700, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string item = add_item(std::string("Item ") + c.type);
    plant(item, {.type = c.type, .qty = 3000, .line_amount = c.line_amount});
    EXPECT_EQ(cost(item, kWa, 10000, 1000), c.expected);
    EXPECT_EQ(cost(item, kFifo, 10000, 1000), c.expected);
  }
}

TEST_F(StockCosting, OnlyPostedMovementsUpToTheAsOfDateAreReplayed) {
  plant(pen, {.type = "PURCHASE_IN", .qty = 1000, .date = "2024-05-10", .line_amount = 100});
  plant(pen, {.type = "PURCHASE_IN", .qty = 1000, .date = "2024-05-11", .line_amount = 100});  // on the as-of date
  plant(pen, {.type = "PURCHASE_IN", .qty = 1000, .date = "2024-05-12", .line_amount = 100});  // after it
  plant(pen, {.type = "PURCHASE_IN", .qty = 1000, .line_amount = 100, .status = "DRAFT"});
  plant(pen, {.type = "SALE_OUT", .qty = 1000, .status = "CANCELLED"});
  const std::string other = add_item("Pencil");
  plant(other, {.type = "SALE_OUT", .qty = 5000});
  EXPECT_EQ(cost(pen, kWa, 0, 0, "2024-05-11"), summary(2000, 200, 0));
  EXPECT_EQ(cost(pen, kFifo, 0, 0, "2024-05-11"), summary(2000, 200, 0));
}

TEST_F(StockCosting, TiesReplayInTheOrderWritten) {
  // Same date, same creation time: the purchase was written first, so the
  // sale finds stock, although the movement ids sort the other way.
  const std::string voucher = add_voucher("STOCK_JOURNAL", "SJ/1", "2024-05-10");
  const std::string line = add_line(voucher, pen, 1000, 500, 0);
  add_movement(voucher, pen, {.type = "PURCHASE_IN", .qty = 1000}, "zzz", line);
  add_movement(voucher, pen, {.type = "SALE_OUT", .qty = 1000}, "aaa");
  EXPECT_EQ(cost(pen, kWa, 0, 0), summary(0, 0, 500));
  EXPECT_EQ(cost(pen, kFifo, 0, 0), summary(0, 0, 500));

  // An earlier creation time on the same date goes first, whatever the
  // order written: here the sale, which finds nothing.
  const std::string pencil = add_item("Pencil");
  plant(pencil, {.type = "PURCHASE_IN", .qty = 1000, .line_amount = 500});
  plant(pencil, {.type = "SALE_OUT", .qty = 1000, .created_at = "2024-05-10T09:00:00Z"});
  EXPECT_EQ(cost(pencil, kWa, 0, 0), summary(0, 500, 0, false, true));
  // The short sale, with no cost known yet, leaves a shortage at 0 that the purchase fills.
  EXPECT_EQ(cost(pencil, kFifo, 0, 0), summary(0, 0, 0, false, true));
}

TEST_F(StockCosting, EachMovementIsValuedAtItsOwnLine) {
  // Fault this guards: every movement of an item took the amount of one line
  // of the voucher (the first by line order), so buying 10 at 1.00 and 10 at
  // 3.00 on one purchase was stock worth 20.00 or 60.00, never 40.00.
  const std::string voucher = add_voucher("PURCHASE", "P/1", "2024-05-10");
  const std::string dear = add_line(voucher, pen, 10000, 3000, 1);
  const std::string cheap = add_line(voucher, pen, 10000, 1000, 0);
  add_movement(voucher, pen, {.type = "PURCHASE_IN", .qty = 10000}, new_uuid_v4(), dear);
  add_movement(voucher, pen, {.type = "PURCHASE_IN", .qty = 10000}, new_uuid_v4(), cheap);
  // A movement that names no line is estimated, whatever lines the voucher holds.
  const std::string pencil = add_item("Pencil");
  add_line(voucher, pencil, 1000, 800, 2);
  add_movement(voucher, pencil, {.type = "PURCHASE_IN", .qty = 1000}, new_uuid_v4());
  EXPECT_EQ(cost(pen, kWa, 0, 0), summary(20000, 4000, 0));
  EXPECT_EQ(cost(pencil, kWa, 0, 0), summary(1000, 0, 0, true));
  // FIFO keeps the two as layers in the order moved: the dear one first.
  const std::string sold = add_voucher("SALES", "S/1", "2024-05-11");
  add_movement(sold, pen, {.type = "SALE_OUT", .qty = 10000, .date = "2024-05-11"}, new_uuid_v4());
  EXPECT_EQ(cost(pen, kFifo, 0, 0), summary(10000, 1000, 3000));
  EXPECT_EQ(cost(pen, kWa, 0, 0), summary(10000, 2000, 2000));
}

TEST_F(StockCosting, AReturnFindsTheInvoiceItNamesByNumber) {
  // 10 bought at 1.00 (P/1), 10 at 3.00 (P/2); 10 sold on S/1.
  auto voucher_with = [&](const std::string& type, const std::string& number, const std::string& date,
                          const std::string& movement, int64_t qty, std::optional<int64_t> amount,
                          const std::optional<std::string>& names = std::nullopt, const std::string& status = "POSTED") {
    const std::string v = add_voucher(type, number, date, status);
    if (names) exec("UPDATE vouchers SET reference_number = ?1 WHERE id = ?2", {*names, v});
    std::optional<std::string> line;
    if (amount) line = add_line(v, pen, qty, *amount, 0);
    add_movement(v, pen, {.type = movement, .qty = qty, .date = date}, new_uuid_v4(), line);
  };
  voucher_with("PURCHASE", "P/1", "2024-05-01", "PURCHASE_IN", 10000, 1000);
  voucher_with("PURCHASE", "P/2", "2024-05-02", "PURCHASE_IN", 10000, 3000);
  voucher_with("SALES", "S/1", "2024-05-03", "SALE_OUT", 10000, 9000);
  // A draft or a later sale of the same number is not the one named.
  voucher_with("SALES", "S/9", "2024-05-03", "SALE_OUT", 1000, 900, std::nullopt, "DRAFT");
  // The customer returns 5 of S/1 and the supplier gets 5 of P/2 back, each
  // at its price on the note (which the stock must not take).
  voucher_with("CREDIT_NOTE", "CRN/1", "2024-05-04", "SALES_RETURN_IN", 5000, 4500, "S/1");
  voucher_with("DEBIT_NOTE", "DBN/1", "2024-05-05", "PURCHASE_RETURN_OUT", 5000, 1600, "P/2");
  // Average: S/1 took 10 at 2.00 = 2000 and 5 come back at 1000; 5 of P/2
  // leave at 1500. FIFO: S/1 took P/1's 10 for 1000; 5 come back at 500 and
  // 5 leave from P/2's layer at 1500. The 5 returned come off the sale's cost.
  EXPECT_EQ(cost(pen, kWa, 0, 0), summary(10000, 1500, 1000));
  EXPECT_EQ(cost(pen, kFifo, 0, 0), summary(10000, 2000, 500));
  // A note naming a number no posted invoice of its kind has is valued at the average held.
  voucher_with("CREDIT_NOTE", "CRN/2", "2024-05-06", "SALES_RETURN_IN", 2000, 1800, "S/9");
  EXPECT_EQ(cost(pen, kWa, 0, 0), summary(12000, 1800, 700, true));
}

TEST_F(StockCosting, ProductionUnitCostIsTheWeightedAverageOfOneUnit) {
  exec("UPDATE items SET opening_qty_milli = 3000, opening_value_paise = 1000 WHERE id = ?1", {pen});
  plant(pen, {.type = "PURCHASE_IN", .qty = 1000, .date = "2024-06-01", .line_amount = 400});
  auto before = item_unit_cost_for_production(conn, pen, "2024-05-31");
  ASSERT_TRUE(before) << before.error().debug();
  EXPECT_EQ(*before, (ProductionUnitCost{Money(333), false}));  // 1000 × 1000 ÷ 3000
  EXPECT_EQ(*item_unit_cost_for_production(conn, pen, "2024-06-01"), (ProductionUnitCost{Money(350), false}));

  plant(pen, {.type = "CONSUMPTION_OUT", .qty = 4000, .date = "2024-06-02"});
  EXPECT_EQ(*item_unit_cost_for_production(conn, pen, "2024-06-02"), (ProductionUnitCost{Money(0), true}));
  const std::string pencil = add_item("Pencil");
  plant(pencil, {.type = "ADJUSTMENT_IN", .qty = 1000});
  EXPECT_EQ(*item_unit_cost_for_production(conn, pencil, "2025-03-31"), (ProductionUnitCost{Money(0), true}));

  auto missing = item_unit_cost_for_production(conn, "no-such-item", "2025-03-31");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), kDbText);
}

TEST_F(StockCosting, MatchesAPlainReplayOfTheRowsOnRandomBooks) {
  std::mt19937_64 rng(1312);
  auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  const std::vector<std::string> types = {"SALE_OUT", "PURCHASE_RETURN_OUT", "TRANSFER_OUT", "ADJUSTMENT_OUT",
                                          "CONSUMPTION_OUT", "PURCHASE_IN", "SALES_RETURN_IN", "TRANSFER_IN",
                                          "ADJUSTMENT_IN", "PRODUCTION_IN"};
  const std::vector<std::string> statuses = {"POSTED", "POSTED", "POSTED", "DRAFT", "CANCELLED"};
  struct Written {
    Planted p;
    size_t order;
  };
  for (int item_no = 0; item_no < 6; ++item_no) {
    const std::string item = add_item("Random " + std::to_string(item_no));
    std::vector<Written> written;
    for (size_t i = 0; i < 40; ++i) {
      Planted p{.type = types[pick(0, 9)], .qty = pick(1, 6) * 1000};
      p.date = "2024-05-1" + std::to_string(pick(0, 4));
      p.created_at = "2024-05-10T1" + std::to_string(pick(0, 2)) + ":00:00Z";
      if (pick(0, 3) != 0) p.line_amount = pick(0, 5000);
      p.status = statuses[pick(0, 4)];
      plant(item, p);
      written.push_back({p, i});
    }
    const std::string as_of = "2024-05-1" + std::to_string(pick(1, 4));
    const std::string cogs_from = "2024-05-1" + std::to_string(pick(0, 4));
    // What the books say: posted, dated by the as-of date, by date, creation, insertion.
    std::vector<Written> kept;
    for (const Written& w : written)
      if (w.p.status == "POSTED" && w.p.date <= as_of) kept.push_back(w);
    std::sort(kept.begin(), kept.end(), [](const Written& a, const Written& b) {
      return std::tie(a.p.date, a.p.created_at, a.order) < std::tie(b.p.date, b.p.created_at, b.order);
    });
    std::vector<CostMovement> moves;
    for (const Written& w : kept)
      moves.push_back({StoredEnum<MovementType>::read(w.p.type), w.p.qty, w.p.date, w.p.line_amount});
    for (ValuationMethod method : {kWa, kFifo}) {
      SCOPED_TRACE("item " + std::to_string(item_no));
      auto r = cost_item_movements(conn, item, as_of, {method, Quantity(5000), Money(2500), cogs_from});
      ASSERT_TRUE(r) << r.error().debug();
      EXPECT_EQ(*r, as_summary(plain_replay(method == kFifo, 5000, 2500, moves, cogs_from)));
    }
  }
}

TEST_F(StockCosting, TheHistoryIsReadInOrderFromTheItemsIndex) {
  // Without the composite index every costing sorted the item's whole
  // history; each movement's line is found by its key, and a return's
  // invoice by its number.
  auto plan = conn.query_all("EXPLAIN QUERY PLAN " + std::string(kItemMovements), {pen, "2025-03-31"},
                             [](const db::Row& r) { return r.text(3); });
  ASSERT_TRUE(plan.has_value());
  std::string all;
  for (const auto& line : *plan) all += line + "\n";
  EXPECT_NE(all.find("SEARCH m USING INDEX idx_inventory_movements_item_date"), std::string::npos) << all;
  EXPECT_NE(all.find("SEARCH vil USING INDEX sqlite_autoindex_voucher_inventory_lines_1 (id=?)"), std::string::npos)
      << all;
  EXPECT_NE(all.find("SEARCH o USING INDEX idx_vouchers_number_type"), std::string::npos) << all;
  // A receipt note's line: its note by voucher, the line by position.
  EXPECT_NE(all.find("SEARCH n USING INDEX idx_receipt_notes_voucher_id (voucher_id=?)"), std::string::npos) << all;
  EXPECT_NE(all.find("USING INDEX idx_receipt_note_lines_receipt_note_id (receipt_note_id=? AND line_order=?)"),
            std::string::npos)
      << all;
  EXPECT_EQ(all.find("TEMP B-TREE"), std::string::npos) << all;
  EXPECT_EQ(all.find("SCAN"), std::string::npos) << all;
}

}  // namespace
}  // namespace testing
}  // namespace korva
