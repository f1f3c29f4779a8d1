/*
 * Answers name and code lookups by whether a prepared query yields a row. The three statements are
 * prepared together, and a failure in one fails the whole object. Each lookup then sends its own
 * statement through the same bind, step and reset, so the statements are working state that every
 * call changes.
 */
#include "exchange/tally_name_lookups.h"

#include <array>

namespace korva {

namespace {

constexpr const char* kItemByName = "SELECT 1 FROM items WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE";
constexpr const char* kLedgerByName = "SELECT 1 FROM ledgers WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE";
// Unlike the two queries above, this one has no company condition: a code is looked up across the
// whole table.
constexpr const char* kUnitByCode = "SELECT id FROM units_of_measure WHERE code = ?1 COLLATE NOCASE";

// Binds, steps once and hands the row (if any) to `read`; the statement is
// reset whatever happens, ready for the next call.
template <class T, class Read>
Result<T> run_once(db::Statement& stmt, std::span<const db::Value> params, Read&& read) {
  // TRY returns from this lambda only, so the reset below still runs after a failed bind or step.
  auto result = [&]() -> Result<T> {
    TRY_OK(stmt.bind(params));
    const bool has_row = TRY(stmt.step());
    return read(has_row);
  }();
  const auto reset = stmt.reset();
  // The query's own error comes before one from the reset; a failed reset turns even a found row
  // into an error.
  if (!result) return result;
  if (!reset) return std::unexpected(reset.error());
  return result;
}

Result<bool> exists(db::Statement& stmt, std::string_view company_id, std::string_view name) {
  const std::array<db::Value, 2> params{db::Value(company_id), db::Value(name)};
  return run_once<bool>(stmt, params, [](bool has_row) -> Result<bool> { return has_row; });
}

}  // namespace

Result<TallyNameLookups> TallyNameLookups::prepare(const db::Connection& conn) {
  TallyNameLookups lookups;
  lookups.item_ = TRY(conn.prepare(kItemByName));
  lookups.ledger_ = TRY(conn.prepare(kLedgerByName));
  lookups.unit_ = TRY(conn.prepare(kUnitByCode));
  return lookups;
}

Result<bool> TallyNameLookups::item_name_exists(std::string_view company_id, std::string_view name) {
  return exists(item_, company_id, name);
}

Result<bool> TallyNameLookups::ledger_name_exists(std::string_view company_id, std::string_view name) {
  return exists(ledger_, company_id, name);
}

Result<std::optional<std::string>> TallyNameLookups::lookup_unit_id(std::string_view code) {
  const std::array<db::Value, 1> params{db::Value(code)};
  return run_once<std::optional<std::string>>(
      unit_, params, [&](bool has_row) -> Result<std::optional<std::string>> {
        if (!has_row) return std::nullopt;
        // The text has to be read here, inside the callback, because the reset ends the row.
        return TRY(unit_.row().text(0));
      });
}

}  // namespace korva
