#include "commands/simple_voucher.h"

#include "auth/access.h"
#include "auth/company_gate.h"
#include "commands/team_config.h"
#include "db/queries_masters.h"
#include "dispatch/command_binding.h"
#include "engine/voucher_change.h"
#include "engine/voucher_hooks.h"
#include "engine/voucher_store.h"

namespace korva {

namespace {

constexpr std::string_view kLedgerGroupName =
    "SELECT g.name FROM ledgers l JOIN account_groups g ON g.id = l.group_id WHERE l.id = ?1";

// Every status; the id only breaks ties the number cannot (one number in two
// years on one date cannot happen, but the order must never depend on it).
constexpr std::string_view kVouchersOfType =
    "SELECT v.id, v.voucher_type, v.voucher_number, v.voucher_date, v.status,"
    " (SELECT COALESCE(SUM(e.debit_paise), 0) FROM voucher_entries e WHERE e.voucher_id = v.id) AS total_paise"
    " FROM vouchers v WHERE v.voucher_type = ?1"
    " ORDER BY v.voucher_date DESC, v.voucher_number DESC, v.id";

constexpr std::string_view kVoucherType = "SELECT voucher_type FROM vouchers WHERE id = ?1 AND company_id = ?2";

struct CancelTarget {
  std::string voucher_type, voucher_date, financial_year_id;
};
constexpr std::string_view kCancelTarget =
    "SELECT voucher_type,voucher_date,financial_year_id FROM vouchers WHERE id=?1 AND company_id=?2";

// The eight types a role can hold grants on.
constexpr Module kVoucherModules[] = {Module::Sales,   Module::Purchase, Module::CreditNote, Module::DebitNote,
                                      Module::Receipt, Module::Payment,  Module::Contra,     Module::Journal};

std::optional<Module> voucher_module(std::string_view voucher_type) {
  const auto module = module_from_name(voucher_type);
  for (Module m : kVoucherModules)
    if (module == m) return m;
  return std::nullopt;
}

// The cash or bank side of a receipt (its debit) or payment (its credit): the
// first entry when that side is above 0 there, else the second.
const SimpleEntryInput* cash_side(const NewSimpleVoucherInput& input, Money SimpleEntryInput::*side) {
  for (const auto& e : input.entries)
    if (e.*side > Money(0)) return &e;
  return nullptr;
}

// The party entry the allocations belong to: a receipt's first credit, a
// payment's first debit; none for the other types.
std::optional<PartyEntry> party_entry(const NewSimpleVoucherInput& input) {
  Money SimpleEntryInput::*side = nullptr;
  if (input.voucher_type == "RECEIPT") side = &SimpleEntryInput::credit_paise;
  if (input.voucher_type == "PAYMENT") side = &SimpleEntryInput::debit_paise;
  if (!side) return std::nullopt;
  for (const auto& e : input.entries)
    if (e.*side > Money(0)) return PartyEntry{e.ledger_id, e.*side};
  return std::nullopt;
}

VoucherDraft draft_of(const NewSimpleVoucherInput& input) {
  VoucherDraft d;
  d.financial_year_id = input.financial_year_id;
  d.voucher_type = input.voucher_type;
  d.voucher_date = input.voucher_date;
  d.reference_number = input.reference_number;
  d.reference_date = input.reference_date;
  d.narration = input.narration;
  d.source = "MANUAL";
  d.status = input.status;
  for (const auto& e : input.entries)
    d.entries.push_back({e.ledger_id, e.debit_paise, e.credit_paise, e.description, e.cost_centre_id});
  return d;
}

PostingScope scope_of(std::string_view company_id, const YearWindow& year) {
  return {std::string(company_id), year.start_date, year.end_date, year.closed, false};
}

// Where a posted receipt's payment-received notifications will be queued.
// The notification outbox has no writer yet, so this queues nothing; its
// result is ignored either way, since a receipt stands whatever happens to
// its messages.
Status queue_payment_received_notifications(const db::Connection&, std::string_view /*company_id*/,
                                            std::string_view /*voucher_id*/) {
  return {};
}

// The master-side checks of a posting or edit, under one hold of the mutex:
// the company, the permission, then the year.
Result<YearWindow> posting_gate(AppState& state, std::string_view company_id, std::string_view voucher_type,
                                Action action, std::string_view financial_year_id) {
  return with_master(state, [&](const db::Connection& master) -> Result<YearWindow> {
    TRY_OK(ensure_company_active(master, company_id));
    TRY_OK(require_voucher_permission(master, company_id, voucher_type, action));
    const db::FyDates year = TRY(db::query_fy_dates(master, financial_year_id, company_id));
    return YearWindow{year.start_date, year.end_date, year.is_closed != 0};
  });
}

Status require_view(AppState& state, std::string_view company_id, std::string_view voucher_type) {
  return with_master(state, [&](const db::Connection& master) {
    return require_voucher_permission(master, company_id, voucher_type, Action::View);
  });
}

// The company connection for reading one voucher, once the user holds VIEW
// of the voucher's stored type; none when the company has no such voucher.
Result<std::optional<db::Connection>> open_for_voucher_view(AppState& state, std::string_view company_id,
                                                            std::string_view voucher_id) {
  db::Connection conn = TRY(open_company_db(state, company_id));
  const auto type = TRY(conn.query_opt(kVoucherType, {voucher_id, company_id}, [](const db::Row& r) { return r.text(0); }));
  if (!type) return std::optional<db::Connection>();
  TRY_OK(require_view(state, company_id, *type));
  return std::optional<db::Connection>(std::move(conn));
}

}  // namespace

// ---- shared operations ----

Status require_voucher_permission(const db::Connection& master, std::string_view company_id,
                                  std::string_view voucher_type, Action action) {
  if (const auto module = voucher_module(voucher_type))
    return require_company_permission(master, company_id, Grant{*module, action});
  // No role holds a grant on a type outside the voucher modules; the session
  // and membership are still told first, as for any other refusal.
  TRY_OK(require_company_access(master, company_id));
  return std::unexpected(AppError::permission_denied("You do not have permission to " +
                                                     std::string(action_name(action)) + " " +
                                                     std::string(voucher_type) + "."));
}

Status check_cash_or_bank_ledger(const db::Connection& conn, std::string_view ledger_id) {
  const auto group = TRY(conn.query_opt(kLedgerGroupName, {ledger_id}, [](const db::Row& r) { return r.text(0); }));
  if (!group) return not_found_error("Ledger " + std::string(ledger_id) + " not found");
  // The ledger's own group only: a sub-group of "Bank Accounts" is not a bank.
  if (*group == "Cash-in-Hand" || *group == "Bank Accounts") return {};
  return validation_error("Ledger must belong to Cash-in-Hand or Bank Accounts");
}

Status check_simple_voucher_shape(const db::Connection& conn, const NewSimpleVoucherInput& input) {
  const auto& entries = input.entries;
  const std::string& type = input.voucher_type;
  if (type == "CONTRA") {
    if (entries.size() != 2) return validation_error("Contra must have exactly 2 entries");
    TRY_OK(check_cash_or_bank_ledger(conn, entries[0].ledger_id));
    return check_cash_or_bank_ledger(conn, entries[1].ledger_id);
  }
  if (type == "RECEIPT") {
    if (entries.size() != 2) return validation_error("Receipt must have exactly 2 entries");
    const SimpleEntryInput* account = cash_side(input, &SimpleEntryInput::debit_paise);
    if (!account) return validation_error("Receipt needs a debit (receipt account) entry");
    return check_cash_or_bank_ledger(conn, account->ledger_id);
  }
  if (type == "PAYMENT") {
    if (entries.size() != 2) return validation_error("Payment must have exactly 2 entries");
    const SimpleEntryInput* account = cash_side(input, &SimpleEntryInput::credit_paise);
    if (!account) return validation_error("Payment needs a credit (paid-from account) entry");
    return check_cash_or_bank_ledger(conn, account->ledger_id);
  }
  if (type == "JOURNAL") {
    if (entries.size() < 2) return validation_error("Journal needs at least 2 entries");
    return {};
  }
  return validation_error("Invalid voucher type");
}

Result<Voucher> create_simple_voucher_impl(const db::Connection& conn, std::string_view company_id,
                                           const YearWindow& year, const NewSimpleVoucherInput& input,
                                           std::optional<TeamWriteContext> team) {
  TRY_OK(check_simple_voucher_shape(conn, input));
  const SimpleVoucherHookContext ctx{std::string(company_id), party_entry(input), input.allocations};
  VoucherDraft draft = draft_of(input);
  draft.team_context = std::move(team);
  return create_voucher_with_allocations(conn, scope_of(company_id, year), draft, std::nullopt, bind_hook(ctx));
}

Result<Voucher> update_simple_voucher_impl(const db::Connection& conn, std::string_view company_id,
                                           std::string_view voucher_id, const YearWindow& year,
                                           NewSimpleVoucherInput input) {
  // An edit keeps the voucher posted whatever the input says.
  input.status = "POSTED";
  TRY_OK(check_simple_voucher_shape(conn, input));
  const SimpleVoucherHookContext ctx{std::string(company_id), party_entry(input), input.allocations};
  return update_posted_voucher(conn, scope_of(company_id, year), voucher_id, draft_of(input), bind_hook(ctx));
}

Result<std::vector<VoucherSummary>> list_vouchers_of_type(const db::Connection& conn, std::string_view voucher_type) {
  return conn.query_all<VoucherSummary>(kVouchersOfType, {voucher_type});
}

// ---- commands ----

Result<Voucher> create_simple_voucher(AppState& state, const std::string& company_id, NewSimpleVoucherInput input) {
  TRY_OK(ensure_not_team_client(state));
  const Action action = input.status == "POSTED" ? Action::Post : Action::Create;
  const YearWindow year = TRY(posting_gate(state, company_id, input.voucher_type, action, input.financial_year_id));
  const db::Connection conn = TRY(open_company_db(state, company_id));
  Voucher voucher = TRY(create_simple_voucher_impl(conn, company_id, year, input));
  if (voucher.header.voucher_type == "RECEIPT" && voucher.header.status == "POSTED")
    (void)queue_payment_received_notifications(conn, company_id, voucher.header.id);
  return voucher;
}

Result<Voucher> update_simple_voucher(AppState& state, const std::string& company_id, const std::string& id,
                                      NewSimpleVoucherInput input) {
  TRY_OK(ensure_not_team_client(state));
  const YearWindow year =
      TRY(posting_gate(state, company_id, input.voucher_type, Action::Edit, input.financial_year_id));
  const db::Connection conn = TRY(open_company_db(state, company_id));
  return update_simple_voucher_impl(conn, company_id, id, year, std::move(input));
}

Result<Voucher> get_simple_voucher(AppState& state, const std::string& company_id, const std::string& id) {
  const auto conn = TRY(open_for_voucher_view(state, company_id, id));
  if (!conn) return not_found_error("Voucher not found");
  return load_voucher(*conn, id);
}

Result<std::vector<VoucherSummary>> list_simple_vouchers(AppState& state, const std::string& company_id,
                                                         const std::string& voucher_type) {
  const db::Connection conn = TRY(open_company_db(state, company_id));
  TRY_OK(require_view(state, company_id, voucher_type));
  return list_vouchers_of_type(conn, voucher_type);
}

// An unknown voucher has nothing to list and nothing to refuse.
Result<std::vector<BillAllocation>> get_voucher_allocations(AppState& state, const std::string& company_id,
                                                            const std::string& voucher_id) {
  const auto conn = TRY(open_for_voucher_view(state, company_id, voucher_id));
  if (!conn) return std::vector<BillAllocation>();
  return query_voucher_allocations(*conn, voucher_id);
}

Result<std::optional<VoucherFreightCharge>> get_voucher_freight_charge(AppState& state, const std::string& company_id,
                                                                       const std::string& voucher_id) {
  const auto conn = TRY(open_for_voucher_view(state, company_id, voucher_id));
  if (!conn) return std::optional<VoucherFreightCharge>();
  return query_voucher_freight_charge(*conn, voucher_id);
}

// The voucher is read before the master checks, because the permission
// needed is its stored type's; the mutex is released before the company
// file is read again.
Status cancel_voucher(AppState& state, const std::string& company_id, const std::string& id) {
  TRY_OK(ensure_not_team_client(state));
  const db::Connection conn = TRY(open_company_db(state, company_id));
  const auto read = TRY(conn.query_opt(kCancelTarget, {id, company_id}, [](const db::Row& r) -> Result<CancelTarget> {
    return CancelTarget{TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2))};
  }));
  if (!read) return not_found_error("Voucher not found");
  const CancelTarget& v = *read;
  TRY_OK(with_master(state, [&](const db::Connection& master) -> Status {
    TRY_OK(ensure_company_active(master, company_id));
    TRY_OK(require_voucher_permission(master, company_id, v.voucher_type, Action::Cancel));
    if (TRY(db::query_fy_is_closed(master, v.financial_year_id, company_id)) != 0)
      return validation_error("This voucher cannot be deleted because the financial year is closed.");
    return {};
  }));
  // A lock date that cannot be read refuses: it is no proof the period is open.
  const auto lock_date = TRY(db::query_accounting_lock_date(conn));
  if (lock_date && v.voucher_date <= *lock_date)
    return validation_error("This voucher cannot be deleted because the accounting period is locked.");
  return cancel_voucher_tx(conn, company_id, id);
}

void register_simple_voucher(Registry& registry) {
  bind_command(registry, "create_simple_voucher", &create_simple_voucher);
  bind_command(registry, "update_simple_voucher", &update_simple_voucher);
  bind_command(registry, "get_simple_voucher", &get_simple_voucher);
  bind_command(registry, "list_simple_vouchers", &list_simple_vouchers);
  bind_command(registry, "cancel_voucher", &cancel_voucher);
  bind_command(registry, "get_voucher_allocations", &get_voucher_allocations);
  bind_command(registry, "get_voucher_freight_charge", &get_voucher_freight_charge);
}

}  // namespace korva
