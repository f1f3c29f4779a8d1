/*
 * Imports masters and opening figures from CSV text, and posts voucher inputs that were already
 * built from an imported file. A master run splits the text, maps cells to fields and hands each
 * row to RowWork in its own savepoint; a row's refusal is collected and the loop goes on, so one
 * run reports the first error of each bad row. finish_import_run holds the transaction around the
 * rows and keeps them only when a batch entry was given and no row failed, which lets validation
 * and commit share one writing path. The posting half creates prepared vouchers in batches and
 * falls back to single creates, so that a refusal carries the index of its input.
 */
#include "commands/imports/data_import.h"
#include "commands/imports/register.h"

#include <algorithm>
#include <array>
#include <expected>
#include <variant>

#include "auth/audit_log.h"
#include "auth/company_gate.h"
#include "auth/session.h"
#include "codec/text_bound.h"
#include "commands/masters/account_group.h"
#include "commands/imports/import_road.h"
#include "commands/inventory/item.h"
#include "commands/masters/ledger.h"
#include "commands/inventory/price_list.h"
#include "core/decimal.h"
#include "core/money.h"
#include "core/tax_ids.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/after_commit.h"
#include "db/company_connections.h"
#include "db/queries_compliance.h"
#include "db/search_index_hold.h"
#include "db/seeds.h"
#include "dispatch/command_binding.h"
#include "exchange/csv_text.h"

namespace korva {
namespace {

// The six types of the master import (their columns: exchange/csv_import_fields.h).
enum class ImportType { Items, Ledgers, AccountGroups, OpeningStock, OpeningBalances, PriceListItems };
// The import type arrives as text and is turned into the enum by these names. The history row
// stores the text as received, not the enum.
KORVA_ENUM_NAMES(ImportType, {ImportType::Items, "ITEMS"}, {ImportType::Ledgers, "LEDGERS"},
                 {ImportType::AccountGroups, "ACCOUNT_GROUPS"}, {ImportType::OpeningStock, "OPENING_STOCK"},
                 {ImportType::OpeningBalances, "OPENING_BALANCES"}, {ImportType::PriceListItems, "PRICE_LIST_ITEMS"})

// What a row naming an existing master does.
enum class DuplicatePolicy { SkipExisting, UpdateAllowedFields, CreateOnly };
// Only item and ledger rows consult the policy, and only once the name is found. The other four
// types ignore it: an ACCOUNT_GROUPS row under UPDATE_ALLOWED_FIELDS still goes to the create. The
// run needs a valid policy name all the same, whatever its type.
KORVA_ENUM_NAMES(DuplicatePolicy, {DuplicatePolicy::SkipExisting, "SKIP_EXISTING"},
                 {DuplicatePolicy::UpdateAllowedFields, "UPDATE_ALLOWED_FIELDS"},
                 {DuplicatePolicy::CreateOnly, "CREATE_ONLY"})
// A kept run at least this long refreshes the planner's statistics.
constexpr size_t kManyRows = 1000;

// Created and Updated both count as a success in the run's result; Skipped has its own count.
enum class Outcome { Created, Updated, Skipped };
using RowResult = std::expected<Outcome, ImportRowError>;

// The engine's own text of a failed look-up or statement.
std::string db_text(const AppError& e) { return e.source().empty() ? e.message() : e.source(); }

// One row's reading and writing, with the row's number for its error.
class RowWork {
 public:
  // Keeps references to the connection and the row and a view of the company id, so these must
  // outlive the object. The run makes one per row and drops it in the same statement; what run()
  // returns owns its strings.
  RowWork(const db::Connection& conn, std::string_view company_id, const ImportRow& row, DuplicatePolicy policy)
      : conn_(conn), company_id_(company_id), row_(row), policy_(policy) {}

  // The switch has no default, so a compiler that checks enum switches can point out a new member
  // without a case. The last member breaks out to the final return, which gives the function a
  // value on any path.
  RowResult run(ImportType import_type) {
    switch (import_type) {
      case ImportType::Items:
        return item();
      case ImportType::Ledgers:
        return ledger();
      case ImportType::AccountGroups:
        return account_group();
      case ImportType::OpeningStock:
        return opening_stock();
      case ImportType::OpeningBalances:
        return opening_balance();
      case ImportType::PriceListItems:
        break;
    }
    return price_list_item();
  }

