#include "reports/bill_ageing.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

#include "core/date.h"
#include "engine/billing.h"

namespace korva {

namespace {

// Opening bills as of the date: every party ledger with an opening amount,
// with the rows settling it whose voucher is dated on or before the date.
constexpr std::string_view kOpeningBillsAsOf =
    "SELECT l.id AS bill_id, l.id AS party_ledger_id, l.name AS party_name,"
    " l.opening_balance_type AS opening_balance_type, l.opening_balance_paise AS original_amount_paise,"
    " COALESCE(SUM(CASE WHEN sv.id IS NOT NULL THEN s.amount_paise END), 0) AS settled_paise"
    " FROM ledgers l"
    " LEFT JOIN bill_allocations s ON s.party_ledger_id = l.id AND s.reference_type = 'AGAINST_REF'"
    " AND s.against_bill_id IS NULL"
    " LEFT JOIN vouchers sv ON sv.id = s.source_voucher_id AND sv.voucher_date <= ?1"
    " WHERE l.party_type <> 'NONE' AND l.opening_balance_paise > 0"
    " GROUP BY l.id"
    " ORDER BY l.name COLLATE NOCASE, l.id";

// A party's ledger balance as of the date: its opening and its posted
// entries through idx_voucher_entries_ledger_id.
constexpr std::string_view kPartyBalanceAsOf =
    "SELECT l.opening_balance_paise AS opening_balance_paise, l.opening_balance_type AS opening_balance_type,"
    " (SELECT COALESCE(SUM(e.debit_paise), 0) FROM voucher_entries e JOIN vouchers v ON v.id = e.voucher_id"
    " WHERE e.ledger_id = l.id AND v.status = 'POSTED' AND v.voucher_date <= ?2) AS debit_paise,"
    " (SELECT COALESCE(SUM(e.credit_paise), 0) FROM voucher_entries e JOIN vouchers v ON v.id = e.voucher_id"
    " WHERE e.ledger_id = l.id AND v.status = 'POSTED' AND v.voucher_date <= ?2) AS credit_paise"
    " FROM ledgers l WHERE l.id = ?1";

constexpr std::string_view kTooLarge = "Bill amounts are too large to report";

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

struct OpeningRow {
  std::string bill_id;
  std::string party_ledger_id;
  std::string party_name;
  std::string opening_balance_type;
  Money original_amount_paise;
  Money settled_paise;
};
KORVA_RECORD(OpeningRow, FIELD(bill_id), FIELD(party_ledger_id), FIELD(party_name), FIELD(opening_balance_type),
             FIELD(original_amount_paise), FIELD(settled_paise))

struct PartyBalance {
  Money opening_balance_paise;
  std::string opening_balance_type;
  Money debit_paise;
  Money credit_paise;
};
KORVA_RECORD(PartyBalance, FIELD(opening_balance_paise), FIELD(opening_balance_type), FIELD(debit_paise),
             FIELD(credit_paise))

// An open bill with what is still owed on it.
struct Open {
  OpenBill bill;
  Money outstanding;
};

std::optional<std::chrono::sys_days> civil_day(std::string_view text) {
  const auto date = Date::parse(text);
  if (!date) return std::nullopt;
  return std::chrono::sys_days(std::chrono::year(date->year()) / std::chrono::month(date->month()) /
                               std::chrono::day(date->day()));
}

// The bills of one side still open as of the date: the opening bills of that
// side first (by party name), then the voucher bills, in bill-date order.
Result<std::vector<Open>> open_bills_of_side(const db::Connection& conn, std::string_view voucher_type,
                                             std::string_view as_of, const std::vector<OpeningRow>& openings,
                                             std::string_view books_start) {
  std::vector<Open> open;
  const std::string_view opening_side = voucher_type == "SALES" ? "DEBIT" : "CREDIT";
  // Any text but "DEBIT" is a credit opening, as in the ledger balances.
  if (books_start <= as_of)
    for (const OpeningRow& o : openings) {
      if ((o.opening_balance_type == "DEBIT") != (opening_side == "DEBIT")) continue;
      const Money outstanding = TRY(checked_sub(o.original_amount_paise, o.settled_paise, kTooLarge));
      if (outstanding <= Money(0)) continue;
      open.push_back({{o.bill_id, o.party_ledger_id, o.party_name, std::string(kOpeningBillReference),
                       std::string(books_start), std::string(books_start), o.original_amount_paise, o.settled_paise},
                      outstanding});
    }
  for (OpenBill& b : TRY(conn.query_all<OpenBill>(kOpenBillsAsOf, {voucher_type, as_of}))) {
    const Money outstanding = TRY(checked_sub(b.original_amount_paise, b.settled_paise, kTooLarge));
    open.push_back({std::move(b), outstanding});
  }
  // Stable: opening bills, dated the first voucher date, stay ahead of the
  // bills of that day.
  std::ranges::stable_sort(open, {}, [](const Open& o) -> const std::string& { return o.bill.bill_date; });
  return open;
}

// The party's balance as of the date in the direction of the side: what it
// owes us for the receivables, what we owe it for the payables.
Result<Money> balance_on_side(const db::Connection& conn, std::string_view party, std::string_view as_of,
                              bool receivable) {
  const PartyBalance b = TRY(conn.query_one<PartyBalance>(kPartyBalanceAsOf, {party, as_of}));
  MoneySum owed;
  if (b.opening_balance_type == "DEBIT")
    owed += b.opening_balance_paise;
  else
    owed -= b.opening_balance_paise;
  owed += b.debit_paise;
  owed -= b.credit_paise;
  const Money debit_net = TRY(owed.total(kTooLarge));
  return receivable ? debit_net : TRY(checked_negate(debit_net, kTooLarge));
}

// Takes off each party's open bills, oldest first, what its ledger no longer
// owes on them: the open bills of the side, less those of the other side,
// less the balance on the side.
Status take_off_unmatched(const db::Connection& conn, std::vector<Open>& own, const std::vector<Open>& other,
                          std::string_view as_of, bool receivable) {
  std::map<std::string_view, MoneySum> unmatched;
  for (const Open& o : own) unmatched[o.bill.party_ledger_id] += o.outstanding;
  for (const Open& o : other)
    if (auto it = unmatched.find(o.bill.party_ledger_id); it != unmatched.end()) it->second -= o.outstanding;
  std::map<std::string_view, Money> left;
  for (auto& [party, sum] : unmatched) {
    sum -= TRY(balance_on_side(conn, party, as_of, receivable));
    left[party] = TRY(sum.total(kTooLarge));
  }
  for (Open& o : own) {
    Money& rest = left[o.bill.party_ledger_id];
    if (rest <= Money(0)) continue;
    const Money taken = std::min(rest, o.outstanding);
    rest = TRY(checked_sub(rest, taken, kTooLarge));
    o.outstanding = TRY(checked_sub(o.outstanding, taken, kTooLarge));
  }
  return {};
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
  const bool receivable = voucher_type == "SALES";
  const bool party_side = receivable || voucher_type == "PURCHASE";
  std::vector<OpeningRow> openings;
  std::string books_start;
  if (party_side) {
    openings = TRY(conn.query_all<OpeningRow>(kOpeningBillsAsOf, {as_of}));
    books_start = TRY(books_start_date(conn, as_of));
  }
  std::vector<Open> own = TRY(open_bills_of_side(conn, voucher_type, as_of, openings, books_start));
  if (party_side) {
    const std::string_view other_type = receivable ? "PURCHASE" : "SALES";
    const std::vector<Open> other = TRY(open_bills_of_side(conn, other_type, as_of, openings, books_start));
    TRY_OK(take_off_unmatched(conn, own, other, as_of, receivable));
  }

  std::vector<OutstandingBillRow> rows;
  rows.reserve(own.size());
  for (Open& o : own) {
    if (o.outstanding <= Money(0)) continue;
    OpenBill& b = o.bill;
    BillAge age = bill_age(b.due_date, as_of);
    const Money settled = TRY(checked_sub(b.original_amount_paise, o.outstanding, kTooLarge));
    rows.push_back({std::move(b.bill_id), std::move(b.party_ledger_id), std::move(b.party_name),
                    std::move(b.bill_reference), std::move(b.bill_date), std::move(b.due_date),
                    b.original_amount_paise, settled, o.outstanding, age.days_outstanding,
                    std::move(age.ageing_bucket)});
  }
  return rows;
}

}  // namespace korva
