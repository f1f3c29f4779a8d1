/*
 * Keeps named price lists, their dated rates and the default list on a customer's ledger, and
 * finds the rate that applies on a day. The operations run on the caller's connection and check
 * their arguments before they write; register_price_list binds them to command names. A price is
 * resolved in two steps: the ledger gives a list id, then that list's rates are narrowed by item
 * and date. SQL compares dates as text, so each date passes require_date before it is stored or
 * searched for.
 */
#include "commands/inventory/price_list.h"
#include "commands/inventory/register.h"

#include "codec/amount_bound.h"
#include "codec/text_bound.h"
#include "core/date.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/closed_sets.h"
#include "db/queries_common.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// The id settles the order of names that differ only in case.
constexpr std::string_view kPriceLists =
    "SELECT id, name, status FROM price_lists WHERE company_id = ?1 ORDER BY name COLLATE NOCASE, id";
// One time is bound for both columns, so a new list starts with equal created and updated times.
// The status is fixed here and must match the one insert_price_list puts in its returned record.
constexpr std::string_view kInsertPriceList =
    "INSERT INTO price_lists (id, company_id, name, status, created_at, updated_at)"
    " VALUES (?1, ?2, ?3, 'ACTIVE', ?4, ?4)";
// The company is part of the condition, so a list of another company changes no row and is
// reported as not found.
constexpr std::string_view kUpdatePriceListStatus =
    "UPDATE price_lists SET status = ?1, updated_at = ?2 WHERE id = ?3 AND company_id = ?4";
// Has no date condition, so ended and future rates are listed too. The order is the one
// kRateOnDate uses to pick a winner.
constexpr std::string_view kPriceListItems =
    "SELECT id, item_id, rate_paise, effective_from, effective_to FROM price_list_items WHERE price_list_id = ?1"
    " ORDER BY effective_from DESC, created_at DESC, id";
constexpr std::string_view kInsertPriceListItem =
    "INSERT INTO price_list_items (id, price_list_id, item_id, rate_paise, effective_from, effective_to, created_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// Sets the end whatever it was before, so closing a rate again replaces its earlier end date.
constexpr std::string_view kClosePriceListItem = "UPDATE price_list_items SET effective_to = ?1 WHERE id = ?2";
// A null ?1 clears the default.
constexpr std::string_view kSetDefaultPriceList =
    "UPDATE ledgers SET default_price_list_id = ?1, updated_at = ?2 WHERE id = ?3 AND company_id = ?4";
constexpr std::string_view kDefaultPriceListId = "SELECT default_price_list_id FROM ledgers WHERE id = ?1";
constexpr std::string_view kPriceListExists = "SELECT 1 FROM price_lists WHERE id = ?1 AND company_id = ?2";
constexpr std::string_view kItemExists = "SELECT 1 FROM items WHERE id = ?1";
// The rate in force on the date (see price_list.h for the tie-break).
constexpr std::string_view kRateOnDate =
    "SELECT rate_paise FROM price_list_items WHERE price_list_id = ?1 AND item_id = ?2"
    " AND effective_from <= ?3 AND (effective_to IS NULL OR effective_to >= ?3)"
    " ORDER BY effective_from DESC, created_at DESC, id LIMIT 1";

// Only tests the text; callers go on using it as given. The second argument opens the message, so
// it should be the name the caller knows the field by.
Status require_date(std::string_view text, std::string_view what) {
  if (!Date::parse(text)) return validation_error(std::string(what) + " must be a valid date (YYYY-MM-DD)");
  return {};
}

// Another company's list gets the same answer as an unknown id.
Status require_price_list(const db::Connection& conn, std::string_view company_id, const std::string& id) {
  if (!TRY(conn.exists(kPriceListExists, {id, company_id}))) return not_found_error("Price list not found");
  return {};
}

}  // namespace

Result<std::vector<PriceList>> query_price_lists(const db::Connection& conn, std::string_view company_id) {
  return conn.query_all<PriceList>(kPriceLists, {company_id});
}

Result<PriceList> insert_price_list(const db::Connection& conn, std::string_view company_id, const std::string& name) {
  // The trimmed name is the one checked, stored and returned: "  Retail " becomes "Retail". Spaces
  // inside the name stay.
  const std::string trimmed(trim_unicode_space(name));
  if (trimmed.empty()) return validation_error("Price list name is required");
  TRY_OK(codec::check_line_argument("name", trimmed));
  // Built before the insert, so the id and name returned are exactly those written.
  PriceList list{new_uuid_v4(), trimmed, "ACTIVE"};
  // No look-up first: the table's unique name rule decides.
  auto inserted = conn.execute(kInsertPriceList, {list.id, company_id, list.name, now_rfc3339()});
  // The error is looked at here instead of passed straight up, because a constraint violation
  // needs a message about the name while other database errors go back unchanged.
  if (!inserted) {
    if (db::is_constraint_violation(inserted.error()))
      return validation_error("A price list named '" + trimmed + "' already exists");
    return std::unexpected(std::move(inserted).error());
  }
  return list;
}

Status update_price_list_status(const db::Connection& conn, std::string_view company_id, const std::string& id,
                                const std::string& status) {
  // The parsed value is only a test; the text itself is stored.
  if (!codec::enum_from_name<MasterStatus>(status))
    return validation_error("Status must be one of: ACTIVE, INACTIVE");
  // The row count doubles as the existence check. SQLite counts a matched row even when its value
  // stays the same, so setting the current status again succeeds.
  const int64_t changed = TRY(conn.execute(kUpdatePriceListStatus, {status, now_rfc3339(), id, company_id}));
  if (changed == 0) return not_found_error("Price list not found");
  return {};
}