 private:
  // An empty field name marks an error of the whole row rather than of one cell, as write_failed
  // and the failed look-ups for an existing master use it.
  std::unexpected<ImportRowError> fail(std::string field, std::string value, std::string reason) const {
    return std::unexpected(ImportRowError{row_.row, std::move(field), std::move(value), std::move(reason)});
  }
  // The cell of a field; none when absent or empty.
  std::optional<std::string> given(std::string_view key) const {
    // An empty cell reads the same as a missing column. An update therefore cannot clear a stored
    // value: a blank phone cell leaves the stored phone as it is.
    const auto found = row_.values.find(std::string(key));
    if (found == row_.values.end() || found->second.empty()) return std::nullopt;
    return found->second;
  }
  std::expected<std::string, ImportRowError> required(std::string_view key) const {
    if (auto text = given(key)) return *text;
    return fail(std::string(key), "", "Required");
  }
  // Three results: no value for a missing or empty cell, the parsed number, or the row's error in
  // the parser's words. Callers must keep the first apart from zero, because an update treats no
  // value as "keep what is stored" and zero as a new value.
  std::expected<std::optional<int64_t>, ImportRowError> amount(std::string_view key) const {
    const auto text = given(key);
    if (!text) return std::nullopt;
    auto parsed = parse_grouped_amount_paise(*text);
    if (!parsed) return fail(std::string(key), *text, parsed.error());
    return *parsed;
  }
  // Works as amount() does, but in thousandths: a cell of 2.5 becomes 2500.
  std::expected<std::optional<int64_t>, ImportRowError> quantity(std::string_view key) const {
    const auto text = given(key);
    if (!text) return std::nullopt;
    auto parsed = parse_grouped_quantity_milli(*text);
    if (!parsed) return fail(std::string(key), *text, parsed.error());
    return *parsed;
  }
  // An id found by name ignoring ASCII case, `missing` as the reason when
  // there is none.
  std::expected<std::string, ImportRowError> id_by_name(std::string_view sql, std::string_view key,
                                                        const std::string& text, std::string_view missing) const {
    // The answer has two layers: the outer one fails when the statement itself fails, the inner
    // one is empty when no row matches. Each statement passed in must take the company as ?1 and
    // the name as ?2, and give the id as its first column.
    auto id = conn_.query_opt(sql, {company_id_, text}, [](const db::Row& r) { return r.text(0); });
    if (!id) return fail(std::string(key), text, db_text(id.error()));
    if (!*id) return fail(std::string(key), text, std::string(missing));
    return **id;
  }
  // Uses the same look-up as item() does for an existing item, so a name leads to the same id in
  // an item row, an opening stock row and a price row.
  std::expected<std::string, ImportRowError> item_id(std::string_view key, const std::string& text) const {
    auto id = db::query_item_id_by_name(conn_, company_id_, text);
    if (!id) return fail(std::string(key), text, db_text(id.error()));
    if (!*id) return fail(std::string(key), text, "Item not found");
    return **id;
  }
  // The cell upper-cased; DEBIT when absent or empty. Dr and Cr, as Indian
  // ledgers write the side, are DEBIT and CREDIT.
  std::expected<BalanceSide, ImportRowError> balance_type(std::string_view key) const {
    const auto text = given(key);
    if (!text) return BalanceSide::Debit;
    // Upper-casing comes first, so "Cr", "cr" and "CR" all end as CREDIT. An unknown side is
    // reported in its upper-cased form, not as typed.
    std::string upper = to_unicode_upper(*text);
    if (upper == "DR") return BalanceSide::Debit;
    if (upper == "CR") return BalanceSide::Credit;
    const auto side = codec::enum_from_name<BalanceSide>(upper);
    if (!side) return fail(std::string(key), upper, "Must be DEBIT or CREDIT");
    return *side;
  }
  // A masters service's refusal, or an own statement's failure, as the
  // reason of the whole row.
  std::unexpected<ImportRowError> write_failed(const std::string& value, const AppError& e, bool own) const {
    return fail("", value, own ? db_text(e) : e.message());
  }
  // A record built here meets the one-line bound its decoding would hold it
  // to; the row names the field and shows the start of the text.
  template <class R>
  std::expected<void, ImportRowError> within_line_bound(const R& record) const {
    if (const auto long_line = codec::field_beyond_line_bound(codec::record_desc<R>(), &record)) {
      const std::string field(long_line->field);
      return fail(field, codec::abbreviated(*long_line->text), codec::line_too_long_text("`" + field + "`"));
    }
    return {};
  }
  // An opening row's own UPDATE and its audit row; `value` names the row.
  RowResult write_opening(std::string_view sql, db::Params params, const std::string& value,
                          std::string_view entity, const std::string& id, std::string_view action,
                          const std::string& summary) const {
    // The audit row is written in the same row savepoint as the UPDATE. If the audit fails, the
    // row returns an error, its savepoint is dropped and the UPDATE goes with it.
    if (auto written = conn_.execute(sql, params); !written) return write_failed(value, written.error(), true);
    if (auto audited = write_audit_log(conn_, company_id_, entity, id, action, summary); !audited)
      return write_failed(value, audited.error(), false);
    return Outcome::Updated;
  }

