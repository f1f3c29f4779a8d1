#include "reports/kept_stock_costs.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <tuple>

#include "core/date.h"

namespace korva {

namespace {

// A state's head is enough where nothing is replayed after it; the whole
// state, layers and all, is read only for a replay to resume from.
constexpr std::string_view kLatestHead =
    "SELECT month, head FROM kept_stock_costs WHERE item_id = ?1 AND method = ?2 AND month <= ?3"
    " ORDER BY month DESC LIMIT 1";
constexpr std::string_view kHead =
    "SELECT head FROM kept_stock_costs WHERE item_id = ?1 AND method = ?2 AND month = ?3";
constexpr std::string_view kState =
    "SELECT state FROM kept_stock_costs WHERE item_id = ?1 AND method = ?2 AND month = ?3";
constexpr std::string_view kKeepState =
    "INSERT OR REPLACE INTO kept_stock_costs (item_id, method, month, state) VALUES (?1, ?2, ?3, ?4)";
// The item's other days of the same month: one day's state per month is kept.
constexpr std::string_view kOtherDays =
    "DELETE FROM kept_stock_costs WHERE item_id = ?1 AND method = ?2 AND month > ?3 AND month < ?4 AND month <> ?5";
constexpr std::string_view kAllStates =
    "SELECT item_id, method, month, state FROM kept_stock_costs ORDER BY item_id, method, month";
constexpr std::string_view kItemOpening = "SELECT opening_qty_milli, opening_value_paise FROM items WHERE id = ?1";
constexpr std::string_view kRemoveState =
    "DELETE FROM kept_stock_costs WHERE item_id = ?1 AND method = ?2 AND month = ?3";
// The next items of the valuation's list by id after ?3, each with whether
// a state is kept at the end of the month ?2 under the method ?1: a batch
// looked at in one read, its items kept one by one.
constexpr std::string_view kItemsAfter =
    "SELECT i.id, i.opening_qty_milli, i.opening_value_paise,"
    " EXISTS (SELECT 1 FROM kept_stock_costs k WHERE k.item_id = i.id AND k.method = ?1 AND k.month = ?2)"
    " FROM items i"
    " WHERE i.track_inventory = 1 AND i.item_type = 'GOODS' AND i.id > ?3"
    " ORDER BY i.id LIMIT 64";
constexpr std::string_view kFirstMovementMonth =
    "SELECT substr(MIN(movement_date), 1, 7) FROM inventory_movements WHERE item_id = ?1";
// The latest month's state of the item before ?3 (days' states left out).
constexpr std::string_view kLatestMonthBefore =
    "SELECT month FROM kept_stock_costs WHERE item_id = ?1 AND method = ?2 AND month < ?3 AND length(month) = 7"
    " ORDER BY month DESC LIMIT 1";
constexpr std::string_view kHasState =
    "SELECT EXISTS (SELECT 1 FROM kept_stock_costs WHERE item_id = ?1 AND method = ?2 AND month = ?3)";
constexpr std::string_view kKeepsFifo = "SELECT EXISTS (SELECT 1 FROM kept_stock_costs WHERE method = 'FIFO')";

// The last day a kept state covers: a "YYYY-MM" month's last day, or a
// "YYYY-MM-DD" day itself; none for any other text.
std::optional<std::string> state_end(std::string_view month) {
  if (month.size() == 10) {
    const auto day = Date::parse(month);
    if (!day || day->to_string() != month) return std::nullopt;
    return std::string(month);
  }
  if (month.size() != 7) return std::nullopt;
  const auto first = Date::parse(std::string(month) + "-01");
  if (!first || first->to_string().substr(0, 7) != month) return std::nullopt;
  const auto next = first->plus_months(1);
  const auto last = next ? next->plus_days(-1) : std::nullopt;
  if (!last) return std::nullopt;
  return last->to_string();
}

Result<std::vector<CostMovement>> read_movements(db::Statement& stmt, db::RecordReader& reader,
                                                 std::span<const db::Value> params) {
  TRY_OK(stmt.reset());
  TRY_OK(stmt.bind(params));
  std::vector<CostMovement> out;
  while (TRY(stmt.step())) TRY_OK(reader.read(stmt.row(), &out.emplace_back()));
  return out;
}

}  // namespace

Result<std::optional<KeptStockCosts>> KeptStockCosts::prepare(const db::Connection& conn, ValuationMethod method,
                                                                 std::string_view as_of) {
  const auto date = Date::parse(as_of);
  if (!date || date->to_string() != as_of) return std::nullopt;
  KeptStockCosts k;
  k.method_ = std::string(codec::enum_name(method));
  k.as_of_ = std::string(as_of);
  const auto next = date->plus_days(1);
  if (next && next->day() == 1) {
    k.month_end_ = k.as_of_;
  } else {
    // The last month the date covers whole is the one before its own.
    const auto before = date->plus_days(-static_cast<int>(date->day()));
    if (!before) return std::nullopt;
    k.month_end_ = before->to_string();
  }
  k.month_ = k.month_end_.substr(0, 7);
  k.latest_ = TRY(conn.prepare(kLatestHead));
  k.state_ = TRY(conn.prepare(kState));
  k.upto_ = TRY(conn.prepare(kItemMovements));
  k.between_ = TRY(conn.prepare(kItemMovementsAfter));
  if (k.as_of_ != k.month_end_) k.day_ = TRY(conn.prepare(kHead));
  return std::optional<KeptStockCosts>(std::move(k));
}

Result<std::vector<CostMovement>> KeptStockCosts::read(db::Statement& stmt, std::span<const db::Value> params) {
  return read_movements(stmt, reader_, params);
}

Result<std::optional<std::string>> KeptStockCosts::kept_text(db::Statement& stmt, std::string_view item_id,
                                                              std::string_view key) {
  TRY_OK(stmt.reset());
  const db::Value params[] = {item_id, method_, key};
  TRY_OK(stmt.bind(params));
  std::optional<std::string> text;
  if (TRY(stmt.step())) text = TRY(stmt.row().text(0));
  TRY_OK(stmt.reset());
  return text;
}

Result<ItemCostSummary> KeptStockCosts::cost(std::string_view item_id, const CostReplay& opening) {
  whole_replays_until_.reset();
  return *TRY(cost_in_time(item_id, opening));
}

Result<std::optional<ItemCostSummary>> KeptStockCosts::cost_in_time(std::string_view item_id,
                                                                    const CostReplay& opening) {
  const bool mid_month = as_of_ != month_end_;
  if (mid_month) {
    // The state kept for the date itself, if a valuation as of it kept one.
    if (const auto head = TRY(kept_text(day_, item_id, as_of_))) {
      if (const auto summary = TRY(kept_state_summary(opening, *head))) return *summary;
      if (const auto kept = TRY(kept_text(state_, item_id, as_of_))) {
        const ResumedCost resumed = TRY(resume_item_cost(opening, *kept, {}));
        if (!resumed.needs_opening_replay) return resumed.summary;
      }
    }
  }

  // The state at the end of the last whole month: kept, or replayed from the
  // latest kept state before it (or the opening) and kept for next time.
  TRY_OK(latest_.reset());
  const db::Value latest_params[] = {item_id, method_, month_};
  TRY_OK(latest_.bind(latest_params));
  std::optional<std::string> kept_month, kept_head;
  if (TRY(latest_.step())) {
    kept_month = TRY(latest_.row().text(0));
    kept_head = TRY(latest_.row().text(1));
  }
  TRY_OK(latest_.reset());
  if (kept_month == month_ && !mid_month)
    if (const auto summary = TRY(kept_state_summary(opening, *kept_head))) return *summary;
  const auto kept_state = kept_month ? TRY(kept_text(state_, item_id, *kept_month)) : std::nullopt;
  std::string state;
  if (kept_month == month_ && kept_state) {
    state = *kept_state;
  } else {
    const auto kept_end = kept_state ? state_end(*kept_month) : std::nullopt;
    ResumedCost reached;
    if (kept_end) {
      const db::Value params[] = {item_id, month_end_, *kept_end};
      reached = TRY(resume_item_cost(opening, *kept_state, TRY(read(between_, params))));
    }
    if (!kept_end || reached.needs_opening_replay) {
      if (whole_replays_until_ && std::chrono::steady_clock::now() >= *whole_replays_until_) return std::nullopt;
      const db::Value params[] = {item_id, month_end_};
      reached = TRY(resume_item_cost(opening, "", TRY(read(upto_, params))));
    }
    state = std::move(reached.state);
    reached_.push_back({std::string(item_id), month_, state});
  }

  // Then the days of the date's own month; the state they reach is kept for the date.
  std::vector<CostMovement> days;
  if (mid_month) {
    const db::Value params[] = {item_id, as_of_, month_end_};
    days = TRY(read(between_, params));
  }
  ResumedCost resumed = TRY(resume_item_cost(opening, state, days));
  if (resumed.needs_opening_replay) {
    const db::Value params[] = {item_id, as_of_};
    resumed = TRY(resume_item_cost(opening, "", TRY(read(upto_, params))));
  }
  if (mid_month) reached_.push_back({std::string(item_id), as_of_, std::move(resumed.state)});
  return resumed.summary;
}

void KeptStockCosts::keep(const db::Connection& conn) {
  if (reached_.empty()) return;
  // The figures already stand without these rows: a write refused (another
  // connection writing, a file opened to read only) is no failure of the report.
  (void)db::in_transaction(conn, [&]() -> Status {
    auto stmt = TRY(conn.prepare(kKeepState));
    std::optional<db::Statement> other_days;
    for (const Reached& r : reached_) {
      const db::Value params[] = {r.item_id, method_, r.key, r.state};
      TRY_OK(stmt.bind(params));
      TRY(stmt.step());
      TRY_OK(stmt.reset());
      if (r.key == month_) continue;
      if (!other_days) other_days = TRY(conn.prepare(kOtherDays));
      const std::string month = r.key.substr(0, 7);
      // Every "YYYY-MM-DD" of the month lies between "YYYY-MM" and "YYYY-MM-99".
      const db::Value day_params[] = {r.item_id, method_, month, month + "-99", r.key};
      TRY_OK(other_days->bind(day_params));
      TRY(other_days->step());
      TRY_OK(other_days->reset());
    }
    return {};
  });
  reached_.clear();
}

Result<int64_t> check_kept_stock_costs(const db::Connection& conn, bool remove) {
  struct KeptRow {
    std::string item_id, method, month, state;
    std::optional<std::string> end;
  };
  auto rows = TRY(conn.query_all(kAllStates, {}, [](const db::Row& r) -> Result<KeptRow> {
    return KeptRow{TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2)), TRY(r.text(3)), std::nullopt};
  }));
  // A day's state sorts after its month's as text but comes before the month's end.
  for (KeptRow& r : rows) r.end = state_end(r.month);
  std::ranges::stable_sort(rows, [](const KeptRow& a, const KeptRow& b) {
    return std::tie(a.item_id, a.method, a.end) < std::tie(b.item_id, b.method, b.end);
  });
  auto upto = TRY(conn.prepare(kItemMovements));
  auto between = TRY(conn.prepare(kItemMovementsAfter));
  db::RecordReader reader{korva_record_desc(static_cast<const CostMovement*>(nullptr))};
  std::vector<const KeptRow*> differing;
  // One replay per item and method, from its opening through each kept month in turn.
  for (size_t first = 0; first < rows.size();) {
    size_t last = first;
    while (last < rows.size() && rows[last].item_id == rows[first].item_id && rows[last].method == rows[first].method)
      ++last;
    const auto method = codec::enum_from_name<ValuationMethod>(rows[first].method);
    struct Opening {
      int64_t quantity, value;
    };
    const auto opening = TRY(conn.query_opt(kItemOpening, {rows[first].item_id}, [](const db::Row& r) -> Result<Opening> {
      return Opening{TRY(r.i64(0)), TRY(r.i64(1))};
    }));
    std::string state;
    std::optional<std::string> previous_end;
    for (size_t k = first; k < last; ++k) {
      const KeptRow& row = rows[k];
      const auto& end = row.end;
      if (!method || !opening || !end) {
        differing.push_back(&row);
        continue;
      }
      const CostReplay replay{*method, Quantity(opening->quantity), Money(opening->value), std::nullopt};
      ResumedCost reached;
      if (previous_end) {
        const db::Value params[] = {row.item_id, *end, *previous_end};
        reached = TRY(resume_item_cost(replay, state, TRY(read_movements(between, reader, params))));
      }
      if (!previous_end || reached.needs_opening_replay) {
        const db::Value params[] = {row.item_id, *end};
        reached = TRY(resume_item_cost(replay, "", TRY(read_movements(upto, reader, params))));
      }
      state = std::move(reached.state);
      previous_end = *end;
      if (!same_cost_state(row.state, state)) differing.push_back(&row);
    }
    first = last;
  }
  if (remove && !differing.empty()) {
    TRY_OK(db::in_transaction(conn, [&]() -> Status {
      for (const KeptRow* row : differing) TRY(conn.execute(kRemoveState, {row->item_id, row->method, row->month}));
      return {};
    }));
  }
  return static_cast<int64_t>(differing.size());
}

