// The grouped, set-based reports against the plain rules they replace, on
// random books (support/stock_books.h): the stock summary against one grouped
// statement per item with its own godown look-up; the movement register
// against its earlier movements added one by one; the MIS and turnover
// against a fold of each voucher's entries; the marketplace summary against
// the statement that totals every voucher of the company first.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/field_codec.h"
#include "engine/engine_fixture.h"
#include "engine/voucher_records.h"
#include "reports/dashboard_summary.h"
#include "reports/mis_reports.h"
#include "reports/stock_movement.h"
#include "reports/stock_summary.h"
#include "support/stock_books.h"

namespace korva::testing {
namespace {

using OptText = std::optional<std::string>;

// The value of a read the oracle makes; a failure fails the test.
template <class T>
T checked(Result<T> r) {
  // A failed EXPECT_TRUE lets the test run on, so a broken read yields an empty value and the
  // comparison that follows still reports its own difference.
  EXPECT_TRUE(r) << r.error().debug();
  return r ? std::move(*r) : T{};
}

// Both sides are compared as JSON text, so one EXPECT_EQ covers every encoded field and the order
// of the rows. The failure text is not JSON, so it cannot match an encoded answer by chance.
template <class T>
std::string as_json(const Result<T>& r) {
  EXPECT_TRUE(r) << r.error().debug();
  return r ? codec::encode_json(*r) : std::string("(failed)");
}

// Holds the plain rules next to the fixture's connection, so that a report and its plain
// counterpart read the same books. Each plain_ method takes the same filters as the report it is
// compared with.
class DashboardDifferential : public EngineTest {
 protected:
  // The first column of the first row; none when there is no row.
  std::optional<int64_t> first_i64(std::string_view sql, const std::string& id) {
    auto r = conn.query_opt(sql, {id}, [](const db::Row& row) { return row.i64(0); });
    EXPECT_TRUE(r) << r.error().debug();
    return r ? *r : std::nullopt;
  }
  // An id with no godown row counts as not a system godown, so the callers below give it no
  // opening stock.
  bool is_system_godown(const std::string& id) {
    return first_i64("SELECT is_system FROM godowns WHERE id = ?1", id).value_or(0) != 0;
  }

