// Ledger writes: the field checks, creation, update and deletion, and the
// command wrappers with their permission checks.
//
// The order of the checks is part of the contract (the screens show the
// first refusal), so each operation lists its checks top to bottom.
#include "commands/masters/ledger.h"
#include "commands/masters/register.h"

#include "dispatch/command_binding.h"
#include "auth/access.h"
#include "commands/masters/account_group.h"
#include "core/text.h"
#include "core/tax_ids.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/closed_years.h"
#include "db/seeds.h"
#include "engine/billing.h"
#include "auth/audit_log.h"
#include "auth/company_gate.h"

namespace korva {

namespace {

constexpr std::string_view kInsertLedger =
    "INSERT INTO ledgers (id, company_id, name, group_id, party_type, opening_balance_paise, opening_balance_type,"
    " gst_registered, gstin, pan, address, city, state, pincode, shipping_address, phone, email, credit_days,"
    " credit_limit_paise, tds_applicable, tcs_applicable, whatsapp_notifications_enabled,"
    " email_notifications_enabled, payment_reminder_enabled, status, is_system, created_at, updated_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22,"
    " ?23, ?24, 'ACTIVE', 0, ?25, ?25)";

constexpr std::string_view kUpdateLedger =
    "UPDATE ledgers SET name = ?1, group_id = ?2, party_type = ?3, opening_balance_paise = ?4,"
    " opening_balance_type = ?5, gst_registered = ?6, gstin = ?7, pan = ?8, address = ?9, city = ?10, state = ?11,"
    " pincode = ?12, shipping_address = ?13, phone = ?14, email = ?15, credit_days = ?16, credit_limit_paise = ?17,"
    " tds_applicable = ?18, tcs_applicable = ?19, whatsapp_notifications_enabled = ?20,"
    " email_notifications_enabled = ?21, payment_reminder_enabled = ?22, status = ?23, updated_at = ?24"
    " WHERE id = ?25";

std::string ledger_not_found(std::string_view id) { return "Ledger " + std::string(id) + " not found"; }

// The GSTIN is probed only when it holds something besides white space, but
// as sent: spaces kept, so " 27AAA... " and "27AAA..." are different texts.
bool gstin_to_probe(const std::optional<std::string>& gstin) {
  return gstin && !trim_unicode_space(*gstin).empty();
}

// The checks creation and update share after the field checks.
Status check_group_and_uniqueness(const db::Connection& conn, std::string_view company_id, const NewLedgerInput& in,
                                  const std::string& trimmed_name, const std::optional<std::string>& exclude_id) {
  if (!TRY(account_group_exists(conn, in.group_id))) return validation_error("Selected group does not exist");
  if (TRY(ledger_name_conflict(conn, company_id, trimmed_name, exclude_id)))
    return validation_error("A ledger named '" + trimmed_name + "' already exists");
  if (gstin_to_probe(in.gstin) && TRY(ledger_gstin_taken(conn, company_id, *in.gstin, exclude_id)))
    return validation_error("Another party already uses GSTIN '" + *in.gstin + "'");
  return {};
}

// Seeded ledgers are found by name ("Round Off", the GST and TDS ledgers) and
// re-created by name when missing, so their name and group stay as seeded.
// "Opening Stock" also keeps its opening, which is the items' opening stock,
// and stays active, so that the trial balance always carries it.
Status check_system_ledger_kept(const db::Connection& conn, const UpdateLedgerInput& in, const LedgerKinds& kinds,
                                MasterStatus status, const std::string& trimmed_name) {
  struct Stored {
    bool is_system;
    std::string name, group_id;
    Money opening;
    StoredEnum<BalanceSide> opening_type;
  };
  auto stored = TRY(conn.query_opt(
      "SELECT is_system, name, group_id, opening_balance_paise, opening_balance_type FROM ledgers WHERE id = ?1",
      {in.id}, [](const db::Row& r) -> Result<Stored> {
        return Stored{TRY(r.boolean(0)), TRY(r.text(1)), TRY(r.text(2)), Money(TRY(r.i64(3))),
                      StoredEnum<BalanceSide>::read(TRY(r.text(4)))};
      }));
  // An unknown id is reported by the update itself, after every check.
  if (!stored || !stored->is_system) return {};
  if (stored->name != trimmed_name || stored->group_id != in.ledger.group_id)
    return validation_error("System ledgers cannot be renamed or moved to another group");
  if (stored->name == db::kOpeningStockLedger &&
      (stored->opening != in.ledger.opening_balance_paise || stored->opening_type != kinds.opening_balance_type ||
       status != MasterStatus::Active))
    return validation_error("Opening Stock is the items' opening stock: change it on the items");
  return {};
}

constexpr std::string_view kStoredOpening =
    "SELECT opening_balance_paise, opening_balance_type, status FROM ledgers WHERE id = ?1";

// A ledger's part in the opening position, as the trial balance counts it:
// its opening, a debit positive (the side exactly "DEBIT"), while its status
// is exactly "ACTIVE"; nothing otherwise.
int64_t opening_part(int64_t amount, bool debit, bool active) {
  if (!active) return 0;
  return debit ? amount : -amount;
}

// PARTIES CREATE, or the voucher module whose quick-add dialog creates this
// kind of party. The refusal names PARTIES, the module of the masters.
// Runs before the field checks, so an unknown party type simply has no
// voucher module.
Status require_ledger_create(const db::Connection& master, std::string_view company_id, std::string_view party_type) {
  auto parties = require_company_permission(master, company_id, Grant{Module::Parties, Action::Create});
  if (parties || !parties.error().is_permission_denied()) return parties;
  std::optional<Module> module;
  switch (codec::enum_from_name<PartyType>(party_type).value_or(PartyType::None)) {
    case PartyType::Customer:
      module = Module::Sales;
      break;
    case PartyType::Supplier:
      module = Module::Purchase;
      break;
    case PartyType::None:
    case PartyType::Both:
      break;
  }
  if (!module) return parties;
  auto voucher_module = require_company_permission(master, company_id, Grant{*module, Action::Create});
  if (voucher_module || voucher_module.error().kind() == AppErrorKind::Db) return voucher_module;
  return parties;
}

}  // namespace

Result<LedgerKinds> validate_ledger_input(const NewLedgerInput& in) {
  if (trim_unicode_space(in.name).empty()) return validation_error("Ledger name is required");
  const auto party_type = codec::enum_from_name<PartyType>(in.party_type);
  if (!party_type) return validation_error("Invalid party type");
  const auto balance_type = codec::enum_from_name<BalanceSide>(in.opening_balance_type);
  if (!balance_type) return validation_error("Invalid opening balance type");
  if (in.opening_balance_paise < Money(0)) return validation_error("Opening balance cannot be negative");
  if (in.gst_registered && (!in.gstin || !is_valid_gstin(*in.gstin))) return validation_error("Invalid GSTIN format");
  return LedgerKinds{*party_type, *balance_type};
}

Result<bool> ledger_name_conflict(const db::Connection& conn, std::string_view company_id, std::string_view name,
                                  const std::optional<std::string>& exclude_id) {
  if (exclude_id)
    return conn.exists("SELECT 1 FROM ledgers WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE AND id != ?3",
                       {company_id, name, *exclude_id});
  return conn.exists("SELECT 1 FROM ledgers WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE", {company_id, name});
}

Result<bool> ledger_gstin_taken(const db::Connection& conn, std::string_view company_id, std::string_view gstin,
                                const std::optional<std::string>& exclude_id) {
  if (exclude_id)
    return conn.exists(
        "SELECT 1 FROM ledgers WHERE company_id = ?1 AND gstin = ?2 COLLATE NOCASE AND id != ?3 AND status = 'ACTIVE'",
        {company_id, gstin, *exclude_id});
  return conn.exists("SELECT 1 FROM ledgers WHERE company_id = ?1 AND gstin = ?2 COLLATE NOCASE AND status = 'ACTIVE'",
                     {company_id, gstin});
}

Status check_ledger_opening_kept(const db::Connection& conn, std::string_view ledger_id, Money amount,
                                 BalanceSide side, std::optional<MasterStatus> status) {
  struct Stored {
    int64_t amount;
    std::string side, status;
  };
  const auto stored = TRY(conn.query_opt(kStoredOpening, {ledger_id}, [](const db::Row& r) -> Result<Stored> {
    return Stored{TRY(r.i64(0)), TRY(r.text(1)), TRY(r.text(2))};
  }));
  // An unknown id is reported by the update or delete itself.
  if (!stored) return {};
  const bool stored_active = stored->status == codec::enum_name(MasterStatus::Active);
  const bool active = status ? *status == MasterStatus::Active : stored_active;
  if (opening_part(stored->amount, stored->side == codec::enum_name(BalanceSide::Debit), stored_active) ==
      opening_part(amount.paise(), side == BalanceSide::Debit, active))
    return {};
  return db::check_opening_position_open(conn);
}

Result<Ledger> create_ledger_record(const db::Connection& conn, std::string_view company_id,
                                    const NewLedgerInput& in) {
  const LedgerKinds kinds = TRY(validate_ledger_input(in));
  const std::string name(trim_unicode_space(in.name));
  TRY_OK(check_group_and_uniqueness(conn, company_id, in, name, std::nullopt));
  if (in.opening_balance_paise != Money(0)) TRY_OK(db::check_opening_position_open(conn));

  const std::string id = new_uuid_v4();
  const std::string now = now_rfc3339();
  TRY(conn.execute(
      kInsertLedger,
      {id, company_id, name, in.group_id, codec::enum_name(kinds.party_type), in.opening_balance_paise,
       codec::enum_name(kinds.opening_balance_type),
       in.gst_registered, in.gstin, in.pan, in.address, in.city, in.state, in.pincode, in.shipping_address, in.phone,
       in.email, in.credit_days, in.credit_limit_paise, in.tds_applicable, in.tcs_applicable,
       in.whatsapp_notifications_enabled, in.email_notifications_enabled, in.payment_reminder_enabled, now}));
  TRY_OK(write_audit_log(conn, company_id, "LEDGER", id, "CREATED", "Ledger '" + name + "' created"));
  return load_ledger(conn, id);
}

Result<Ledger> update_ledger_record(const db::Connection& conn, std::string_view company_id,
                                    const UpdateLedgerInput& input) {
  const NewLedgerInput& in = input.ledger;
  const LedgerKinds kinds = TRY(validate_ledger_input(in));
  const auto status = codec::enum_from_name<MasterStatus>(input.status);
  if (!status) return validation_error("Invalid status");
  const std::string name(trim_unicode_space(in.name));
  TRY_OK(check_group_and_uniqueness(conn, company_id, in, name, input.id));
  TRY_OK(check_system_ledger_kept(conn, input, kinds, *status, name));
  TRY_OK(check_opening_edit(conn, input.id, kinds.party_type != PartyType::None, in.opening_balance_paise,
                            kinds.opening_balance_type == BalanceSide::Debit));
  TRY_OK(check_ledger_opening_kept(conn, input.id, in.opening_balance_paise, kinds.opening_balance_type, *status));

  const int64_t changed = TRY(conn.execute(
      kUpdateLedger,
      {name, in.group_id, codec::enum_name(kinds.party_type), in.opening_balance_paise,
       codec::enum_name(kinds.opening_balance_type), in.gst_registered, in.gstin, in.pan, in.address, in.city,
       in.state, in.pincode, in.shipping_address, in.phone, in.email, in.credit_days, in.credit_limit_paise,
       in.tds_applicable, in.tcs_applicable, in.whatsapp_notifications_enabled, in.email_notifications_enabled,
       in.payment_reminder_enabled, codec::enum_name(*status), now_rfc3339(), input.id}));
  if (changed == 0) return not_found_error(ledger_not_found(input.id));

  // Every update to INACTIVE is recorded as such, also when it already was.
  const bool inactivated = *status == MasterStatus::Inactive;
  TRY_OK(write_audit_log(conn, company_id, "LEDGER", input.id, inactivated ? "INACTIVATED" : "UPDATED",
                             "Ledger '" + name + "' " + (inactivated ? "inactivated" : "updated")));
  return load_ledger(conn, input.id);
}

// ---- commands ----

// The grant is one of two (PARTIES CREATE, or the voucher module of the
// party type), so the row names none and the operation asks it first.
Result<Ledger> create_ledger(AppState& state, const db::Connection& conn, std::string_view company_id,
                             const NewLedgerInput& input) {
  TRY_OK(with_master(state, [&](const db::Connection& master) {
    return require_ledger_create(master, company_id, input.party_type);
  }));
  return create_ledger_record(conn, company_id, input);
}

// The default-bank check reads the master database between the company's own
// checks.
Status delete_ledger(AppState& state, const db::Connection& conn, std::string_view company_id, const std::string& id) {
  const auto is_system = TRY(conn.query_opt("SELECT is_system FROM ledgers WHERE id = ?1", {id},
                                            [](const db::Row& r) { return r.i64(0); }));
  if (!is_system) return not_found_error(ledger_not_found(id));
  if (*is_system != 0) return validation_error("System ledgers cannot be deleted");
  // Gone, it counts nothing.
  TRY_OK(check_ledger_opening_kept(conn, id, Money(0), BalanceSide::Debit, std::nullopt));
  // Entries of any voucher status count: a draft or cancelled voucher still
  // names the ledger.
  if (TRY(conn.exists("SELECT 1 FROM voucher_entries WHERE ledger_id = ?1 LIMIT 1", {id})))
    return validation_error("This ledger has posted transactions and cannot be deleted. Deactivate it instead.");
  const bool default_bank = TRY(with_master(state, [&](const db::Connection& master) {
    return master.exists("SELECT 1 FROM companies WHERE id = ?1 AND default_bank_ledger_id = ?2", {company_id, id});
  }));
  if (default_bank)
    return validation_error(
        "This ledger is the default bank account for invoices and cannot be deleted. Choose another default bank "
        "first.");
  // Orders, notes, bill allocations, statement lines, deductions and the like
  // keep their ledger through foreign keys: the delete then fails as a Db error.
  TRY(conn.execute("DELETE FROM ledgers WHERE id = ?1", {id}));
  return {};
}

void register_ledger(Registry& registry) {
  bind_company_list(registry, "list_ledgers", &query_ledgers, {});
  bind_company_list(registry, "list_ledgers_by_ids", &query_ledgers_by_ids, {});
  bind_company_command(registry, "create_ledger", &create_ledger, {.writes = true});
  bind_company_command(registry, "update_ledger", &update_ledger_record,
                       {.grant = Grant{Module::Parties, Action::Edit}, .writes = true});
  bind_company_command(registry, "delete_ledger", &delete_ledger, {.grant = Grant{Module::Parties, Action::Cancel}});
}

}  // namespace korva