void MissingStockCosts::start_over() {
  started_ = false;
  done_ = false;
}

Result<bool> MissingStockCosts::keep_until(const db::Connection& conn, std::chrono::steady_clock::time_point deadline) {
  if (done_) return false;
  // One commit a step, not one an item: a commit waits for the disk.
  return db::in_transaction(conn, [&] { return keep_step(conn, deadline); });
}

Result<bool> MissingStockCosts::keep_step(const db::Connection& conn, std::chrono::steady_clock::time_point deadline) {
  if (!started_) {
    // FIFO states are kept again only where the book keeps some: a book
    // valued by weighted average alone never pays for FIFO's longer states.
    methods_ = {ValuationMethod::WeightedAverage};
    if (TRY(conn.query_i64(kKeepsFifo)) != 0) methods_.push_back(ValuationMethod::Fifo);
    method_ = 0;
    after_.clear();
    started_ = true;
  }
  struct Item {
    std::string id;
    int64_t qty = 0, value = 0;
    bool kept = false;
  };
  bool first = true;  // at least one item looked at a call, whatever the deadline
  while (first || std::chrono::steady_clock::now() < deadline) {
    if (method_ >= methods_.size()) {
      done_ = true;
      return false;
    }
    const ValuationMethod method = methods_[method_];
    const auto batch = TRY(conn.query_all(kItemsAfter, {std::string(codec::enum_name(method)), month_, after_},
                                          [](const db::Row& r) -> Result<Item> {
                                            return Item{TRY(r.text(0)), TRY(r.i64(1)), TRY(r.i64(2)), TRY(r.i64(3)) != 0};
                                          }));
    if (batch.empty()) {
      ++method_;
      after_.clear();
      continue;
    }
    for (const Item& item : batch) {
      if (!first && std::chrono::steady_clock::now() >= deadline) return true;
      first = false;
      after_ = item.id;
      if (!item.kept)
        TRY_OK(keep_item(conn, method, item.id, {method, Quantity(item.qty), Money(item.value), std::nullopt}));
    }
  }
  return true;
}