  // ---- the stock summary, one item at a time ----
  std::vector<StockSummaryRow> plain_summary(const OptText& godown) {
    struct Item {
      std::string id, name;
      int64_t opening;
    };
    // The order is part of the comparison, because the rows are encoded as a list. An item without
    // movements still gets a row, with its opening as closing.
    const auto items = checked(conn.query_all(
        "SELECT id, name, opening_qty_milli FROM items WHERE track_inventory = 1 AND status = 'ACTIVE'"
        " ORDER BY name COLLATE NOCASE",
        {}, [](const db::Row& r) -> Result<Item> { return Item{TRY(r.text(0)), TRY(r.text(1)), TRY(r.i64(2))}; }));
    std::vector<StockSummaryRow> rows;
    for (const Item& item : items) {
      std::string sql =
          "SELECT movement_type, COALESCE(SUM(quantity_scaled), 0) FROM inventory_movements m"
          " JOIN vouchers v ON v.id = m.voucher_id WHERE m.item_id = ?1 AND v.status = 'POSTED'";
      // The text and the parameter list grow under the same condition. Changing one without the
      // other would leave ?2 unbound, or bind a value that has no place.
      if (godown) sql += " AND m.godown_id = ?2";
      sql += " GROUP BY movement_type";
      std::vector<db::Value> params = {item.id};
      if (godown) params.emplace_back(*godown);
      const auto groups = checked(conn.query_all(sql, params, [](const db::Row& r) -> Result<std::pair<std::string, int64_t>> {
        return std::pair{TRY(r.text(0)), TRY(r.i64(1))};
      }));
      int64_t in[7] = {};  // purchase, sales, sales return, purchase return, other in, other out
      // Several movement types share slots 4 and 5. For example, a TRANSFER_IN of 4000 and an
      // ADJUSTMENT_OUT of 1500 give in[4] = 4000 and in[5] = 1500, which the row shows as one net
      // figure, 2500.
      const std::map<std::string, int> column = {
          {"PURCHASE_IN", 0},   {"SALE_OUT", 1},       {"SALES_RETURN_IN", 2}, {"PURCHASE_RETURN_OUT", 3},
          {"TRANSFER_IN", 4},   {"ADJUSTMENT_IN", 4},  {"PRODUCTION_IN", 4},   {"TRANSFER_OUT", 5},
          {"ADJUSTMENT_OUT", 5}, {"CONSUMPTION_OUT", 5}};
      // A type that is not in the map is left out of every column, and so out of the closing too.
      for (const auto& [type, sum] : groups)
        if (auto it = column.find(type); it != column.end()) in[it->second] += sum;
      int64_t opening = item.opening;
      // Opening stock is kept on the item, not per godown. An opening of 5000 therefore shows for
      // all godowns together and for a system godown, while any other godown starts from 0.
      if (godown && !is_system_godown(*godown)) opening = 0;
      // With opening 10000, purchases 5000, sales 3000, sales returns 1000, purchase returns 500,
      // other in 2000 and other out 4000, the closing is 10000 + 5000 + 1000 + 2000 - 3000 - 500 -
      // 4000 = 10500.
      const int64_t closing = opening + in[0] + in[2] + in[4] - in[1] - in[3] - in[5];
      rows.push_back({item.id, item.name, Quantity(opening), Quantity(in[0]), Quantity(in[1]), Quantity(in[2]),
                      Quantity(in[3]), Quantity(in[4] - in[5]), Quantity(closing)});
    }
    return rows;
  }

