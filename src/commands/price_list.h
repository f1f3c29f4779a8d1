// Price lists: named lists of dated selling rates, a customer's default list,
// and the rate a customer's list gives an item on a date.
//
// Resolved rates only pre-fill invoice lines on the screen; nothing posted
// reads them. Lists and rates are never deleted. Rate windows are inclusive
// at both ends and may overlap: of the rates whose window holds a date, the
// latest start wins, and among equal starts the one entered last (then the
// id), so an answer never depends on the order SQLite happens to read rows.
// Every date is a valid "YYYY-MM-DD", so comparing the texts compares days.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "db/app_state.h"
#include "codec/record.h"
#include "db/sqlite.h"

namespace korva {

class Registry;

struct PriceList {
  std::string id;
  std::string name;
  std::string status;
};
KORVA_RECORD(PriceList, FIELD(id), FIELD(name), FIELD(status))

struct PriceListItem {
  std::string id;
  std::string item_id;
  int64_t rate_paise = 0;
  std::string effective_from;
  std::optional<std::string> effective_to;
};
KORVA_RECORD(PriceListItem, FIELD(id), FIELD(item_id), FIELD(rate_paise), FIELD(effective_from),
             FIELD_OPTIONAL(effective_to))

// Adds one dated rate on the caller's connection, inside the caller's
// transaction (the data import adds rates in bulk this way).
Result<PriceListItem> insert_price_list_item(const db::Connection& conn, std::string_view price_list_id,
                                             std::string_view item_id, int64_t rate_paise,
                                             std::string_view effective_from,
                                             const std::optional<std::string>& effective_to);

Result<std::vector<PriceList>> list_price_lists(AppState& state, const std::string& company_id);
Result<PriceList> create_price_list(AppState& state, const std::string& company_id, const std::string& name);
Status set_price_list_status(AppState& state, const std::string& company_id, const std::string& id,
                             const std::string& status);
Result<std::vector<PriceListItem>> list_price_list_items(AppState& state, const std::string& company_id,
                                                         const std::string& price_list_id);
Result<PriceListItem> add_price_list_item(AppState& state, const std::string& company_id,
                                          const std::string& price_list_id, const std::string& item_id,
                                          int64_t rate_paise, const std::string& effective_from,
                                          const std::optional<std::string>& effective_to);
Status close_price_list_item(AppState& state, const std::string& company_id, const std::string& id,
                             const std::string& effective_to);
Status set_customer_default_price_list(AppState& state, const std::string& company_id, const std::string& ledger_id,
                                       const std::optional<std::string>& price_list_id);
Result<std::optional<int64_t>> resolve_customer_item_price(AppState& state, const std::string& company_id,
                                                           const std::string& customer_ledger_id,
                                                           const std::string& item_id, const std::string& as_of_date);

void register_price_list(Registry& registry);

}  // namespace korva
