// The records of ledgers and parties: the ledger as every command returns it,
// the list filter, and the two input records of creation and update.
//
// Input records only decode: texts are kept exactly as sent (no trimming, an
// empty string stays empty) and integers may be negative. Every content rule
// belongs to the operations in ledger.h. A default applies only when a key is
// absent; null on a defaulted field is a type error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "codec/record.h"

namespace korva {

// One ledger with its group's name; every optional member is written as null
// when empty. The bank columns are not part of it (see bank_details.h).
struct Ledger {
  std::string id;
  std::string company_id;
  std::string name;
  std::string group_id;
  std::string group_name;
  std::string party_type;
  int64_t opening_balance_paise = 0;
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
  std::optional<int64_t> credit_limit_paise;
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
  int64_t opening_balance_paise = 0;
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
  std::optional<int64_t> credit_limit_paise;
  bool tds_applicable = false;
  bool tcs_applicable = false;
  bool whatsapp_notifications_enabled = true;
  bool email_notifications_enabled = true;
  bool payment_reminder_enabled = true;
};
KORVA_RECORD(NewLedgerInput, FIELD(name), FIELD(group_id), FIELD_DEFAULT(party_type),
             FIELD_DEFAULT(opening_balance_paise), FIELD_DEFAULT(opening_balance_type), FIELD_DEFAULT(gst_registered),
             FIELD_DEFAULT_NONE(gstin), FIELD_DEFAULT_NONE(pan), FIELD_DEFAULT_NONE(address), FIELD_DEFAULT_NONE(city),
             FIELD_DEFAULT_NONE(state), FIELD_DEFAULT_NONE(pincode), FIELD_DEFAULT_NONE(shipping_address),
             FIELD_DEFAULT_NONE(phone), FIELD_DEFAULT_NONE(email), FIELD_DEFAULT_NONE(credit_days),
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

}  // namespace korva
