// Receipts, payments, contras and journals (the simple vouchers: ledger
// entries only), and the cancelling of any voucher.
//
// The commands check who may do what in which year, apply each type's entry
// rules, build a VoucherDraft and hand it to the engine, which numbers,
// checks, writes and audits it in one transaction; the allocation hook
// records a receipt's or payment's bill-wise rows inside it. The commands
// write no audit row of their own.
//
// Permissions: the voucher's type is the module ("RECEIPT", "PAYMENT", ...;
// a type outside the eight voucher modules is refused for every role). Create
// needs POST for a voucher saved as exactly "POSTED", else CREATE; update
// needs EDIT; cancel needs CANCEL on the stored type; the reads need VIEW (of
// the stored type for one voucher, of the requested type for a list).
//
// create_simple_voucher, update_simple_voucher, in order (the binding's gate,
// then the command's own):
//   "Server connection is required to post this voucher." (Team Mode client)
//   "Company <id> not found", "Authentication required.", "You do not have access to this company.",
//   "You do not have permission to <ACTION> <TYPE>.", "Financial year not found";
//   the shape rules:
//     "Invalid voucher type",
//     "Contra must have exactly 2 entries", "Receipt must have exactly 2 entries",
//     "Receipt needs a debit (receipt account) entry", "Payment must have exactly 2 entries",
//     "Payment needs a credit (paid-from account) entry", "Journal needs at least 2 entries",
//     NotFound "Ledger <id> not found", "Ledger must belong to Cash-in-Hand or Bank Accounts";
//   then the engine's and the allocation hook's own refusals.
// cancel_voucher, in order:
//   the Team Mode refusal, the company gate, NotFound "Voucher not found",
//   "You do not have permission to CANCEL <TYPE>.", "Financial year not found",
//   "This voucher cannot be deleted because the financial year is closed.",
//   "This voucher cannot be deleted because the accounting period is locked.",
//   then the engine's ("Posted voucher <id> not found", the change guards).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "db/app_state.h"
#include "db/permission_catalogue.h"
#include "engine/billing.h"
#include "engine/voucher_engine.h"
#include "engine/voucher_freight.h"

namespace korva {

// ---- records ----

// One ledger line as sent. Both amounts are required; the unused side is 0.
struct SimpleEntryInput {
  std::string ledger_id;
  Money debit_paise;
  Money credit_paise;
  std::optional<std::string> description;
  std::optional<std::string> cost_centre_id;
};
KORVA_RECORD(SimpleEntryInput, FIELD(ledger_id), FIELD(debit_paise), FIELD(credit_paise),
             FIELD_DEFAULT_NONE(description), FIELD_DEFAULT_NONE(cost_centre_id))

// A receipt, payment, contra or journal as sent. Decoding checks shape only.
// In the array form only the first three fields and `entries` must stand, so
// a short array fails at position 7.
struct NewSimpleVoucherInput {
  std::string voucher_type;
  std::string financial_year_id;
  std::string voucher_date;
  std::optional<std::string> reference_number;
  std::optional<std::string> reference_date;
  std::optional<std::string> narration;
  std::string status = "POSTED";
  std::vector<SimpleEntryInput> entries;
  std::vector<AllocationInput> allocations;
};
KORVA_RECORD(NewSimpleVoucherInput, FIELD(voucher_type), FIELD(financial_year_id), FIELD(voucher_date),
             FIELD_DEFAULT_NONE(reference_number, ONE_LINE), FIELD_DEFAULT_NONE(reference_date, ONE_LINE),
             FIELD_DEFAULT_NONE(narration), FIELD_DEFAULT(status), FIELD(entries), FIELD_DEFAULT(allocations))

// One line of a voucher list; the total is the sum of its debits. The two
// ends are the ledgers of its first credit and first debit: where the money
// came from and where it went.
struct VoucherSummary {
  std::string id;
  std::string voucher_type;
  std::string voucher_number;
  std::string voucher_date;
  std::string status;
  std::optional<std::string> from_ledger_name;
  std::optional<std::string> to_ledger_name;
  Money total_paise;
};
KORVA_RECORD(VoucherSummary, FIELD(id), FIELD(voucher_type), FIELD(voucher_number), FIELD(voucher_date),
             FIELD(status), FIELD_OPTIONAL(from_ledger_name), FIELD_OPTIONAL(to_ledger_name), FIELD(total_paise))

// ---- shared operations (the Team Mode server and the imports call these) ----

// The year's dates and closed flag, read by the caller under the master lock.
struct YearWindow {
  std::string start_date, end_date;
  bool closed = false;
};

// The entry rules of the type, first broken rule first; the input's type as
// the draft holds it.
Result<VoucherType> check_simple_voucher_shape(const db::Connection& conn, const NewSimpleVoucherInput& input);
// The ledger's own group is "Cash-in-Hand" or "Bank Accounts".
Status check_cash_or_bank_ledger(const db::Connection& conn, std::string_view ledger_id);

// The shape rules and the draft with its allocation hook (bound to a context
// of its own), numbered from the sequence: everything of
// create_simple_voucher_impl before the engine, for an import that posts many
// through the engine's batch (create_vouchers).
Result<BulkVoucher> prepare_simple_voucher(const db::Connection& conn, std::string_view company_id,
                                           const NewSimpleVoucherInput& input,
                                           std::optional<TeamWriteContext> team = std::nullopt);
Result<Voucher> create_simple_voucher_impl(const db::Connection& conn, std::string_view company_id,
                                           const YearWindow& year, const NewSimpleVoucherInput& input,
                                           std::optional<TeamWriteContext> team = std::nullopt);
Result<Voucher> update_simple_voucher_impl(const db::Connection& conn, std::string_view company_id,
                                           std::string_view voucher_id, const YearWindow& year,
                                           NewSimpleVoucherInput input);

// Every voucher of the type, any status: newest date first, then the higher
// number.
Result<std::vector<VoucherSummary>> list_vouchers_of_type(const db::Connection& conn, std::string_view voucher_type);

// The grant of the voucher commands: the type text names the module, and a
// text that is not one of the eight voucher modules is refused for every
// role with the same text.
Result<Grant> voucher_type_grant(std::string_view voucher_type, Action action);

// ---- commands (bound with the type's grant read from the call) ----

Result<Voucher> create_simple_voucher(AppState& state, const db::Connection& conn, std::string_view company_id,
                                      NewSimpleVoucherInput input);
Result<Voucher> update_simple_voucher(AppState& state, const db::Connection& conn, std::string_view company_id,
                                      const std::string& id, NewSimpleVoucherInput input);
Result<Voucher> get_simple_voucher(const db::Connection& conn, std::string_view company_id, const std::string& id);
// Written to the reply as its rows are read.
Result<db::Rows<VoucherSummary>> list_simple_vouchers(const db::Connection& conn, std::string_view company_id,
                                                      const std::string& voucher_type);
Status cancel_voucher(AppState& state, const db::Connection& conn, std::string_view company_id,
                      const std::string& id);
Result<std::vector<BillAllocation>> get_voucher_allocations(const db::Connection& conn, std::string_view company_id,
                                                            const std::string& voucher_id);
Result<std::optional<VoucherFreightCharge>> get_voucher_freight_charge(const db::Connection& conn,
                                                                       std::string_view company_id,
                                                                       const std::string& voucher_id);

}  // namespace korva
