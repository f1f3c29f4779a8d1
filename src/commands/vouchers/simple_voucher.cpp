#include "commands/vouchers/simple_voucher.h"
#include "commands/vouchers/register.h"

#include "auth/access.h"
#include "auth/company_gate.h"
#include "commands/notifications/notification_hooks.h"
#include "db/queries_masters.h"
#include "dispatch/command_binding.h"
#include "engine/voucher_change.h"
#include "engine/voucher_header.h"
#include "engine/voucher_hooks.h"
#include "engine/voucher_store.h"
#include "commands/vouchers/voucher_list_sql.h"

namespace korva {

namespace {

constexpr std::string_view kLedgerGroupName =
    "SELECT g.name FROM ledgers l JOIN account_groups g ON g.id = l.group_id WHERE l.id = ?1";

// Every status.
const std::string kVouchersOfType =
    std::string(kVoucherSummariesFrom) + " WHERE v.voucher_type = ?1" + std::string(kVoucherListOrder);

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
  const std::optional<VoucherType> type = codec::enum_from_name<VoucherType>(input.voucher_type);
  Money SimpleEntryInput::*side = nullptr;
  if (type == VoucherType::Receipt) side = &SimpleEntryInput::credit_paise;
  if (type == VoucherType::Payment) side = &SimpleEntryInput::debit_paise;
  if (!side) return std::nullopt;
  for (const auto& e : input.entries)
    if (e.*side > Money(0)) return PartyEntry{e.ledger_id, e.*side};
  return std::nullopt;
}

// The draft of an input whose shape has passed (`type` is its type); its
// status is decoded last, where the engine refused a bad one before.
Result<VoucherDraft> draft_of(const NewSimpleVoucherInput& input, VoucherType type) {
  VoucherDraft d;
  d.financial_year_id = input.financial_year_id;
  d.voucher_type = type;
  d.voucher_date = input.voucher_date;
  d.reference_number = input.reference_number;
  d.reference_date = input.reference_date;
  d.narration = input.narration;
  d.source = VoucherSource::Manual;
  for (const auto& e : input.entries)
    d.entries.push_back({e.ledger_id, e.debit_paise, e.credit_paise, e.description, e.cost_centre_id});
  d.status = TRY(voucher_status_of(input.status));
  return d;
}

PostingScope scope_of(std::string_view company_id, const YearWindow& year) {
  return {std::string(company_id), year.start_date, year.end_date, year.closed, false};
}

// Queues a posted receipt's payment-received messages and cancels the
// reminders of the bills it settles. Its result is ignored: a receipt stands
// whatever happens to its messages.
Status queue_payment_received_notifications(AppState& state, const db::Connection& conn, std::string_view company_id,
                                            std::string_view voucher_id) {
  TRY(enqueue_payment_received_notifications(NotificationActor::command_thread(state), conn, company_id, voucher_id));
  return {};
}

// The year of a posting or edit, read from the master file once the
// binding's gate has let the caller in.
Result<YearWindow> read_year(AppState& state, std::string_view company_id, std::string_view financial_year_id) {
  return with_master(state, [&](const db::Connection& master) -> Result<YearWindow> {
    const db::FyDates year = TRY(db::query_fy_dates(master, financial_year_id, company_id));
    return YearWindow{year.start_date, year.end_date, year.is_closed != 0};
  });
}

// ---- the grants, read from the call ----

Result<std::optional<Grant>> create_grant(const db::Connection&, std::string_view,
                                          const NewSimpleVoucherInput& input) {
  return voucher_type_grant(input.voucher_type, codec::enum_from_name<VoucherStatus>(input.status) == VoucherStatus::Posted ? Action::Post : Action::Create);
}

Result<std::optional<Grant>> update_grant(const db::Connection&, std::string_view, const std::string&,
                                          const NewSimpleVoucherInput& input) {
  return voucher_type_grant(input.voucher_type, Action::Edit);
}

Result<std::optional<Grant>> list_grant(const db::Connection&, std::string_view, const std::string& voucher_type) {
  return voucher_type_grant(voucher_type, Action::View);
}

// The stored voucher's type picks the module; none when the company has no
// such voucher (the operation answers for itself).
Result<std::optional<Grant>> stored_type_grant(const db::Connection& conn, std::string_view company_id,
                                               std::string_view voucher_id, Action action) {
  const auto type = TRY(conn.query_opt(kVoucherType, {voucher_id, company_id}, [](const db::Row& r) { return r.text(0); }));
  if (!type) return std::optional<Grant>();
  return voucher_type_grant(*type, action);
}

Result<std::optional<Grant>> view_grant(const db::Connection& conn, std::string_view company_id,
                                        const std::string& voucher_id) {
  return stored_type_grant(conn, company_id, voucher_id, Action::View);
}

Result<std::optional<Grant>> cancel_grant(const db::Connection& conn, std::string_view company_id,
                                          const std::string& voucher_id) {
  return stored_type_grant(conn, company_id, voucher_id, Action::Cancel);
}

Status require_voucher_exists(const db::Connection& conn, std::string_view company_id, std::string_view voucher_id) {
  if (!TRY(conn.exists(kVoucherType, {voucher_id, company_id}))) return not_found_error("Voucher not found");
  return {};
}

}  // namespace