  // The cells are read and the unit is resolved before the name is looked up. A row with an
  // unknown unit or an unreadable amount is therefore an error even when SKIP_EXISTING would have
  // skipped it.
  RowResult item() {
    const std::string name = TRY(required("name"));
    const auto type_text = given("type");
    // The GOODS default is meant for a new item. type_text is kept beside it so that an update can
    // tell a missing cell from a given one and leave the stored type alone.
    const std::string type = type_text ? to_unicode_upper(*type_text) : "GOODS";
    // The text goes on as it is, for the item's own check to refuse.
    const bool goods = codec::enum_from_name<ItemType>(type) == ItemType::Goods;
    const std::string unit = TRY(required("unit"));
    const std::string unit_id = TRY(id_by_name(
        "SELECT id FROM units_of_measure WHERE company_id = ?1 AND code = ?2 COLLATE NOCASE", "unit", unit,
        "Unknown unit"));
    const auto hsn_sac = given("hsn_sac");
    // A percentage with two decimals in basis points scales as rupees do in paise, so the amount
    // reader serves for both: 18 is read as 1800, which is 18% in basis points.
    const auto gst_rate = TRY(amount("gst_rate"));
    const auto opening_qty = TRY(quantity("opening_qty"));
    const auto opening_rate = TRY(amount("opening_rate"));

    // The look-up also sees items that earlier rows of this run wrote. Of two rows with the same
    // new name, the first creates the item and the second meets it as existing: skipped, applied
    // as an update, or refused under CREATE_ONLY.
    auto existing = db::query_item_id_by_name(conn_, company_id_, name);
    if (!existing) return fail("", name, db_text(existing.error()));
    if (!*existing) {
      NewItemInput input;
      input.name = name;
      input.item_type = type;
      input.hsn_sac = hsn_sac;
      input.gst_rate_basis_points = Rate(gst_rate.value_or(0));
      input.unit_id = unit_id;
      // Tracking follows the type: goods start tracked, and any other type text starts untracked.
      input.track_inventory = goods;
      input.opening_qty_milli = Quantity(opening_qty.value_or(0));
      input.opening_rate_paise = Money(opening_rate.value_or(0));
      TRY_OK(within_line_bound(input));
      if (auto created = insert_item(conn_, company_id_, std::move(input)); !created)
        return write_failed(name, created.error(), false);
      return Outcome::Created;
    }
    if (policy_ == DuplicatePolicy::CreateOnly) return fail("name", name, "Already exists");
    if (policy_ == DuplicatePolicy::SkipExisting) return Outcome::Skipped;

    // An update starts from the stored item and takes only what the row
    // carries, so its code, barcode, category and the rest survive.
    auto stored = load_item(conn_, **existing);
    if (!stored) return write_failed(name, stored.error(), false);
    UpdateItemInput update;
    update.id = stored->id;
    NewItemInput& in = update.item;
    in.name = name;
    in.item_type = type_text ? type : stored->item_type;
    in.item_code = stored->item_code;
    in.barcode = stored->barcode;
    in.hsn_sac = hsn_sac ? hsn_sac : stored->hsn_sac;
    in.gst_rate_type = stored->gst_rate_type;
    // The test is for a given cell, not for a non-zero value: a rate of 0 replaces the stored one,
    // while a missing cell keeps it, including a stored rate that is itself none. The opening
    // quantity and rate below follow the same rule.
    in.gst_rate_basis_points = gst_rate ? std::optional(Rate(*gst_rate)) : stored->gst_rate_basis_points;
    // The unit is a required column, so an update always takes it from the row and never from the
    // stored item.
    in.unit_id = unit_id;
    in.category = stored->category;
    in.brand = stored->brand;
    in.description = stored->description;
    // A given type also resets tracking: a row that says GOODS turns it on even where the stored
    // item had it off. Without a type cell the stored setting stays.
    in.track_inventory = type_text ? goods : stored->track_inventory;
    in.opening_qty_milli = opening_qty ? Quantity(*opening_qty) : stored->opening_qty_milli;
    in.opening_rate_paise = opening_rate ? Money(*opening_rate) : stored->opening_rate_paise;
    in.batch_tracking = stored->batch_tracking;
    in.expiry_tracking = stored->expiry_tracking;
    in.reorder_level_milli = stored->reorder_level_milli;
    in.minimum_stock_milli = stored->minimum_stock_milli;
    in.maximum_stock_milli = stored->maximum_stock_milli;
    TRY_OK(within_line_bound(update));
    if (auto updated = update_item_record(conn_, company_id_, std::move(update)); !updated)
      return write_failed(name, updated.error(), false);
    return Outcome::Updated;
  }

