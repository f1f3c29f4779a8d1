// Stock valued as of a date from the kept costing states (kept_stock_costs,
// made by the company migration that holds the table and its triggers).
//
// The valuation of an item as of D resumes from the item's kept state at the
// end of the latest month up to the last month D covers whole, replays what
// lies between, and then the days of D's own month up to D. So once a month's
// state is kept, a valuation reads one row and at most one month of the item's
// movements, however long its history. The state a replay reaches at the end
// of that last whole month is kept for the next valuation (written after the
// report, in a transaction of its own; a failed write leaves the figures as
// they were and only costs the next valuation the same replay).
//
// A valuation as of a day inside a month keeps the state that day reaches as
// well, under the date ("YYYY-MM-DD" where a month's row has "YYYY-MM"), and
// the next valuation as of that date reads that row alone: the days of a
// month grow with the books, one row per item does not. One day's row is kept
// per item, method and month (another day's replaces it). The triggers remove
// a day's row with its month's: a change in the day's month or before (a text
// "YYYY-MM-DD" sorts after its own "YYYY-MM"), so a change later in the month
// removes it too, which costs only a replay of the days.
//
// A valuation that replays nothing after a kept state (one as of a month's
// end, or of a day already kept) reads only the state's head, a column of its
// first characters that holds the figures (kKeptStateHead in
// stock_costing.h); the state's layers, which grow with the receipts not yet
// consumed, are read only to resume a replay from them. The rows are found
// through the primary key's index, whose rows hold no state, so a long state
// costs a look-up nothing (company migration 79 says why).
//
// FIFO keeps its layers in the state as weighted average keeps its running
// quantity and value: the list holds only the receipts not yet consumed, so
// it stays as short as the stock on hand, and one mechanism serves both
// methods. A return that names the invoice it reverses takes that invoice's
// own cost, which no kept state holds: an item with such a return among the
// movements replayed after a state is replayed from its opening instead
// (still exact; returns are few against sales and purchases).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "db/sqlite.h"
#include "engine/stock_costing.h"

namespace korva {

class KeptStockCosts {
 public:
  // nullopt when `as_of` is not a real "YYYY-MM-DD" date (or lies in the first
  // month of the calendar): such a valuation replays every movement as before.
  static Result<std::optional<KeptStockCosts>> prepare(const db::Connection& conn, ValuationMethod method,
                                                        std::string_view as_of);

  // One item's figures as of the date, exactly those of a replay from its opening.
  Result<ItemCostSummary> cost(std::string_view item_id, const CostReplay& opening);

  // The same for a caller that must answer at once: an item with no kept
  // state to resume from (dropped by an import, a restore or back-dated
  // entries, and not kept again yet) is replayed from its opening only until
  // `whole_replays_until`; after it, none.
  void set_whole_replays_until(std::chrono::steady_clock::time_point until) { whole_replays_until_ = until; }
  Result<std::optional<ItemCostSummary>> cost_in_time(std::string_view item_id, const CostReplay& opening);

  // Writes the states reached at the end of the last whole month; see above.
  void keep(const db::Connection& conn);

 private:
  KeptStockCosts() = default;
  Result<std::vector<CostMovement>> read(db::Statement& stmt, std::span<const db::Value> params);
  // The text `stmt` reads from the item's row kept under `key`, if there is one.
  Result<std::optional<std::string>> kept_text(db::Statement& stmt, std::string_view item_id, std::string_view key);

  std::string method_, as_of_, month_, month_end_;
  std::optional<std::chrono::steady_clock::time_point> whole_replays_until_;
  db::Statement latest_, state_, upto_, between_, day_;
  db::RecordReader reader_{korva_record_desc(static_cast<const CostMovement*>(nullptr))};
  struct Reached {
    std::string item_id, key, state;  // key: the month, or the date of a mid-month valuation
  };
  std::vector<Reached> reached_;
};

// Kept costing states that differ from a replay of their item from its
// opening to the end of their month; `remove` deletes them (they are made
// again by the next valuation). Returns how many differed.
Result<int64_t> check_kept_stock_costs(const db::Connection& conn, bool remove);

// Keeps again, item by item, the states that a restore, an import, the
// integrity scan or a back-dated change on many items dropped, so that the
// next valuation finds them instead of replaying the whole book: for each
// item the valuation lists that has no state at the end of `month`
// ("YYYY-MM", the month just ended), under weighted average (what the
// dashboard, the balance sheet and the year-end read) and under FIFO when the
// book keeps FIFO states, its state at the end of each March it passes (the
// year's end, which a later back-dated change before the following year
// leaves standing) and at the end of `month`. Each state is what a
// valuation as of that day keeps (the same code makes it); the items of one
// step are kept in one transaction.
class MissingStockCosts {
 public:
  explicit MissingStockCosts(std::string month) : month_(std::move(month)) {}

  // Works until `deadline` (at least one item), resuming where the last call
  // stopped; true while items may still lack their state. A pass that finds
  // none ends the work until start_over().
  Result<bool> keep_until(const db::Connection& conn, std::chrono::steady_clock::time_point deadline);

  // The books changed since: the next call looks at every item again.
  void start_over();

  const std::string& month() const { return month_; }

 private:
  Result<bool> keep_step(const db::Connection& conn, std::chrono::steady_clock::time_point deadline);
  Status keep_item(const db::Connection& conn, ValuationMethod method, const std::string& item_id,
                   const CostReplay& opening);

  std::string month_;
  std::vector<ValuationMethod> methods_;  // of this pass, found at its start
  size_t method_ = 0;
  std::string after_;      // the last item of this pass's method looked at
  bool found_ = false;     // whether this pass kept any state
  bool started_ = false;
  bool done_ = false;
};

}  // namespace korva