  // ---- the register, earlier movements one by one ----
  StockMovementReport plain_register(const std::string& item, const OptText& godown, const OptText& batch,
                                     const OptText& from, const OptText& to) {
    int64_t running = 0;
    // The item's opening is not split by batch, so a register for one batch starts from 0 and
    // builds up from movements alone.
    if (!batch) {
      running = first_i64("SELECT opening_qty_milli FROM items WHERE id = ?1", item).value_or(0);
      if (godown && !is_system_godown(*godown)) running = 0;
    }
    // Movements strictly before the first day go into the opening, and the listing below takes
    // those on or after it. With from 2024-05-10, a movement of 05-09 is in the opening and one of
    // 05-10 is a row, so none is counted twice.
    if (from) {
      // The numbered parameters let a null godown or batch switch its own filter off, so the same
      // four values are bound in every case.
      std::string sql =
          "SELECT m.movement_type, m.quantity_scaled FROM inventory_movements m"
          " JOIN vouchers v ON v.id = m.voucher_id"
          " WHERE m.item_id = ?1 AND v.status = 'POSTED' AND m.movement_date < ?2"
          " AND (?3 IS NULL OR m.godown_id = ?3) AND (?4 IS NULL OR m.batch_id = ?4)";
      const auto earlier = checked(conn.query_all(sql, {item, *from, godown, batch},
                                           [](const db::Row& r) -> Result<std::pair<std::string, int64_t>> {
                                             return std::pair{TRY(r.text(0)), TRY(r.i64(1))};
                                           }));
      // The stored quantity is taken without a sign; the movement type alone decides whether it
      // adds or subtracts.
      for (const auto& [type, qty] : earlier) running += is_inbound_movement(type) ? qty : -qty;
    }
    // The opening must be copied here, before the loop below carries the running balance on
    // through the period. It stays in the report even when the period has no rows.
    StockMovementReport report{Quantity(running), {}};
    // The period's rows: each filter appended only when given, the rate and
    // amount of the movement's line each from its own sub-query.
    std::string sql =
        "SELECT m.movement_date, v.id, v.voucher_number, v.voucher_type, i.name, g.name,"
        " (SELECT b.batch_number FROM item_batches b WHERE b.id = m.batch_id), m.movement_type,"
        " COALESCE((SELECT l.name FROM voucher_entries e JOIN ledgers l ON l.id = e.ledger_id"
        "  WHERE e.voucher_id = v.id AND l.party_type IN ('CUSTOMER', 'SUPPLIER', 'BOTH')"
        "  ORDER BY e.line_order, e.rowid LIMIT 1), v.narration, ''),"
        " COALESCE(m.reference, v.reference_number),"
        " (SELECT vil.rate_paise FROM voucher_inventory_lines vil WHERE vil.id = m.inventory_line_id),"
        " (SELECT vil.amount_paise FROM voucher_inventory_lines vil WHERE vil.id = m.inventory_line_id),"
        " m.quantity_scaled"
        " FROM inventory_movements m JOIN vouchers v ON v.id = m.voucher_id JOIN items i ON i.id = m.item_id"
        " JOIN godowns g ON g.id = m.godown_id WHERE m.item_id = ?";
    // These placeholders have no numbers and bind in order of appearance, so each value must be
    // appended in the same order as its piece of text.
    std::vector<db::Value> params = {item};
    if (godown) sql += " AND m.godown_id = ?", params.emplace_back(*godown);
    if (batch) sql += " AND m.batch_id = ?", params.emplace_back(*batch);
    if (from) sql += " AND m.movement_date >= ?", params.emplace_back(*from);
    if (to) sql += " AND m.movement_date <= ?", params.emplace_back(*to);
    // The running balance depends on the order of the rows, so ties on date and creation time are
    // settled by rowid.
    sql += " AND v.status = 'POSTED' ORDER BY m.movement_date, m.created_at, m.rowid";
    auto lines = checked(conn.query_all(sql, params, [](const db::Row& r) -> Result<StockMovementReportRow> {
      StockMovementReportRow row;
      row.movement_date = TRY(r.text(0));
      row.voucher_id = TRY(r.text(1));
      row.voucher_number = TRY(r.text(2));
      row.voucher_type = TRY(r.text(3));
      row.item_name = TRY(r.text(4));
      row.godown_name = TRY(r.text(5));
      row.batch_number = TRY(r.opt_text(6));
      row.movement_type = TRY(r.text(7));
      row.particular = TRY(r.text(8));
      row.reference = TRY(r.opt_text(9));
      // Rate and value stay unset when the sub-query finds no line for the movement, which keeps
      // "no rate" apart from a rate of zero.
      if (auto rate = TRY(r.opt_i64(10))) row.rate_paise = Money(*rate);
      if (auto value = TRY(r.opt_i64(11))) row.value_paise = Money(*value);
      row.in_qty = Quantity(TRY(r.i64(12)));  // the quantity, sided below
      return row;
    }));
    // Moves the quantity to its side and carries the balance. From a running 2000, an outward 500
    // becomes in 0, out 500, running 1500.
    for (StockMovementReportRow& row : lines) {
      const int64_t qty = row.in_qty.milli();
      const bool inward = is_inbound_movement(row.movement_type);
      running += inward ? qty : -qty;
      row.in_qty = Quantity(inward ? qty : 0);
      row.out_qty = Quantity(inward ? 0 : qty);
      row.running_qty = Quantity(running);
      report.rows.push_back(row);
    }
    return report;
  }