// ---- shared operations ----

Result<Grant> voucher_type_grant(std::string_view voucher_type, Action action) {
  if (const auto module = voucher_module(voucher_type)) return Grant{*module, action};
  // No role holds a grant on a type outside the voucher modules; the gate
  // has told the session and membership first, as for any other refusal.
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

Result<VoucherType> check_simple_voucher_shape(const db::Connection& conn, const NewSimpleVoucherInput& input) {
  const auto& entries = input.entries;
  const std::optional<VoucherType> type = codec::enum_from_name<VoucherType>(input.voucher_type);
  if (type == VoucherType::Contra) {
    if (entries.size() != 2) return validation_error("Contra must have exactly 2 entries");
    TRY_OK(check_cash_or_bank_ledger(conn, entries[0].ledger_id));
    TRY_OK(check_cash_or_bank_ledger(conn, entries[1].ledger_id));
    return *type;
  }
  if (type == VoucherType::Receipt) {
    if (entries.size() != 2) return validation_error("Receipt must have exactly 2 entries");
    const SimpleEntryInput* account = cash_side(input, &SimpleEntryInput::debit_paise);
    if (!account) return validation_error("Receipt needs a debit (receipt account) entry");
    TRY_OK(check_cash_or_bank_ledger(conn, account->ledger_id));
    return *type;
  }
  if (type == VoucherType::Payment) {
    if (entries.size() != 2) return validation_error("Payment must have exactly 2 entries");
    const SimpleEntryInput* account = cash_side(input, &SimpleEntryInput::credit_paise);
    if (!account) return validation_error("Payment needs a credit (paid-from account) entry");
    TRY_OK(check_cash_or_bank_ledger(conn, account->ledger_id));
    return *type;
  }
  if (type == VoucherType::Journal) {
    if (entries.size() < 2) return validation_error("Journal needs at least 2 entries");
    return *type;
  }
  return validation_error("Invalid voucher type");
}

Result<BulkVoucher> prepare_simple_voucher(const db::Connection& conn, std::string_view company_id,
                                           const NewSimpleVoucherInput& input, std::optional<TeamWriteContext> team) {
  const VoucherType type = TRY(check_simple_voucher_shape(conn, input));
  VoucherDraft draft = TRY(draft_of(input, type));
  draft.team_context = std::move(team);
  PostSaveHook hook = [ctx = SimpleVoucherHookContext{std::string(company_id), party_entry(input), input.allocations}](
                          const db::Connection& c, const Voucher& v) { return simple_voucher_allocation_hook(ctx, c, v); };
  return BulkVoucher{std::move(draft), std::nullopt, std::move(hook)};
}

Result<Voucher> create_simple_voucher_impl(const db::Connection& conn, std::string_view company_id,
                                           const YearWindow& year, const NewSimpleVoucherInput& input,
                                           std::optional<TeamWriteContext> team) {
  const BulkVoucher p = TRY(prepare_simple_voucher(conn, company_id, input, std::move(team)));
  return create_voucher_with_allocations(conn, scope_of(company_id, year), p.draft, p.number, p.hook);
}

Result<Voucher> update_simple_voucher_impl(const db::Connection& conn, std::string_view company_id,
                                           std::string_view voucher_id, const YearWindow& year,
                                           NewSimpleVoucherInput input) {
  // An edit keeps the voucher posted whatever the input says.
  input.status = "POSTED";
  const VoucherType type = TRY(check_simple_voucher_shape(conn, input));
  const SimpleVoucherHookContext ctx{std::string(company_id), party_entry(input), input.allocations};
  return update_posted_voucher(conn, scope_of(company_id, year), voucher_id, TRY(draft_of(input, type)),
                               bind_hook(ctx));
}

Result<std::vector<VoucherSummary>> list_vouchers_of_type(const db::Connection& conn, std::string_view voucher_type) {
  return conn.query_all<VoucherSummary>(kVouchersOfType, {voucher_type});
}

// ---- commands ----

Result<Voucher> create_simple_voucher(AppState& state, const db::Connection& conn, std::string_view company_id,
                                      NewSimpleVoucherInput input) {
  const YearWindow year = TRY(read_year(state, company_id, input.financial_year_id));
  Voucher voucher = TRY(create_simple_voucher_impl(conn, company_id, year, input));
  // In a savepoint of its own, its failure ignored: the receipt stands.
  if (voucher.header.voucher_type == VoucherType::Receipt && voucher.header.status == VoucherStatus::Posted)
    (void)db::in_transaction(conn, [&] { return queue_payment_received_notifications(state, conn, company_id, voucher.header.id); });
  return voucher;
}

Result<Voucher> update_simple_voucher(AppState& state, const db::Connection& conn, std::string_view company_id,
                                      const std::string& id, NewSimpleVoucherInput input) {
  const YearWindow year = TRY(read_year(state, company_id, input.financial_year_id));
  return update_simple_voucher_impl(conn, company_id, id, year, std::move(input));
}

Result<Voucher> get_simple_voucher(const db::Connection& conn, std::string_view company_id, const std::string& id) {
  TRY_OK(require_voucher_exists(conn, company_id, id));
  return load_voucher(conn, id);
}

Result<db::Rows<VoucherSummary>> list_simple_vouchers(const db::Connection& conn, std::string_view,
                                                      const std::string& voucher_type) {
  const db::Value params[] = {voucher_type};
  return conn.query_rows<VoucherSummary>(kVouchersOfType, params);
}

// An unknown voucher has nothing to list and nothing to refuse.
Result<std::vector<BillAllocation>> get_voucher_allocations(const db::Connection& conn, std::string_view,
                                                            const std::string& voucher_id) {
  return query_voucher_allocations(conn, voucher_id);
}

Result<std::optional<VoucherFreightCharge>> get_voucher_freight_charge(const db::Connection& conn, std::string_view,
                                                                       const std::string& voucher_id) {
  return query_voucher_freight_charge(conn, voucher_id);
}

// The grant is the stored type's (read by the binding); then the year and the
// lock date, and the engine's cancel in a savepoint of the binding's
// transaction.
Status cancel_voucher(AppState& state, const db::Connection& conn, std::string_view company_id,
                      const std::string& id) {
  const auto read = TRY(conn.query_opt(kCancelTarget, {id, company_id}, [](const db::Row& r) -> Result<CancelTarget> {
    return CancelTarget{TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2))};
  }));
  if (!read) return not_found_error("Voucher not found");
  const CancelTarget& v = *read;
  TRY_OK(with_master(state, [&](const db::Connection& master) -> Status {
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
  const CompanyCommand post{.writes = true, .refuses_team_client = true};
  bind_company_command(registry, "create_simple_voucher", &create_simple_voucher, post, &create_grant);
  bind_company_command(registry, "update_simple_voucher", &update_simple_voucher, post, &update_grant);
  bind_company_command(registry, "get_simple_voucher", &get_simple_voucher, {}, &view_grant);
  bind_company_list(registry, "list_simple_vouchers", &list_simple_vouchers, {}, &list_grant);
  bind_company_command(registry, "cancel_voucher", &cancel_voucher, post, &cancel_grant);
  bind_company_command(registry, "get_voucher_allocations", &get_voucher_allocations, {}, &view_grant);
  bind_company_command(registry, "get_voucher_freight_charge", &get_voucher_freight_charge, {}, &view_grant);
}

}  // namespace korva