  RowResult ledger() {
    const std::string name = TRY(required("name"));
    const std::string group = TRY(required("group"));
    const std::string group_id = TRY(id_by_name(
        "SELECT id FROM account_groups WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE", "group", group,
        "Unknown group"));
    const auto opening = TRY(amount("opening_balance"));
    // Kept to tell a missing side from a given one, because balance_type answers DEBIT for both a
    // missing cell and a real DEBIT. The update below needs the difference.
    const auto dr_cr_text = given("dr_cr");
    const std::string dr_cr(codec::enum_name(TRY(balance_type("dr_cr"))));
    std::optional<std::string> gstin = given("gstin");
    if (gstin) {
      // Upper-cased before the format check, so a GSTIN typed in lower case is judged, and later
      // stored, in upper case.
      gstin = to_unicode_upper(*gstin);
      if (!is_valid_gstin(*gstin)) return fail("gstin", *gstin, "Invalid GSTIN format");
    }
    std::optional<std::string> pan = given("pan");
    if (pan) pan = to_unicode_upper(*pan);
    const auto address = given("address"), state = given("state"), phone = given("phone"), email = given("email");

    auto existing = db::query_ledger_system_flag_by_name(conn_, company_id_, name);
    if (!existing) return fail("", name, db_text(existing.error()));
    if (!*existing) {
      NewLedgerInput input;
      input.name = name;
      input.group_id = group_id;
      // A party under Sundry Debtors or Creditors is a customer or supplier,
      // so it can be invoiced as soon as it is imported.
      input.party_type = party_type_for_group(conn_, group_id);
      input.opening_balance_paise = Money(opening.value_or(0));
      input.opening_balance_type = dr_cr;
      // Registration is derived from the GSTIN: a new ledger with one is registered, a new ledger
      // without one is not.
      input.gst_registered = gstin.has_value();
      input.gstin = gstin;
      input.pan = pan;
      input.address = address;
      input.state = state;
      input.phone = phone;
      input.email = email;
      TRY_OK(within_line_bound(input));
      if (auto created = create_ledger_record(conn_, company_id_, input); !created)
        return write_failed(name, created.error(), false);
      return Outcome::Created;
    }
    // This test stands before the policy tests, so a row naming a system ledger is an error even
    // under SKIP_EXISTING. In a commit that one row keeps the whole file from being stored.
    if ((*existing)->is_system) return fail("name", name, "System ledger cannot be modified by import");
    if (policy_ == DuplicatePolicy::CreateOnly) return fail("name", name, "Already exists");
    if (policy_ == DuplicatePolicy::SkipExisting) return Outcome::Skipped;

    // An update keeps the party type, credit terms, city and every other
    // value the file does not carry: a customer stays a customer, and a
    // ledger of no party type takes its group's.
    auto stored = load_ledger(conn_, (*existing)->id);
    if (!stored) return write_failed(name, stored.error(), false);
    UpdateLedgerInput update;
    update.id = stored->id;
    NewLedgerInput& in = update.ledger;
    in.name = name;
    // The group is a required column, so an update moves the ledger to the row's group whenever it
    // differs from the stored one.
    in.group_id = group_id;
    in.party_type = codec::enum_from_name<PartyType>(stored->party_type) == PartyType::None
                        ? party_type_for_group(conn_, group_id)
                        : stored->party_type;
    in.opening_balance_paise = opening ? Money(*opening) : stored->opening_balance_paise;
    // Amount and side are taken separately. With 500.00 CREDIT stored, a row giving 700 and no
    // side ends as 70000 paise CREDIT; the same row for a new ledger would end as DEBIT.
    in.opening_balance_type = dr_cr_text ? dr_cr : stored->opening_balance_type;
    // A GSTIN in the row turns registration on. A row without one keeps the stored flag, so an
    // import never turns it off.
    in.gst_registered = gstin ? true : stored->gst_registered;
    in.gstin = gstin ? gstin : stored->gstin;
    in.pan = pan ? pan : stored->pan;
    in.address = address ? address : stored->address;
    in.city = stored->city;
    in.state = state ? state : stored->state;
    in.pincode = stored->pincode;
    in.shipping_address = stored->shipping_address;
    in.phone = phone ? phone : stored->phone;
    in.email = email ? email : stored->email;
    in.credit_days = stored->credit_days;
    in.credit_limit_paise = stored->credit_limit_paise;
    in.tds_applicable = stored->tds_applicable;
    in.tcs_applicable = stored->tcs_applicable;
    in.whatsapp_notifications_enabled = stored->whatsapp_notifications_enabled;
    in.email_notifications_enabled = stored->email_notifications_enabled;
    in.payment_reminder_enabled = stored->payment_reminder_enabled;
    TRY_OK(within_line_bound(update));
    if (auto updated = update_ledger_record(conn_, company_id_, update); !updated)
      return write_failed(name, updated.error(), false);
    return Outcome::Updated;
  }

  // A parent is looked up among the groups stored so far, including those made by earlier rows. A
  // parent that is itself new must stand above its children in the file, or the child fails with
  // "Unknown parent group". No look-up for an existing group of the same name is made here; the
  // name goes straight to the create.
  RowResult account_group() {
    const std::string name = TRY(required("name"));
    // A missing nature goes on as an empty text instead of failing here, which leaves the decision
    // to the create, where the parent is known too.
    const std::string nature = given("nature").value_or("");
    std::optional<std::string> parent_id;
    if (const auto parent = given("parent"))
      parent_id = TRY(id_by_name("SELECT id FROM account_groups WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE",
                                 "parent", *parent, "Unknown parent group"));
    if (auto created = create_account_group_record(conn_, company_id_, name, nature, parent_id); !created)
      return write_failed(name, created.error(), false);
    return Outcome::Created;
  }

  RowResult opening_stock() {
    const std::string item = TRY(required("item"));
    // The text is not needed, only the refusal: quantity() gives no value for an empty cell, and
    // the next line dereferences its result without a test. opening_balance() and
    // price_list_item() guard their amounts in the same way.
    TRY(required("opening_qty"));
    const Quantity qty(*TRY(quantity("opening_qty")));
    const Money rate(TRY(amount("opening_rate")).value_or(0));
    const std::string id = TRY(item_id("item", item));
    // The item services' own rounding: half a paisa away from zero, so a
    // negative opening (stored as given) is the mirror of its positive.
    auto value = line_value(qty, rate, "Opening value is too large");
    // For example, 1.5 units at 3.33 are 1500 thousandths times 333 paise, that is 499.5 paise,
    // kept as 500; minus 1.5 units give -500. The refusal here covers a value that does not fit.
    if (!value) return write_failed(item, value.error(), false);
    // This row writes the item with its own UPDATE instead of the item update service, so the
    // check is called here, with the same three figures the UPDATE then stores.
    if (auto kept = check_item_opening_kept(conn_, id, qty, rate, *value); !kept)
      return write_failed(item, kept.error(), false);
    return write_opening(
        "UPDATE items SET opening_qty_milli = ?1, opening_rate_paise = ?2, opening_value_paise = ?3, updated_at = ?4 "
        "WHERE id = ?5",
        {qty, rate, *value, now_rfc3339(), id}, item, "ITEM", id, "OPENING_STOCK_IMPORTED",
        "Opening stock imported for '" + item + "'");
  }