Status MissingStockCosts::keep_item(const db::Connection& conn, ValuationMethod method, const std::string& item_id,
                                    const CostReplay& opening) {
  const std::string method_name(codec::enum_name(method));
  // The months whose states are kept: each March after the item's latest
  // state before `month_` (or from its first movement's month), then `month_`.
  const auto kept = TRY(conn.query_opt(kLatestMonthBefore, {item_id, method_name, month_},
                                       [](const db::Row& r) { return r.text(0); }));
  const auto first = TRY(conn.query_opt(kFirstMovementMonth, {item_id}, [](const db::Row& r) { return r.opt_text(0); }));
  std::vector<std::string> months;
  const std::string from = kept ? *kept : (first && *first ? **first : month_);
  const auto year_of = [](std::string_view text) {
    int year = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + std::min<size_t>(text.size(), 4), year);
    return ec == std::errc() && end == text.data() + 4 ? year : 0;
  };
  const int last_year = year_of(month_);
  for (int year = std::max(year_of(from), last_year - 100); year > 0 && year <= last_year; ++year) {
    char march[16];
    std::snprintf(march, sizeof march, "%04d-03", year);
    const bool after_from = kept ? std::string_view(march) > from : std::string_view(march) >= from;
    if (after_from && std::string_view(march) < month_) months.emplace_back(march);
  }
  months.push_back(month_);
  TRY_OK(db::in_transaction(conn, [&]() -> Status {
    for (const std::string& month : months) {
      const auto last_day = state_end(month);
      if (!last_day) continue;
      // Exactly what a valuation as of that day reads and keeps.
      auto valuation = TRY(KeptStockCosts::prepare(conn, method, *last_day));
      if (!valuation) continue;
      TRY(valuation->cost(item_id, opening));
      valuation->keep(conn);
    }
    return {};
  }));
  // A state that could not be written would be looked for again and again.
  if (TRY(conn.query_i64(kHasState, {item_id, method_name, month_})) == 0)
    return db_error("the costing state of item " + item_id + " could not be kept");
  return {};
}

}  // namespace korva
