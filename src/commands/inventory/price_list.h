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

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

struct PriceList {
  std::string id;
  std::string name;
  std::string status;
};
KORVA_RECORD(PriceList, FIELD(id), FIELD(name), FIELD(status))

struct PriceListItem {
  std::string id;
  std::string item_id;
  Money rate_paise;
  std::string effective_from;
  std::optional<std::string> effective_to;
};
KORVA_RECORD(PriceListItem, FIELD(id), FIELD(item_id), FIELD(rate_paise), FIELD(effective_from),
             FIELD_OPTIONAL(effective_to))

// ---- shared operations ----
//
// Each runs on the caller's connection and begins no transaction of its own
// (the data import adds rates in bulk inside its own).

Result<std::vector<PriceList>> query_price_lists(const db::Connection& conn, std::string_view company_id);
// Refusals: "Price list name is required", the one-line bound's text for
// `name` (codec/text_bound.h), "A price list named '<name>' already exists".
Result<PriceList> insert_price_list(const db::Connection& conn, std::string_view company_id, const std::string& name);
// `status` is ACTIVE or INACTIVE; "Price list not found" for an unknown id.
Status update_price_list_status(const db::Connection& conn, std::string_view company_id, const std::string& id,
                                const std::string& status);
// The list's rates, latest start first.
Result<db::Rows<PriceListItem>> query_price_list_items(const db::Connection& conn, std::string_view company_id,
                                                       const std::string& price_list_id);
// Adds one dated rate. Refusals, in order: "Rate cannot be negative", the
// amount's bound, the two date checks, "Price list not found", "Item not
// found".
Result<PriceListItem> insert_price_list_item(const db::Connection& conn, std::string_view company_id,
                                             const std::string& price_list_id, const std::string& item_id,
                                             Money rate_paise, const std::string& effective_from,
                                             const std::optional<std::string>& effective_to);
// Ends a rate on `effective_to`.
Status close_price_list_item_record(const db::Connection& conn, std::string_view company_id, const std::string& id,
                                    const std::string& effective_to);
// Sets (or, with none, clears) a customer's default list: "Price list not
// found" for a list id that names none, then "Ledger not found".
Status update_customer_default_price_list(const db::Connection& conn, std::string_view company_id,
                                          const std::string& ledger_id,
                                          const std::optional<std::string>& price_list_id);
// The rate the customer's default list gives the item on the date; none when
// the customer has no default list or the list no rate in force.
Result<std::optional<Money>> resolve_customer_item_price(const db::Connection& conn, std::string_view company_id,
                                                         const std::string& customer_ledger_id,
                                                         const std::string& item_id, const std::string& as_of_date);

// ---- commands ----

}  // namespace korva
