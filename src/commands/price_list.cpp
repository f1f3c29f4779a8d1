/*
 * Keeps a company's named price lists, the dated item rates in them and each customer's default
 * list, and finds the rate a customer gets on a given day. A price change is made by adding a rate
 * with its own start date; of a stored rate, the code here changes only the end date. Periods may
 * overlap, and the look-up settles that by taking the latest start among the rates that cover the
 * day. Commands open the company's database before anything else, and those that write also need a
 * permission. Updates learn from the number of changed rows whether their target exists.
 */
#include "commands/price_list.h"

#include "dispatch/command_binding.h"
#include "commands/item.h"
#include "core/date.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "auth/access.h"
#include "auth/company_gate.h"
#include "db/queries_common.h"

namespace korva {

namespace {

// Dates are stored and compared as text, in SQL as well, so one in another form would sort wrongly
// without any error. The second argument opens the message and names the field.
Status require_date(std::string_view text, std::string_view what) {
  if (!Date::parse(text)) return validation_error(std::string(what) + " must be a valid date (YYYY-MM-DD)");
  return {};
}

// Reads by position, so the SELECT in list_price_list_items must keep its columns in this order.
// The end date may be NULL, which means the rate has no end.
Result<PriceListItem> price_list_item_from_row(const db::Row& r) {
  return PriceListItem{TRY(r.text(0)), TRY(r.text(1)), TRY(r.i64(2)), TRY(r.text(3)), TRY(r.opt_text(4))};
}

}  // namespace

// Works on a connection that is already open and checks no permission, so that is left to the
// caller, as add_price_list_item does. Existing rates of the item are not consulted: a new rate
// may overlap an older one.
Result<PriceListItem> insert_price_list_item(const db::Connection& conn, std::string_view price_list_id,
                                             std::string_view item_id, int64_t rate_paise,
                                             std::string_view effective_from,
                                             const std::optional<std::string>& effective_to) {
  // Zero is a valid rate; only amounts below it are refused.
  if (rate_paise < 0) return validation_error("Rate cannot be negative");
  TRY_OK(require_date(effective_from, "effective_from"));
  if (effective_to) {
    TRY_OK(require_date(*effective_to, "effective_to"));
    // Valid dates of one form: text order is day order. A one-day rate
    // (equal dates) is fine.
    if (*effective_to < effective_from) return validation_error("effective_to cannot be before effective_from");
  }
  // The id is made here, so the reply can be returned after the insert without reading the row
  // back.
  PriceListItem rate{new_uuid_v4(), std::string(item_id), rate_paise, std::string(effective_from), effective_to};
  // An unknown list or item breaks a foreign key: the Db error.
  TRY(conn.execute(
      "INSERT INTO price_list_items (id, price_list_id, item_id, rate_paise, effective_from, effective_to, created_at)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      {rate.id, price_list_id, item_id, rate_paise, effective_from, effective_to, now_rfc3339()}));
  return rate;
}

Result<std::vector<PriceList>> list_price_lists(AppState& state, const std::string& company_id) {
  auto conn = TRY(open_company_db(state, company_id));
  // Lists of either status are returned, each with its status. The id settles the order of names
  // that differ only in case.
  return conn.query_all(
      "SELECT id, name, status FROM price_lists WHERE company_id = ?1 ORDER BY name COLLATE NOCASE, id", {company_id},
      [](const db::Row& r) -> Result<PriceList> {
        return PriceList{TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2))};
      });
}

Result<PriceList> create_price_list(AppState& state, const std::string& company_id, const std::string& name) {
  auto conn = TRY(open_company_db_with_permission(state, company_id, Grant{Module::Items, Action::Create}));
  // The trimmed name is what gets stored, so " Retail " and "Retail" count as the same name. A
  // name of spaces alone is refused as missing.
  const std::string trimmed(trim_unicode_space(name));
  if (trimmed.empty()) return validation_error("Price list name is required");
  PriceList list{new_uuid_v4(), trimmed, "ACTIVE"};
  // No look-up first: the table's unique name rule decides.
  auto inserted = conn.execute(
      "INSERT INTO price_lists (id, company_id, name, status, created_at, updated_at)"
      " VALUES (?1, ?2, ?3, 'ACTIVE', ?4, ?4)",
      {list.id, company_id, list.name, now_rfc3339()});
  // A constraint violation is answered as a name already in use, which the user can put right.
  // Other database errors are passed on unchanged.
  if (!inserted) {
    if (db::is_constraint_violation(inserted.error()))
      return validation_error("A price list named '" + trimmed + "' already exists");
    return std::unexpected(std::move(inserted).error());
  }
  return list;
}

Status set_price_list_status(AppState& state, const std::string& company_id, const std::string& id,
                             const std::string& status) {
  auto conn = TRY(open_company_db_with_permission(state, company_id, Grant{Module::Items, Action::Edit}));
  // The texts are compared exactly, so "active" is refused. The permission was checked on opening,
  // so a caller without it gets that error first.
  if (status != "ACTIVE" && status != "INACTIVE") return validation_error("Status must be one of: ACTIVE, INACTIVE");
  const int64_t changed =
      TRY(conn.execute("UPDATE price_lists SET status = ?1, updated_at = ?2 WHERE id = ?3 AND company_id = ?4",
                       {status, now_rfc3339(), id, company_id}));
  // SQLite counts the rows an UPDATE matches even if their values stay the same. Setting the
  // status a list already has therefore succeeds, and zero means that no list of this company has
  // the id.
  if (changed == 0) return not_found_error("Price list not found");
  return {};
}

Result<std::vector<PriceListItem>> list_price_list_items(AppState& state, const std::string& company_id,
                                                         const std::string& price_list_id) {
  auto conn = TRY(open_company_db(state, company_id));
  // The newest start comes first and, for equal starts, the rate added last, which is the order
  // the price look-up prefers. An unknown list gives an empty result, not an error.
  return conn.query_all(
      "SELECT id, item_id, rate_paise, effective_from, effective_to FROM price_list_items WHERE price_list_id = ?1"
      " ORDER BY effective_from DESC, created_at DESC, id",
      {price_list_id}, price_list_item_from_row);
}

Result<PriceListItem> add_price_list_item(AppState& state, const std::string& company_id,
                                          const std::string& price_list_id, const std::string& item_id,
                                          int64_t rate_paise, const std::string& effective_from,
                                          const std::optional<std::string>& effective_to) {
  auto conn = TRY(open_company_db_with_permission(state, company_id, Grant{Module::Items, Action::Create}));
  return insert_price_list_item(conn, price_list_id, item_id, rate_paise, effective_from, effective_to);
}

// The end date is not compared with the start: a rate closed before it began
// simply never applies.
Status close_price_list_item(AppState& state, const std::string& company_id, const std::string& id,
                             const std::string& effective_to) {
  auto conn = TRY(open_company_db_with_permission(state, company_id, Grant{Module::Items, Action::Edit}));
  TRY_OK(require_date(effective_to, "effective_to"));
  // The end date is the last day the rate applies: one closed on 2024-03-31 still counts that day
  // and no longer on 2024-04-01. An earlier end date is overwritten, so a second call can also
  // move the end later.
  const int64_t changed =
      TRY(conn.execute("UPDATE price_list_items SET effective_to = ?1 WHERE id = ?2", {effective_to, id}));
  if (changed == 0) return not_found_error("Price list item not found");
  return {};
}

// A change to the customer's ledger, so it needs the right to edit parties.
Status set_customer_default_price_list(AppState& state, const std::string& company_id, const std::string& ledger_id,
                                       const std::optional<std::string>& price_list_id) {
  auto conn = TRY(open_company_db(state, company_id));
  // Opening the database above asks for no particular right, so this check must stay ahead of the
  // update.
  TRY_OK(require_company_permission(state, company_id, Grant{Module::Parties, Action::Edit}));
  // A list id that names no list breaks the foreign key: the Db error.
  const int64_t changed = TRY(
      conn.execute("UPDATE ledgers SET default_price_list_id = ?1, updated_at = ?2 WHERE id = ?3 AND company_id = ?4",
                   {price_list_id, now_rfc3339(), ledger_id, company_id}));
  // Zero rows also covers a ledger that belongs to another company, because the update matches on
  // both ids.
  if (changed == 0) return not_found_error("Ledger not found");
  return {};
}

// Takes two steps: the customer's default list, then the item's rate in it. Say a rate of 10000
// paise starts on 2024-01-01 without an end, and one of 9000 runs from 2024-03-01 to 2024-03-31.
// On 2024-03-15 both cover the day and the later start wins with 9000; on 2024-04-01 only the
// first still applies and gives 10000. No result means that no rate was found, which differs from
// a rate of 0.
Result<std::optional<int64_t>> resolve_customer_item_price(AppState& state, const std::string& company_id,
                                                           const std::string& customer_ledger_id,
                                                           const std::string& item_id, const std::string& as_of_date) {
  auto conn = TRY(open_company_db(state, company_id));
  TRY_OK(require_date(as_of_date, "As-of date"));
  // An unknown ledger and a ledger without a default list both answer none.
  auto list_id = TRY(db::none_if_no_rows(
      conn.query_opt_text("SELECT default_price_list_id FROM ledgers WHERE id = ?1", {customer_ledger_id})));
  // The outer value is missing when there is no such ledger, the inner one when its column is
  // NULL. Both must be tested before the double dereference below.
  if (!list_id || !*list_id) return std::nullopt;
  // Only the default list counts, whatever its status.
  return conn.query_opt(
      "SELECT rate_paise FROM price_list_items WHERE price_list_id = ?1 AND item_id = ?2"
      " AND effective_from <= ?3 AND (effective_to IS NULL OR effective_to >= ?3)"
      " ORDER BY effective_from DESC, created_at DESC, id LIMIT 1",
      {**list_id, item_id, as_of_date}, [](const db::Row& r) { return r.i64(0); });
}

// These functions take the application state and open the company's database themselves, so no
// grant is given here. A new command must make its own permission check in its body.
void register_price_list(Registry& registry) {
  bind_command(registry, "list_price_lists", &list_price_lists);
  bind_command(registry, "create_price_list", &create_price_list);
  bind_command(registry, "set_price_list_status", &set_price_list_status);
  bind_command(registry, "list_price_list_items", &list_price_list_items);
  bind_command(registry, "add_price_list_item", &add_price_list_item);
  bind_command(registry, "close_price_list_item", &close_price_list_item);
  bind_command(registry, "set_customer_default_price_list", &set_customer_default_price_list);
  bind_command(registry, "resolve_customer_item_price", &resolve_customer_item_price);
}

}  // namespace korva
