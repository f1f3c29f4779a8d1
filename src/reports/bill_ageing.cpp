#include "reports/bill_ageing.h"

#include <chrono>
#include <optional>

#include "core/date.h"

namespace korva {

namespace {

struct OpenBill {
  std::string bill_id;
  std::string party_ledger_id;
  std::string party_name;
  std::string bill_reference;
  std::string bill_date;
  std::string due_date;
  Money original_amount_paise;
  Money settled_paise;
};
KORVA_RECORD(OpenBill, FIELD(bill_id), FIELD(party_ledger_id), FIELD(party_name), FIELD(bill_reference),
             FIELD(bill_date), FIELD(due_date), FIELD(original_amount_paise), FIELD(settled_paise))

std::optional<std::chrono::sys_days> civil_day(std::string_view text) {
  const auto date = Date::parse(text);
  if (!date) return std::nullopt;
  return std::chrono::sys_days(std::chrono::year(date->year()) / std::chrono::month(date->month()) /
                               std::chrono::day(date->day()));
}

}  // namespace

BillAge bill_age(std::string_view due_date, std::string_view as_of) {
  const auto due = civil_day(due_date);
  const auto on = civil_day(as_of);
  if (!due || !on) return {0, "0-30"};
  const int64_t days = (*on - *due).count();
  const char* bucket = days <= 30 ? "0-30" : days <= 60 ? "31-60" : days <= 90 ? "61-90" : days <= 180 ? "91-180" : "180+";
  return {days > 0 ? days : 0, bucket};
}

Result<std::vector<OutstandingBillRow>> bill_ageing_rows(const db::Connection& conn, std::string_view voucher_type,
                                                         std::string_view as_of) {
  const auto bills = TRY(conn.query_all<OpenBill>(kOpenBillsAsOf, {voucher_type, as_of}));
  std::vector<OutstandingBillRow> rows;
  rows.reserve(bills.size());
  for (const OpenBill& b : bills) {
    const Money outstanding =
        TRY(checked_sub(b.original_amount_paise, b.settled_paise, "Bill amounts are too large to report"));
    BillAge age = bill_age(b.due_date, as_of);
    rows.push_back({b.bill_id, b.party_ledger_id, b.party_name, b.bill_reference, b.bill_date, b.due_date,
                    b.original_amount_paise, b.settled_paise, outstanding, age.days_outstanding,
                    std::move(age.ageing_bucket)});
  }
  return rows;
}

}  // namespace korva