// A list id that matches nothing gives no rows, not a refusal.
Result<db::Rows<PriceListItem>> query_price_list_items(const db::Connection& conn, std::string_view,
                                                       const std::string& price_list_id) {
  const db::Value params[] = {price_list_id};
  return conn.query_rows<PriceListItem>(kPriceListItems, params);
}

Result<PriceListItem> insert_price_list_item(const db::Connection& conn, std::string_view company_id,
                                             const std::string& price_list_id, const std::string& item_id,
                                             Money rate_paise, const std::string& effective_from,
                                             const std::optional<std::string>& effective_to) {
  // A rate of zero passes this test.
  if (rate_paise < Money(0)) return validation_error("Rate cannot be negative");
  TRY_OK(codec::check_amount_argument("ratePaise", rate_paise.paise()));
  TRY_OK(require_date(effective_from, "effective_from"));
  // Without an end date a null is stored, and kRateOnDate then treats the rate as in force from
  // its start onwards.
  if (effective_to) {
    TRY_OK(require_date(*effective_to, "effective_to"));
    // Valid dates of one form: text order is day order. A one-day rate
    // (equal dates) is fine.
    if (*effective_to < effective_from) return validation_error("effective_to cannot be before effective_from");
  }
  // The lookups come after the checks that need no database, and before the insert, so a missing
  // list or item gets its own message.
  TRY_OK(require_price_list(conn, company_id, price_list_id));
  if (!TRY(conn.exists(kItemExists, {item_id}))) return not_found_error("Item not found");
  // Existing rates are neither compared nor closed. With an open rate of 100 paise from the 1st
  // and a new one of 90 from the 10th, the 9th still resolves to 100, while on the 10th both are
  // in force and the later start gives 90.
  PriceListItem rate{new_uuid_v4(), item_id, rate_paise, effective_from, effective_to};
  TRY(conn.execute(kInsertPriceListItem,
                   {rate.id, price_list_id, item_id, rate_paise, effective_from, effective_to, now_rfc3339()}));
  return rate;
}

// The end date is not compared with the start: a rate closed before it began
// simply never applies.
Status close_price_list_item_record(const db::Connection& conn, std::string_view, const std::string& id,
                                    const std::string& effective_to) {
  // The day given is the last one on which the rate applies, since kRateOnDate accepts an end
  // equal to the date asked for.
  TRY_OK(require_date(effective_to, "effective_to"));
  const int64_t changed = TRY(conn.execute(kClosePriceListItem, {effective_to, id}));
  if (changed == 0) return not_found_error("Price list item not found");
  return {};
}

Status update_customer_default_price_list(const db::Connection& conn, std::string_view company_id,
                                          const std::string& ledger_id,
                                          const std::optional<std::string>& price_list_id) {
  // Checked before the update, so a wrong list id leaves the ledger's present default in place.
  // When no list is given there is nothing to look up.
  if (price_list_id) TRY_OK(require_price_list(conn, company_id, *price_list_id));
  const int64_t changed =
      TRY(conn.execute(kSetDefaultPriceList, {price_list_id, now_rfc3339(), ledger_id, company_id}));
  if (changed == 0) return not_found_error("Ledger not found");
  return {};
}

Result<std::optional<Money>> resolve_customer_item_price(const db::Connection& conn, std::string_view,
                                                         const std::string& customer_ledger_id,
                                                         const std::string& item_id, const std::string& as_of_date) {
  // Comes first, so a malformed date is refused even for a customer who has no default list.
  TRY_OK(require_date(as_of_date, "As-of date"));
  // An unknown ledger and a ledger without a default list both answer none.
  auto list_id = TRY(db::none_if_no_rows(conn.query_opt_text(kDefaultPriceListId, {customer_ledger_id})));
  // There are two levels of none: the outer for no ledger row, the inner for a null column. Both
  // must be ruled out before the double dereference below.
  if (!list_id || !*list_id) return std::nullopt;
  // Only the default list counts, whatever its status.
  return conn.query_opt(kRateOnDate, {**list_id, item_id, as_of_date},
                        [](const db::Row& r) -> Result<Money> { return Money(TRY(r.i64(0))); });
}

// Commands that change data name a grant and are marked as writing; the reading ones pass empty
// options.
void register_price_list(Registry& registry) {
  constexpr Grant kCreate{Module::Items, Action::Create};
  constexpr Grant kEdit{Module::Items, Action::Edit};
  bind_company_command(registry, "list_price_lists", &query_price_lists, {});
  bind_company_command(registry, "create_price_list", &insert_price_list, {.grant = kCreate, .writes = true});
  bind_company_command(registry, "set_price_list_status", &update_price_list_status, {.grant = kEdit, .writes = true});
  // Bound through bind_company_list because this operation returns db::Rows, unlike
  // list_price_lists, which returns a vector.
  bind_company_list(registry, "list_price_list_items", &query_price_list_items, {});
  bind_company_command(registry, "add_price_list_item", &insert_price_list_item, {.grant = kCreate, .writes = true});
  bind_company_command(registry, "close_price_list_item", &close_price_list_item_record,
                       {.grant = kEdit, .writes = true});
  // A change to the customer's ledger, so it needs the right to edit parties.
  bind_company_command(registry, "set_customer_default_price_list", &update_customer_default_price_list,
                       {.grant = Grant{Module::Parties, Action::Edit}, .writes = true});
  // Finding no rate is a normal answer here, not an error.
  bind_company_command(registry, "resolve_customer_item_price", &resolve_customer_item_price, {});
}

}  // namespace korva