  // ---- MIS and turnover, voucher by voucher ----
  struct Entry {
    std::string ledger_name, party_type;
    // Credit plus debit, so an entry counts by its size whichever side it was posted on.
    int64_t amount;
  };
  std::vector<Entry> entries_of(const std::string& voucher) {
    return checked(conn.query_all(
        "SELECT l.name, l.party_type, e.credit_paise + e.debit_paise FROM voucher_entries e"
        " JOIN ledgers l ON l.id = e.ledger_id WHERE e.voucher_id = ?1",
        {voucher}, [](const db::Row& r) -> Result<Entry> { return Entry{TRY(r.text(0)), TRY(r.text(1)), TRY(r.i64(2))}; }));
  }
  // Both ends of the period are included. Dates are compared as text, which follows the calendar
  // for the year-month-day form used here.
  std::vector<std::pair<std::string, std::string>> vouchers_of(const std::string& type, const std::string& from,
                                                               const std::string& to) {
    return checked(conn.query_all(
        "SELECT id, voucher_date FROM vouchers WHERE voucher_type = ?1 AND status = 'POSTED'"
        " AND voucher_date >= ?2 AND voucher_date <= ?3",
        {type, from, to}, [](const db::Row& r) -> Result<std::pair<std::string, std::string>> {
          return std::pair{TRY(r.text(0)), TRY(r.text(1))};
        }));
  }
  std::vector<MisPeriodRow> plain_mis(const std::string& type, const std::string& ledger, const std::string& from,
                                      const std::string& to) {
    // The keys are texts such as "2024-05", so the map hands the months back in calendar order
    // without a sort.
    std::map<std::string, MisPeriodRow> months;
    for (const auto& [id, date] : vouchers_of(type, from, to)) {
      const std::vector<Entry> entries = entries_of(id);
      if (entries.empty()) continue;  // an inner join on its entries drops it
      // Indexing creates the month when it is missing. The skip above must come first, or a
      // voucher without entries would leave an empty month in the answer.
      MisPeriodRow& m = months[date.substr(0, 7)];
      m.period = date.substr(0, 7);
      int64_t taxable = m.taxable_paise.paise(), total = m.total_paise.paise();
      for (const Entry& e : entries) {
        if (e.ledger_name == ledger) taxable += e.amount;
        if (e.party_type == "CUSTOMER" || e.party_type == "SUPPLIER" || e.party_type == "BOTH") total += e.amount;
      }
      m.taxable_paise = Money(taxable);
      m.total_paise = Money(total);
      // Tax is what remains of the party total after the named ledger, worked out anew from the
      // month's sums: 11800 less 10000 gives 1800. Any other ledger's share of the total falls in
      // here as well.
      m.tax_paise = Money(total - taxable);
      ++m.voucher_count;
    }
    std::vector<MisPeriodRow> rows;
    for (auto& [month, row] : months) rows.push_back(row);
    return rows;
  }
  // No check for vouchers without entries is needed here, since they add nothing to a sum and no
  // count is kept.
  int64_t plain_turnover(const std::string& type, const std::string& ledger, const std::string& from,
                         const std::string& to) {
    int64_t sum = 0;
    for (const auto& [id, date] : vouchers_of(type, from, to))
      for (const Entry& e : entries_of(id))
        if (e.ledger_name == ledger) sum += e.amount;
    return sum;
  }