  RowResult opening_balance() {
    const std::string ledger = TRY(required("ledger"));
    TRY(required("opening_balance"));
    const Money amount_paise(*TRY(amount("opening_balance")));
    // The side is written together with the amount, so a missing dr_cr cell sets DEBIT here even
    // where CREDIT was stored. A LEDGERS row in an update run keeps the stored side instead.
    const BalanceSide dr_cr = TRY(balance_type("dr_cr"));
    auto found = db::query_ledger_system_flag_by_name(conn_, company_id_, ledger);
    if (!found) return fail("ledger", ledger, db_text(found.error()));
    if (!*found) return fail("ledger", ledger, "Ledger not found");
    // The look-up also tells whether the ledger is a system one, but this method does not ask:
    // unlike in ledger(), that flag alone is no reason to refuse. The Opening Stock ledger is
    // singled out next.
    const std::string id = (*found)->id;
    // The items' triggers alone write the system ledger's opening.
    auto items_stock = db::is_opening_stock_ledger(conn_, id);
    if (!items_stock) return fail("ledger", ledger, db_text(items_stock.error()));
    if (*items_stock)
      return fail("ledger", ledger, "Opening Stock is the items' opening stock: import it as the items' OPENING_STOCK");
    if (auto kept = check_ledger_opening_kept(conn_, id, amount_paise, dr_cr, std::nullopt); !kept)
      return write_failed(ledger, kept.error(), false);
    return write_opening(
        "UPDATE ledgers SET opening_balance_paise = ?1, opening_balance_type = ?2, updated_at = ?3 WHERE id = ?4",
        {amount_paise, codec::enum_name(dr_cr), now_rfc3339(), id}, ledger, "LEDGER", id, "OPENING_BALANCE_IMPORTED",
        "Opening balance imported for '" + ledger + "'");
  }

  // Both the list and the item must exist already; neither is created from a price row. No earlier
  // price is looked up here, so whether the new one is accepted is for insert_price_list_item to
  // say.
  RowResult price_list_item() {
    const std::string list = TRY(required("price_list"));
    const std::string item = TRY(required("item"));
    TRY(required("rate"));
    const Money rate(*TRY(amount("rate")));
    const std::string effective_from = TRY(required("effective_from"));
    const std::string list_id = TRY(id_by_name(
        "SELECT id FROM price_lists WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE", "price_list", list,
        "Price list not found"));
    const std::string id = TRY(item_id("item", item));
    // The service refuses a text that is not a date, as every stored date is.
    if (auto added = insert_price_list_item(conn_, company_id_, list_id, id, rate, effective_from, std::nullopt);
        !added)
      return write_failed(item, added.error(), false);
    return Outcome::Created;
  }

