// Named queries of the accounting masters, inventory, the voucher engine,
// sales and purchase: each runs one fixed statement and reads its row in one
// fixed way, with its own treatment of a missing row (see queries_common.h).
//
// Which connection: the financial-year and company-state queries read the
// master file (`financial_years`, `companies`) and take the master
// connection under its mutex; on a company connection they would fail with
// "no such table", which the year queries report as "Financial year not
// found". Everything else reads the company file.
//
// Record readers hand the row to the owning feature's mapper, a function
// `Result<R>(const Row&)` that reads the columns by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "db/queries_common.h"
#include "db/sqlite.h"

namespace korva::db {

namespace sql {
inline constexpr std::string_view kAccountingLockDate = "SELECT lock_date FROM accounting_settings WHERE id=1";
inline constexpr std::string_view kLedgerCreditDays = "SELECT credit_days FROM ledgers WHERE id = ?1";
inline constexpr std::string_view kCompanyState = "SELECT state FROM companies WHERE id = ?1";
inline constexpr std::string_view kNewRefBillId =
    "SELECT id FROM bill_allocations WHERE source_voucher_id = ?1 AND reference_type = 'NEW_REF'";
inline constexpr std::string_view kFyDates =
    "SELECT start_date, end_date, is_closed FROM financial_years WHERE id = ?1 AND company_id = ?2";
inline constexpr std::string_view kFyIsClosed = "SELECT is_closed FROM financial_years WHERE id=?1 AND company_id=?2";
inline constexpr std::string_view kCountVoucherTaxDeductions =
    "SELECT COUNT(*) FROM tax_deductions WHERE source_voucher_id=?1 OR deduction_voucher_id=?1";
inline constexpr std::string_view kFreightCharge =
    "SELECT amount_paise, ledger_id, taxable, gst_rate_basis_points, sac_code FROM voucher_charges"
    " WHERE voucher_id = ?1 AND charge_type = 'FREIGHT'";
inline constexpr std::string_view kItemTaxInfo =
    "SELECT item_type, gst_rate_type, gst_rate_basis_points, track_inventory FROM items WHERE id = ?1";
inline constexpr std::string_view kReceiptNote = "SELECT * FROM receipt_notes WHERE id = ?1";
inline constexpr std::string_view kDeliveryNote = "SELECT * FROM delivery_notes WHERE id = ?1";
inline constexpr std::string_view kQuotation = "SELECT * FROM quotations WHERE id = ?1";
}  // namespace sql

// ---- rows read in a fixed form ----

struct FyDates {
  std::string start_date, end_date;
  int64_t is_closed = 0;
};

struct FreightChargeRow {
  int64_t amount_paise = 0;
  std::string ledger_id;
  int64_t taxable = 0;
  std::optional<int64_t> gst_rate_basis_points;
  std::string sac_code;
};
KORVA_RECORD(FreightChargeRow, FIELD(amount_paise), FIELD(ledger_id), FIELD(taxable),
             FIELD_OPTIONAL(gst_rate_basis_points), FIELD(sac_code))

struct ItemTaxInfo {
  std::string item_type, gst_rate_type;
  std::optional<int64_t> gst_rate_basis_points;
  int64_t track_inventory = 0;
};
KORVA_RECORD(ItemTaxInfo, FIELD(item_type), FIELD(gst_rate_type), FIELD_OPTIONAL(gst_rate_basis_points),
             FIELD(track_inventory))

// ---- named queries ----

// Company. None when no lock date is set (no row, or a NULL date); any other
// error is Db, so a lock-date check that cannot read the date refuses.
Result<std::optional<std::string>> query_accounting_lock_date(const Connection& company);
// Company. None for an unknown ledger or no credit period.
Result<std::optional<int64_t>> query_ledger_credit_days(const Connection& company, std::string_view ledger_id);
// Master. The company's state name; "" when the company is unknown or has no
// state. Any other error is Db.
Result<std::string> query_company_state(const Connection& master, std::string_view company_id);
// Company. The "NEW_REF" bill an invoice opened, none when it opened none.
Result<std::optional<std::string>> query_new_ref_bill_id(const Connection& company, std::string_view voucher_id);
// Master. Any error: NotFound "Financial year not found".
Result<FyDates> query_fy_dates(const Connection& master, std::string_view financial_year_id,
                               std::string_view company_id);
// Master. is_closed as stored; any error: NotFound "Financial year not found".
Result<int64_t> query_fy_is_closed(const Connection& master, std::string_view financial_year_id,
                                   std::string_view company_id);
// Company. None when the voucher has no freight charge.
Result<std::optional<FreightChargeRow>> query_freight_charge(const Connection& company,
                                                                  std::string_view voucher_id);
// Company. Any error: NotFound "Item <id> not found".
Result<ItemTaxInfo> query_item_tax_info(const Connection& company, std::string_view item_id);

}  // namespace korva::db
