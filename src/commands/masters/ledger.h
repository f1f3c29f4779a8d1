// Ledgers and parties: reading, listing, creating, changing and deleting.
//
// Invariants kept here:
// - a ledger name is unique in the company whatever its status, ignoring
//   ASCII case (the probe, backed by the table's UNIQUE rule);
// - a GSTIN is used by at most one ACTIVE ledger (the probe alone: no
//   constraint), compared as sent, untrimmed, ignoring ASCII case;
// - a system ledger keeps its name and group (other features look it up by
//   name, and the seeds re-create a missing one by name) and is never deleted;
// - the company's default invoice bank ledger is not deleted while it is the
//   default (the setting lives in the master database, out of reach of the
//   company file's foreign keys);
// - once the opening position is final (a year closed, or the lock date on
//   or after the books' first day: db/closed_years.h), every ledger's part in
//   it stays: no new ledger with an opening, no change of an opening's amount
//   or side, and no deactivation, reactivation or deletion of a ledger that
//   has one (the trial balance counts only active ledgers).
//
// The shared operations run on the caller's connection and begin no
// transaction: the importers call them inside their own. The commands wrap
// each write and its audit row in one transaction.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/app_state.h"
#include "codec/record.h"
#include "core/money.h"
#include "db/closed_sets.h"
#include "db/sqlite.h"