  // ---- the marketplace statement that totals every voucher first ----
  std::vector<MarketplaceSalesRow> plain_marketplace(const std::string& from, const std::string& to) {
    // DISTINCT makes several records of one source that point to the same voucher count as one
    // order. The join on totals drops vouchers without entries, and only the credit side is
    // summed, so a balanced voucher is not counted double.
    return checked(conn.query_all<MarketplaceSalesRow>(
        "WITH mapped AS ("
        " SELECT DISTINCT source, posted_voucher_id FROM ecommerce_normalized_records WHERE posted_voucher_id IS NOT NULL"
        "), totals AS ("
        " SELECT voucher_id, SUM(credit_paise) AS total_paise FROM voucher_entries GROUP BY voucher_id"
        ") SELECT m.source, COUNT(*) AS order_count, COALESCE(SUM(t.total_paise), 0) AS total_paise"
        " FROM mapped m JOIN vouchers v ON v.id = m.posted_voucher_id"
        " JOIN totals t ON t.voucher_id = m.posted_voucher_id"
        " WHERE v.status = 'POSTED' AND v.voucher_date BETWEEN ?1 AND ?2"
        " GROUP BY m.source ORDER BY m.source",
        {from, to}));
  }
};

TEST_F(DashboardDifferential, GroupedReportsEqualThePlainRulesOnRandomBooks) {
  for (uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Each seed on books of its own: the earlier seeds' rows are cleared.
    for (const char* table : {"ecommerce_normalized_records", "inventory_movements", "voucher_inventory_lines",
                              "voucher_entries", "item_batches", "vouchers"})
      exec("DELETE FROM " + std::string(table));
    // Unlike the tables above, these three are cleared by id prefix, so rows with other ids stay.
    // They go after the movements and entries that refer to them.
    exec("DELETE FROM items WHERE id LIKE 'si%'");
    exec("DELETE FROM godowns WHERE id LIKE 'sg%'");
    exec("DELETE FROM ledgers WHERE id LIKE 'sl%'");
    auto planted = plant_stock_books(conn, company_id, {.seed = seed});
    // Stops the test here on failure, because the next line reads through the result.
    ASSERT_TRUE(planted) << planted.error().debug();
    const StockBooks& books = *planted;

    // The unknown godown checks that a filter matching nothing still lists the items, with zero
    // quantities, as the plain rule does.
    std::vector<OptText> godowns = {std::nullopt, "no-such-godown"};
    for (const std::string& g : books.godowns) godowns.push_back(g);
    for (const OptText& g : godowns) {
      SCOPED_TRACE("godown " + g.value_or("(all)"));
      EXPECT_EQ(as_json(stock_summary_rows(conn, g)), codec::encode_json(plain_summary(g)));
    }

    // Covers no limits, each limit alone, both, and a period that ends before it starts. The last
    // has no rows, yet its opening still takes in the movements before 2024-06-30.
    const std::vector<std::pair<OptText, OptText>> periods = {
        {std::nullopt, std::nullopt}, {"2024-05-01", std::nullopt}, {std::nullopt, "2024-06-15"},
        {"2024-05-10", "2024-06-30"}, {"2024-06-30", "2024-05-10"}};
    // Needs at least four items and two godowns in the planted books. Each seed makes 4 x 5 x 3 x
    // 2 = 120 register comparisons.
    for (size_t i = 0; i < 4; ++i) {
      const std::string& item = books.items[i];
      for (const auto& [from, to] : periods)
        for (const OptText& godown : {OptText(), OptText(books.godowns[0]), OptText(books.godowns[1])})
          for (const OptText& batch : {OptText(), OptText(item + "b0")}) {
            SCOPED_TRACE(item + " " + from.value_or("-") + ".." + to.value_or("-") + " " + godown.value_or("-") +
                         " " + batch.value_or("-"));
            EXPECT_EQ(as_json(stock_movement_rows(conn, item, godown, batch, from, to)),
                      codec::encode_json(plain_register(item, godown, batch, from, to)));
          }
    }

    // A whole year, a period that cuts months at both ends, and a reversed one, for which the
    // plain rules give no rows and a turnover of 0.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"2024-04-01", "2025-03-31"}, {"2024-05-15", "2024-06-10"}, {"2024-06-10", "2024-05-15"}}) {
      SCOPED_TRACE(from + ".." + to);
      EXPECT_EQ(as_json(monthly_mis_rows(conn, "SALES", "Sales", from, to)),
                codec::encode_json(plain_mis("SALES", "Sales", from, to)));
      EXPECT_EQ(as_json(monthly_mis_rows(conn, "PURCHASE", "Purchase", from, to)),
                codec::encode_json(plain_mis("PURCHASE", "Purchase", from, to)));
      auto sales = ledger_turnover_for_voucher_type(conn, "SALES", "Sales", from, to);
      ASSERT_TRUE(sales);
      EXPECT_EQ(sales->paise(), plain_turnover("SALES", "Sales", from, to));
      EXPECT_EQ(as_json(marketplace_sales_rows(conn, from, to)), codec::encode_json(plain_marketplace(from, to)));
    }
  }
}

}  // namespace
}  // namespace korva::testing