  const db::Connection& conn_;
  std::string_view company_id_;
  const ImportRow& row_;
  DuplicatePolicy policy_;
};

// The grants a commit of this type needs; an update run also needs EDIT.
// The type was checked before the gate; a type of no member would ask what a
// price list's rows ask.
std::vector<Grant> import_grants(std::string_view type, std::string_view policy) {
  // A policy text of no member counts as no update here and asks for no EDIT. Such a run writes
  // nothing, because commit_data_import_rows refuses the text before it opens a transaction.
  const bool updates = codec::enum_from_name<DuplicatePolicy>(policy) == DuplicatePolicy::UpdateAllowedFields;
  switch (codec::enum_from_name<ImportType>(type).value_or(ImportType::PriceListItems)) {
    case ImportType::Ledgers:
      if (updates) return {{Module::Parties, Action::Create}, {Module::Parties, Action::Edit}};
      return {{Module::Parties, Action::Create}};
    case ImportType::AccountGroups:
      // Group rows only create, so an update policy adds no EDIT.
      return {{Module::Parties, Action::Create}};
    case ImportType::OpeningBalances:
      // An opening balance changes a ledger that already exists, so this type asks for EDIT and
      // not for CREATE whatever the policy. Opening stock does the same with items.
      return {{Module::Parties, Action::Edit}};
    case ImportType::Items:
      if (updates) return {{Module::Items, Action::Create}, {Module::Items, Action::Edit}};
      return {{Module::Items, Action::Create}};
    case ImportType::OpeningStock:
      return {{Module::Items, Action::Edit}};
    case ImportType::PriceListItems:
      break;
  }
  return {{Module::Items, Action::Create}};
}

// The type of a commit: refused in the columns' table's own words when it is
// none of the six.
Result<ImportType> import_type_of(std::string_view text) {
  // Called for its refusal alone; the table it returns is dropped. The last line answers for a
  // name that the table knows and the enum does not.
  TRY(import_alias_table(text));
  if (const auto type = codec::enum_from_name<ImportType>(text)) return *type;
  return validation_error("Unknown import type '" + std::string(text) + "'");
}

// The import type and the CSV text are checked before the company gate, so a
// bad file reports itself whoever asks.
Status check_import_file(const std::string& import_type, const std::string& csv_content) {
  TRY(import_alias_table(import_type));
  const CsvTable table = TRY(split_csv_text(csv_content));
  // A text with a header alone is refused here. The check hands on no table, so run_data_import
  // splits the same text again.
  if (table.rows.empty()) return validation_error("No data rows found");
  return {};
}

// A commit's grants follow the import type and the policy.
Result<std::vector<Grant>> data_import_grants(const db::Connection&, std::string_view, const std::string& import_type,
                                         const std::string&, const ColumnMapping&, const std::string& duplicate_policy,
                                         const std::optional<std::string>&) {
  // The parameters mirror those of commit_data_import, in the same order, though just the type and
  // the policy are read.
  return import_grants(import_type, duplicate_policy);
}

Result<DataImportResult> run_data_import(const db::Connection& conn, std::string_view company_id,
                                         const std::string& import_type, const std::string& csv_content,
                                         const ColumnMapping& mapping, const std::string& duplicate_policy,
                                         bool validate_only, const std::optional<std::string>& file_name) {
  const CsvTable table = TRY(split_csv_text(csv_content));
  const std::vector<ImportRow> rows = import_row_records(table, mapping);
  std::optional<ImportBatchEntry> batch;
  // The batch entry is what makes the run a commit. Without it finish_import_run undoes the rows
  // and writes no history. The row count takes in bad and skipped rows too.
  if (!validate_only) batch = ImportBatchEntry{import_type, file_name, static_cast<int64_t>(rows.size())};
  return commit_data_import_rows(conn, company_id, import_type, rows, duplicate_policy, batch);
}

}  // namespace

// The status comes from the failed count alone: a run whose rows were all skipped is still
// COMPLETED. For a run of 10 rows with 2 bad ones, the master import stores row_count 10, failed
// 2, success 0 and FAILED.
Status insert_import_batch(const db::Connection& conn, std::string_view company_id, const ImportBatchEntry& batch,
                           const DataImportResult& result) {
  TRY(conn.execute(
          "INSERT INTO import_batches (id, company_id, import_type, file_name, performed_by, row_count, "
          "success_count, failed_count, skipped_count, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
          "?9, ?10, ?11)",
          {new_uuid_v4(), company_id, batch.import_type, batch.file_name, current_username(), batch.row_count,
           result.success_count, result.failed_count, result.skipped_count,
           std::string(result.failed_count == 0 ? "COMPLETED" : "FAILED"), now_rfc3339()}));
  return {};
}

// Runs `write` inside a transaction and decides whether its rows stay. Three endings: a batch
// without failed rows is kept with its history row; a batch with failed rows is undone and leaves
// the history row alone; no batch is undone and leaves nothing. In each of them the caller gets
// the counts and row errors.
Result<DataImportResult> finish_import_run(const db::Connection& conn, std::string_view company_id,
                                           const std::optional<ImportBatchEntry>& batch, bool refresh_statistics,
                                           const std::function<Result<DataImportResult>()>& write) {
  // Declared outside the block because the result has to survive the undoing of the rows it
  // describes.
  DataImportResult result;
  {
    db::Transaction run = TRY(db::Transaction::begin(conn));
    const bool indexes_held = TRY(db::hold_search_indexes(conn));
    // An error from `write` itself, as opposed to row errors inside its result, leaves here at
    // once: the transaction is undone and no history row is written.
    result = TRY(write());
    if (batch && result.failed_count == 0) {
      TRY_OK(insert_import_batch(conn, company_id, *batch, result));
      // Filled before the commit, so the index entries are kept or undone together with the rows
      // they describe.
      if (indexes_held) TRY_OK(db::fill_held_search_indexes(conn));
      TRY_OK(run.commit());
      // This transaction may be nested in the caller's, so the refresh is queued for after the
      // commit rather than run here. The callback holds the connection by reference, which must
      // still exist when it runs.
      if (refresh_statistics) db::after_commit(conn, [&conn] { db::refresh_planner_statistics(conn); });
      return result;
    }
  }  // undone
  // Placed after the block on purpose: written inside it, the record of the failed run would be
  // undone together with the rows.
  if (batch) TRY_OK(insert_import_batch(conn, company_id, *batch, result));
  return result;
}

Result<DataImportResult> commit_data_import_rows(const db::Connection& conn, std::string_view company_id,
                                                 std::string_view import_type, const std::vector<ImportRow>& rows,
                                                 std::string_view duplicate_policy,
                                                 const std::optional<ImportBatchEntry>& batch) {
  // The policy is checked before the transaction opens, so a wrong name is an error of the whole
  // call and leaves no history row.
  const auto policy = codec::enum_from_name<DuplicatePolicy>(duplicate_policy);
  if (!policy)
    return validation_error("Duplicate policy must be one of: SKIP_EXISTING, UPDATE_ALLOWED_FIELDS, CREATE_ONLY");
  return finish_import_run(conn, company_id, batch, rows.size() >= kManyRows, [&]() -> Result<DataImportResult> {
    ImportType type = ImportType::Items;
    // The type is judged only when there are rows. With none, the result is all zeros and, given a
    // batch, a COMPLETED history row is written whatever the type text says. The commands' own
    // argument check turns away an empty file before this.
    if (!rows.empty()) type = TRY(import_type_of(import_type));
    DataImportResult result;
    // Rows run in the order given on one connection, so each sees what the earlier good rows
    // wrote. It also means that one bad row can cause further errors below it, when later rows
    // name the master it failed to create.
    for (const ImportRow& row : rows) {
      // Refused before a savepoint is opened, since nothing is read from its fields. The first
      // cell stands in the error so that the user can find the row.
      if (row.overflow) {
        result.errors.push_back({row.row, "", row.first_cell, std::string(kRowWiderThanHeader)});
        continue;
      }
      // Each row in a savepoint: a row that fails halfway leaves nothing behind.
      db::Transaction savepoint = TRY(db::Transaction::begin(conn));
      const RowResult outcome = RowWork(conn, company_id, row, *policy).run(type);
      // Leaving the loop body without a commit undoes this row's savepoint. The loop goes on only
      // to collect the remaining errors: finish_import_run will undo the good rows as well.
      if (!outcome) {
        result.errors.push_back(outcome.error());
        continue;
      }
      TRY_OK(savepoint.commit());
      if (*outcome == Outcome::Skipped)
        ++result.skipped_count;
      else
        ++result.success_count;
    }
    result.failed_count = static_cast<int64_t>(result.errors.size());
    // One failure means that no row is kept, so the other counts must not claim any. With 7 rows
    // written, 1 skipped and 2 failed, the result says 0, 0 and 2. A validation without failures
    // keeps its counts, which then tell what a commit would do.
    if (result.failed_count > 0) {
      result.success_count = 0;
      result.skipped_count = 0;
    }
    return result;
  });
}

Result<std::string> get_import_template(const std::string& import_type) {
  return import_template_text(*TRY(import_alias_table(import_type)));
}

Result<DataImportPreview> preview_data_import(const std::string&, const std::string& import_type,
                                              const std::string& csv_content) {
  const ImportTypeColumns* columns = TRY(import_alias_table(import_type));
  CsvTable table = TRY(split_csv_text(csv_content));
  DataImportPreview preview;
  // Needs the header still in place, so it runs before the header is moved into the preview at the
  // end.
  preview.suggested_mapping = suggest_import_mapping(*columns, table.header);
  preview.row_count = static_cast<int64_t>(table.rows.size());
  // At most five rows: a file of 3 gives 3, one of 5000 gives 5, and a header alone gives an empty
  // sample and a count of 0 instead of an error.
  const size_t samples = std::min<size_t>(table.rows.size(), 5);
  preview.sample_rows.assign(std::make_move_iterator(table.rows.begin()),
                             std::make_move_iterator(table.rows.begin() + static_cast<ptrdiff_t>(samples)));
  preview.headers = std::move(table.header);
  return preview;
}

// A validation really writes the rows and then undoes them, so the services' refusals, the
// database's constraints and clashes between two rows of the file show up just as in a commit.
Result<DataImportResult> validate_data_import(const db::Connection& conn, std::string_view company_id,
                                              const std::string& import_type, const std::string& csv_content,
                                              const ColumnMapping& mapping, const std::string& duplicate_policy) {
  return run_data_import(conn, company_id, import_type, csv_content, mapping, duplicate_policy, true, std::nullopt);
}

Result<DataImportResult> commit_data_import(const db::Connection& conn, std::string_view company_id,
                                            const std::string& import_type, const std::string& csv_content,
                                            const ColumnMapping& mapping, const std::string& duplicate_policy,
                                            const std::optional<std::string>& file_name) {
  return run_data_import(conn, company_id, import_type, csv_content, mapping, duplicate_policy, false, file_name);
}

Result<db::Rows<ImportBatch>> query_import_history(const db::Connection& conn, std::string_view company_id) {
  // Two runs can carry the same created_at; the rowid then puts the later insert first.
  const std::array<db::Value, 1> params{db::Value(company_id)};
  return conn.query_rows<ImportBatch>(
      "SELECT id, import_type, file_name, performed_by, row_count, success_count, failed_count, skipped_count, "
      "status, created_at FROM import_batches WHERE company_id = ?1 ORDER BY created_at DESC, rowid DESC",
      params);
}

void register_data_import(Registry& registry) {
  // These two work from the text alone and take no connection, so they need no company to be open.
  bind_stateless_command(registry, "get_import_template", &get_import_template);
  bind_stateless_command(registry, "preview_data_import", &preview_data_import);
  // A run is one savepoint of the binding's transaction, a savepoint per
  // row inside it: a validation undoes it, a failed commit undoes it and
  // keeps only the history row.
  bind_company_command(registry, "validate_data_import", &validate_data_import,
                       {.writes = true, .check_args = &check_import_file});
  bind_company_command(registry, "commit_data_import", &commit_data_import,
                       {.writes = true, .check_args = &check_import_file}, &data_import_grants);
  bind_company_list(registry, "list_import_history", &query_import_history, {});
}

// ---- the import road's posting (import_road.h) ----

namespace {

// The one-line texts a voucher prints, held to the bound as its command's
// decoding holds them: an imported file builds the input without decoding.
Status check_printed_texts(const ImportInput& input) {
  return std::visit([](const auto& in) { return codec::check_line_fields(in); }, input);
}

}  // namespace

Result<std::string> post_import_input(const db::Connection& conn, const DocumentScope& scope,
                                      const ImportInput& input) {
  // Checked before the create is called, so a text that is too long is refused with nothing
  // written.
  TRY_OK(check_printed_texts(input));
  return std::visit(
      [&](const auto& in) -> Result<std::string> {
        using In = std::decay_t<decltype(in)>;
        // Four types are named and the rest fall to the simple voucher. A type added to
        // ImportInput lands in that last branch unless it gets its own, both here and in
        // prepare_import_input: the two must send a type to matching services, because a refused
        // batch is repeated through this function.
        if constexpr (std::is_same_v<In, NewSalesInvoiceInput>) {
          return TRY(create_sales_invoice_impl(conn, scope, in, std::nullopt)).voucher.header.id;
        } else if constexpr (std::is_same_v<In, NewPurchaseInvoiceInput>) {
          return TRY(create_purchase_invoice_impl(conn, scope, in, std::nullopt)).voucher.header.id;
        } else if constexpr (std::is_same_v<In, NewCreditNoteInput>) {
          return TRY(create_credit_note_impl(conn, scope, in)).voucher.header.id;
        } else if constexpr (std::is_same_v<In, NewDebitNoteInput>) {
          return TRY(create_debit_note_impl(conn, scope, in)).voucher.header.id;
        } else {
          // The simple voucher's create takes the company and the year apart instead of the whole
          // scope.
          const YearWindow year{scope.year_start, scope.year_end, scope.year_closed};
          return TRY(create_simple_voucher_impl(conn, scope.company_id, year, in)).header.id;
        }
      },
      input);
}

// Makes the voucher ready without creating it; create_vouchers then writes a whole batch of them.
Result<BulkVoucher> prepare_import_input(const db::Connection& conn, const DocumentScope& scope,
                                         const ImportInput& input) {
  TRY_OK(check_printed_texts(input));
  return std::visit(
      [&](const auto& in) -> Result<BulkVoucher> {
        using In = std::decay_t<decltype(in)>;
        if constexpr (std::is_same_v<In, NewSalesInvoiceInput>) {
          return std::move(TRY(prepare_sales_invoice(conn, scope, in, std::nullopt)).voucher);
        } else if constexpr (std::is_same_v<In, NewPurchaseInvoiceInput>) {
          return std::move(TRY(prepare_purchase_invoice(conn, scope, in, std::nullopt)).voucher);
        } else if constexpr (std::is_same_v<In, NewCreditNoteInput>) {
          return prepare_credit_note(conn, scope, in);
        } else if constexpr (std::is_same_v<In, NewDebitNoteInput>) {
          return prepare_debit_note(conn, scope, in);
        } else {
          return prepare_simple_voucher(conn, scope.company_id, in);
        }
      },
      input);
}

// Vouchers of a batch are made ready before any of them is stored, so a look-up in the database
// cannot see a repeated supplier invoice in the same batch. This remembers supplier, year and
// trimmed number: "INV-7" and " INV-7 " of one supplier and year clash, and the second gets false.
// That is no refusal; it just starts the next batch, by which time the first is stored.
bool ImportBatchConflicts::admit(const ImportInput& input) {
  const auto* purchase = std::get_if<NewPurchaseInvoiceInput>(&input);
  if (!purchase) return true;
  // A blank number is refused by the purchase's own checks, batch or not.
  const std::string_view number = trim_unicode_space(purchase->supplier_invoice_number);
  if (number.empty()) return true;
  return purchases_.emplace(purchase->supplier_ledger_id, purchase->financial_year_id, std::string(number)).second;
}

void ImportBatchConflicts::clear() { purchases_.clear(); }

// Gives nothing when all inputs are posted, else the first refusal with its index in `inputs`. It
// opens no transaction and takes back none of the vouchers posted before the refused one, so a
// caller that wants all or nothing must hold a transaction around the call.
std::optional<ImportRefusal> post_import_inputs(const db::Connection& conn, const DocumentScope& scope,
                                                std::span<const ImportInput> inputs) {
  const PostingScope posting = document_posting_scope(scope);
  // Each through its single create, which gives the refusal as it is known.
  const auto one_at_a_time = [&](size_t from, size_t to) -> std::optional<ImportRefusal> {
    for (size_t i = from; i < to; ++i)
      if (auto posted = post_import_input(conn, scope, inputs[i]); !posted)
        return ImportRefusal{i, std::move(posted).error()};
    return std::nullopt;
  };
  ImportBatchConflicts conflicts;
  std::vector<BulkVoucher> batch;
  batch.reserve(std::min(inputs.size(), kImportBatchSize));
  // Each pass handles the inputs from `next` up to `end`. Say input 3 cannot be made ready: 0 to 2
  // are created as a batch, 3 goes through its single create, and the next pass starts at 4. If 3
  // merely repeats an invoice of the batch, the next pass starts at 3.
  for (size_t next = 0; next < inputs.size();) {
    // Without this the repeated invoice that ended the last batch would be turned down again as
    // the first of the new one, and the loop would never move on.
    conflicts.clear();
    batch.clear();
    size_t end = next;
    // Set when the input at `end` could not be made ready: its own create,
    // after the batch before it, tells why.
    bool unready = false;
    // The bounds test must stay first, as it guards inputs[end]. When the loop stops, for whatever
    // reason, `end` is the first input not in the batch, so the batch is exactly the range from
    // `next` to `end`.
    for (; end < inputs.size() && batch.size() < kImportBatchSize && conflicts.admit(inputs[end]); ++end) {
      auto ready = prepare_import_input(conn, scope, inputs[end]);
      if (!ready) {
        unready = true;
        break;
      }
      batch.push_back(std::move(*ready));
    }
    // The engine's refusal names the batch's voucher in its own words; the
    // batch, rolled back whole, goes again one at a time for the import's.
    if (!batch.empty() && !create_vouchers(conn, posting, batch))
      if (auto refused = one_at_a_time(next, end)) return refused;
    // The batch before it is stored by now, so this input may pass where its preparation failed,
    // for instance if it depends on one of those vouchers. It then counts as posted and the loop
    // steps past it.
    if (unready) {
      if (auto refused = one_at_a_time(end, end + 1)) return refused;
      ++end;
    }
    next = end;
  }
  return std::nullopt;
}

}  // namespace korva