namespace korva {

// The closed sets of a ledger's texts (PartyType, BalanceSide) are in
// db/closed_sets.h. The records keep the texts as they travel; the checks
// parse them once into the enums and decide on them.

// The records of ledgers and parties: the ledger as every command returns it,
// the list filter, and the two input records of creation and update.
//
// Input records only decode: texts are kept exactly as sent (no trimming, an
// empty string stays empty) and integers may be negative. Every content rule
// belongs to the operations below. A default applies only when a key is
// absent; null on a defaulted field is a type error.

// One ledger with its group's name; every optional member is written as null
// when empty. The bank columns are not part of it (see bank_details.h).
struct Ledger {
  std::string id;
  std::string company_id;
  std::string name;
  std::string group_id;
  std::string group_name;
  std::string party_type;
  Money opening_balance_paise;
  std::string opening_balance_type;
  bool gst_registered = false;
  std::optional<std::string> gstin;
  std::optional<std::string> pan;
  std::optional<std::string> address;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> pincode;
  std::optional<std::string> shipping_address;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<int64_t> credit_days;
  std::optional<Money> credit_limit_paise;
  bool tds_applicable = false;
  bool tcs_applicable = false;
  std::string status;
  bool is_system = false;
  std::optional<std::string> default_price_list_id;
  bool whatsapp_notifications_enabled = true;
  bool email_notifications_enabled = true;
  bool payment_reminder_enabled = true;
  std::string created_at;
  std::string updated_at;
};
KORVA_RECORD(Ledger, FIELD(id), FIELD(company_id), FIELD(name), FIELD(group_id), FIELD(group_name),
             FIELD(party_type), FIELD(opening_balance_paise), FIELD(opening_balance_type), FIELD(gst_registered),
             FIELD_OPTIONAL(gstin), FIELD_OPTIONAL(pan), FIELD_OPTIONAL(address), FIELD_OPTIONAL(city),
             FIELD_OPTIONAL(state), FIELD_OPTIONAL(pincode), FIELD_OPTIONAL(shipping_address), FIELD_OPTIONAL(phone),
             FIELD_OPTIONAL(email), FIELD_OPTIONAL(credit_days), FIELD_OPTIONAL(credit_limit_paise),
             FIELD(tds_applicable), FIELD(tcs_applicable), FIELD(status), FIELD(is_system),
             FIELD_OPTIONAL(default_price_list_id), FIELD(whatsapp_notifications_enabled),
             FIELD(email_notifications_enabled), FIELD(payment_reminder_enabled), FIELD(created_at),
             FIELD(updated_at))

// The list filter; an absent, null or empty field does not filter.
struct LedgerFilter {
  std::optional<std::string> search;
  std::optional<std::string> group_id;
  std::optional<std::string> party_type;
  std::optional<std::string> status;
};
KORVA_RECORD(LedgerFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(group_id), FIELD_DEFAULT_NONE(party_type),
             FIELD_DEFAULT_NONE(status))

// A whole ledger as creation takes it. In the array form only the first two
// elements are needed.
struct NewLedgerInput {
  std::string name;
  std::string group_id;
  std::string party_type = "NONE";
  Money opening_balance_paise;
  std::string opening_balance_type = "DEBIT";
  bool gst_registered = false;
  std::optional<std::string> gstin;
  std::optional<std::string> pan;
  std::optional<std::string> address;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> pincode;
  std::optional<std::string> shipping_address;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<int64_t> credit_days;
  std::optional<Money> credit_limit_paise;
  bool tds_applicable = false;
  bool tcs_applicable = false;
  bool whatsapp_notifications_enabled = true;
  bool email_notifications_enabled = true;
  bool payment_reminder_enabled = true;
};
KORVA_RECORD(NewLedgerInput, FIELD(name, ONE_LINE), FIELD(group_id), FIELD_DEFAULT(party_type),
             FIELD_DEFAULT(opening_balance_paise), FIELD_DEFAULT(opening_balance_type), FIELD_DEFAULT(gst_registered),
             FIELD_DEFAULT_NONE(gstin, ONE_LINE), FIELD_DEFAULT_NONE(pan, ONE_LINE), FIELD_DEFAULT_NONE(address),
             FIELD_DEFAULT_NONE(city, ONE_LINE), FIELD_DEFAULT_NONE(state, ONE_LINE),
             FIELD_DEFAULT_NONE(pincode, ONE_LINE), FIELD_DEFAULT_NONE(shipping_address),
             FIELD_DEFAULT_NONE(phone, ONE_LINE), FIELD_DEFAULT_NONE(email, ONE_LINE), FIELD_DEFAULT_NONE(credit_days),
             FIELD_DEFAULT_NONE(credit_limit_paise), FIELD_DEFAULT(tds_applicable), FIELD_DEFAULT(tcs_applicable),
             FIELD_DEFAULT(whatsapp_notifications_enabled), FIELD_DEFAULT(email_notifications_enabled),
             FIELD_DEFAULT(payment_reminder_enabled))

// The ledger to change, all 22 particulars at the top level of the same
// object, and the status. Objects only. "id" and "status" are read first, so
// their errors (and a missing id) come before any error of the particulars.
// An absent particular takes its creation default: the update writes every
// field, so callers send the whole ledger.
struct UpdateLedgerInput {
  std::string id;
  NewLedgerInput ledger;
  std::string status = "ACTIVE";
};
KORVA_RECORD(UpdateLedgerInput, FIELD(id), FIELD_FLATTEN(ledger), FIELD_DEFAULT(status))

// ---- commands ----

// list_ledgers (any member) and update_ledger (PARTIES EDIT) bind the shared
// operations below; creation and deletion keep their own wrappers.

// Needs PARTIES CREATE; a customer may also be added with SALES CREATE and a
// supplier with PURCHASE CREATE (the quick-add dialogs of the voucher screens).
Result<Ledger> create_ledger(AppState& state, const db::Connection& conn, std::string_view company_id,
                             const NewLedgerInput& input);
// Needs PARTIES CANCEL. Refusals, in order: "Ledger <id> not found",
// "System ledgers cannot be deleted", the posted-transactions message, the
// default-bank message; a row elsewhere that still refers to the ledger makes
// the delete fail on its foreign key (the Db error). No audit row.
Status delete_ledger(AppState& state, const db::Connection& conn, std::string_view company_id, const std::string& id);

// ---- reading (caller's connection) ----

// The company's ledgers passing the filter, ordered by name ignoring ASCII
// case. `search` is trimmed of Unicode white space and matched anywhere in
// the name with %, _ and \ taken literally; the other fields match exactly.
// The rows are read one at a time as the list's reply is written.
Result<db::Rows<Ledger>> query_ledgers(const db::Connection& conn, std::string_view company_id,
                                       const LedgerFilter& filter);
// The company's ledgers of these ids (any status), in the list's order; an id
// of no such ledger is left out. At most a page's worth of ids.
Result<db::Rows<Ledger>> query_ledgers_by_ids(const db::Connection& conn, std::string_view company_id,
                                              const std::vector<std::string>& ids);
// One ledger with its group's name; a missing row is the Db error (callers
// load only what they have just written).
Result<Ledger> load_ledger(const db::Connection& conn, std::string_view ledger_id);

// The matching key of a name: split at runs of Unicode white space, joined
// with single spaces, then lower-cased the full Unicode way. Never fails.
std::string normalize_ledger_name(std::string_view name);

// ---- writing (caller's connection, no transaction) ----

// The closed-set fields of an input, parsed.
struct LedgerKinds {
  PartyType party_type;
  BalanceSide opening_balance_type;
};
// The field checks of both writes, in order: "Ledger name is required",
// "Invalid party type", "Invalid opening balance type", "Opening balance
// cannot be negative", "Invalid GSTIN format" (only when GST-registered).
Result<LedgerKinds> validate_ledger_input(const NewLedgerInput& input);
// A ledger of that name (any status, ASCII case ignored), other than `exclude_id`.
Result<bool> ledger_name_conflict(const db::Connection& conn, std::string_view company_id, std::string_view name,
                                  const std::optional<std::string>& exclude_id);
// An ACTIVE ledger carrying that GSTIN (ASCII case ignored), other than `exclude_id`.
Result<bool> ledger_gstin_taken(const db::Connection& conn, std::string_view company_id, std::string_view gstin,
                                const std::optional<std::string>& exclude_id);

// Once the opening position is final, refuses (db/closed_years.h) a write
// that changes the ledger's part in it: its opening as `amount` on `side`
// with `status` (none: the stored status stays), against the stored one;
// each counts only while ACTIVE. An unknown ledger passes.
Status check_ledger_opening_kept(const db::Connection& conn, std::string_view ledger_id, Money amount,
                                 BalanceSide side, std::optional<MasterStatus> status);

// Checks, inserts, writes the audit row and reads the new ledger back.
Result<Ledger> create_ledger_record(const db::Connection& conn, std::string_view company_id,
                                    const NewLedgerInput& input);
// Checks, writes every field, writes the audit row (INACTIVATED when the new
// status is INACTIVE, else UPDATED) and reads the ledger back. An unknown id
// is reported only after every check has passed.
Result<Ledger> update_ledger_record(const db::Connection& conn, std::string_view company_id,
                                    const UpdateLedgerInput& input);

}  // namespace korva
