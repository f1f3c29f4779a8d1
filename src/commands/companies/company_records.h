// The company record and the two company input records, with the look-ups
// every company command shares.
//
// `Company` is always filled from a whole `companies` row through its record
// description, by column name, so that `SELECT *` works whatever the physical
// column order of an old file; a missing column or a value of the wrong kind
// fails the whole row.
//
// The input records take the particulars exactly as sent; every content rule
// (trimming the name, the GSTIN and PAN shapes, the month range) belongs to
// the commands. Their array form has two fixed quirks that the presence
// kinds below carry: a `NewCompanyInput` of 6 to 9 elements always reports
// "invalid length 9" (country, currency and month default, the start year
// does not), and the trailing optional fields of both records may be left
// off an array's end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.h"
#include "core/money.h"
#include "codec/record.h"
#include "db/permission_catalogue.h"
#include "db/sqlite.h"

namespace korva {

struct Company {
  std::string id;
  std::string name;
  std::optional<std::string> legal_name;
  std::optional<std::string> gstin;
  std::optional<std::string> pan;
  std::optional<std::string> address;
  std::optional<std::string> state;
  std::string country;
  std::string currency;
  int64_t fy_start_month = 0;
  bool is_active = false;
  bool allow_negative_stock = false;
  bool tds_enabled = false;
  bool tcs_enabled = false;
  bool e_invoice_enabled = false;
  std::optional<Money> e_invoice_min_turnover_paise;
  bool e_way_bill_enabled = false;
  std::optional<Money> e_way_bill_min_value_paise;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> pincode;
  std::optional<std::string> business_type;
  std::optional<std::string> books_beginning_date;
  std::optional<std::string> website;
  std::optional<std::string> logo_asset;
  std::optional<std::string> signature_asset;
  std::optional<std::string> default_bank_ledger_id;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> last_opened_at;
};
KORVA_RECORD(Company, FIELD(id), FIELD(name), FIELD_OPTIONAL(legal_name), FIELD_OPTIONAL(gstin), FIELD_OPTIONAL(pan),
             FIELD_OPTIONAL(address), FIELD_OPTIONAL(state), FIELD(country), FIELD(currency), FIELD(fy_start_month),
             FIELD(is_active), FIELD(allow_negative_stock), FIELD(tds_enabled), FIELD(tcs_enabled),
             FIELD(e_invoice_enabled), FIELD_OPTIONAL(e_invoice_min_turnover_paise), FIELD(e_way_bill_enabled),
             FIELD_OPTIONAL(e_way_bill_min_value_paise), FIELD_OPTIONAL(phone), FIELD_OPTIONAL(email),
             FIELD_OPTIONAL(pincode), FIELD_OPTIONAL(business_type), FIELD_OPTIONAL(books_beginning_date),
             FIELD_OPTIONAL(website), FIELD_OPTIONAL(logo_asset), FIELD_OPTIONAL(signature_asset),
             FIELD_OPTIONAL(default_bank_ledger_id), FIELD(created_at), FIELD(updated_at),
             FIELD_OPTIONAL(last_opened_at))

struct NewCompanyInput {
  std::string name;
  std::optional<std::string> legal_name;
  std::optional<std::string> gstin;
  std::optional<std::string> pan;
  std::optional<std::string> address;
  std::optional<std::string> state;
  std::string country = "India";
  std::string currency = "INR";
  int64_t fy_start_month = 4;
  int64_t fy_start_year = 0;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> pincode;
  std::optional<std::string> business_type;
  std::optional<std::string> books_beginning_date;
};
KORVA_RECORD(NewCompanyInput, FIELD(name, ONE_LINE), FIELD_OPTIONAL(legal_name, ONE_LINE),
             FIELD_OPTIONAL(gstin, ONE_LINE), FIELD_OPTIONAL(pan, ONE_LINE), FIELD_OPTIONAL(address),
             FIELD_OPTIONAL(state, ONE_LINE), FIELD_DEFAULT(country, ONE_LINE), FIELD_DEFAULT(currency, ONE_LINE),
             FIELD_DEFAULT(fy_start_month), FIELD(fy_start_year), FIELD_DEFAULT_NONE(phone, ONE_LINE),
             FIELD_DEFAULT_NONE(email, ONE_LINE), FIELD_DEFAULT_NONE(pincode, ONE_LINE),
             FIELD_DEFAULT_NONE(business_type, ONE_LINE), FIELD_DEFAULT_NONE(books_beginning_date))

struct UpdateCompanyInput {
  std::string id;
  std::string name;
  std::optional<std::string> legal_name;
  std::optional<std::string> gstin;
  std::optional<std::string> pan;
  std::optional<std::string> address;
  std::optional<std::string> state;
  std::string country;
  std::string currency;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> pincode;
  std::optional<std::string> business_type;
  std::optional<std::string> books_beginning_date;
  std::optional<std::string> website;
};
KORVA_RECORD(UpdateCompanyInput, FIELD(id), FIELD(name, ONE_LINE), FIELD_OPTIONAL(legal_name, ONE_LINE),
             FIELD_OPTIONAL(gstin, ONE_LINE), FIELD_OPTIONAL(pan, ONE_LINE), FIELD_OPTIONAL(address),
             FIELD_OPTIONAL(state, ONE_LINE), FIELD(country, ONE_LINE), FIELD(currency, ONE_LINE),
             FIELD_DEFAULT_NONE(phone, ONE_LINE), FIELD_DEFAULT_NONE(email, ONE_LINE),
             FIELD_DEFAULT_NONE(pincode, ONE_LINE), FIELD_DEFAULT_NONE(business_type, ONE_LINE),
             FIELD_DEFAULT_NONE(books_beginning_date), FIELD_DEFAULT_NONE(website, ONE_LINE))

// Master. The whole row of a registered company, active or not; a missing
// row is the no-rows Db error.
Result<Company> load_company(const db::Connection& master, std::string_view company_id);

// NotFound "Company <id> not found".
AppError company_not_found(std::string_view company_id);

// The checks of a command that changes a company's settings, in the gate's
// order: the company is registered (NotFound), someone is logged in, the
// user is a member, and the user's role in the company holds (module, EDIT).
Status require_company_settings_edit(const db::Connection& master, std::string_view company_id, Module module);

}  // namespace korva
