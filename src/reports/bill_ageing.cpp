#include "reports/bill_ageing.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/ascii.h"
#include "core/date.h"
#include "core/text_hash.h"
#include "db/closed_sets.h"
#include "db/queries_masters.h"
#include "engine/billing.h"
#include "engine/kept_balances.h"
#include "engine/voucher_records.h"

namespace korva {

namespace {

// Opening bills as of the date: every party ledger with an opening amount
// and its credit days, with the rows settling it whose voucher is dated on or
// before the date.
constexpr std::string_view kOpeningBillsAsOf =
    "SELECT l.id AS bill_id, l.id AS party_ledger_id, l.name AS party_name,"
    " l.opening_balance_type AS opening_balance_type, l.credit_days AS credit_days,"
    " l.opening_balance_paise AS original_amount_paise,"
    " COALESCE(SUM(CASE WHEN sv.id IS NOT NULL THEN s.amount_paise END), 0) AS settled_paise"
    " FROM ledgers l"
    " LEFT JOIN bill_allocations s ON s.party_ledger_id = l.id AND s.reference_type = 'AGAINST_REF'"
    " AND s.against_bill_id IS NULL"
    " LEFT JOIN vouchers sv ON sv.id = s.source_voucher_id AND sv.voucher_date <= ?1"
    " WHERE l.party_type <> 'NONE' AND l.opening_balance_paise > 0"
    " GROUP BY l.id"
    " ORDER BY l.name COLLATE NOCASE, l.id";

// Whether an opening settlement (a row against no bill id) settles a debit:
// the named opening bill's own side, else the ledger's opening side.
#define KORVA_OPENING_SETTLED_IS_DEBIT                                                                        \
  "COALESCE((SELECT p.amount_paise > 0 FROM party_opening_bills p WHERE p.party_ledger_id = s.party_ledger_id" \
  " AND p.bill_reference = s.bill_reference), l.opening_balance_type = 'DEBIT')"

// Each party's posted vouchers as of the date with what each put on the
// party's ledger (its net debit), the bills it opened for the party (signed:
// a sales bill is a debit, a purchase bill a credit) and the bills of others
// it settled (signed: settling a debit bill stands for a debit). What is left
// reached the ledger without a bill. A settlement of the voucher's own bill
// (an advance applied on its invoice) is left out: the invoice's debit is its
// bill already.
constexpr std::string_view kUnbilledAsOf =
    "SELECT e.ledger_id AS party_ledger_id, l.name AS party_name, v.id AS voucher_id, v.voucher_number,"
    " v.voucher_date,"
    " SUM(e.debit_paise) - SUM(e.credit_paise) AS net_debit_paise,"
    " (SELECT COALESCE(SUM(CASE v.voucher_type WHEN 'SALES' THEN b.amount_paise WHEN 'PURCHASE' THEN -b.amount_paise"
    " ELSE 0 END), 0) FROM bill_allocations b WHERE b.source_voucher_id = v.id AND b.party_ledger_id = e.ledger_id"
    " AND b.reference_type = 'NEW_REF') AS billed_debit_paise,"
    " (SELECT COALESCE(SUM(CASE WHEN (t.id IS NULL AND " KORVA_OPENING_SETTLED_IS_DEBIT ") OR tv.voucher_type = 'SALES'"
    " THEN s.amount_paise ELSE -s.amount_paise END), 0) FROM bill_allocations s"
    " LEFT JOIN bill_allocations t ON t.id = s.against_bill_id LEFT JOIN vouchers tv ON tv.id = t.source_voucher_id"
    " WHERE s.source_voucher_id = v.id AND s.party_ledger_id = e.ledger_id AND s.reference_type = 'AGAINST_REF'"
    " AND (t.source_voucher_id IS NULL OR t.source_voucher_id <> v.id)) AS settled_debit_paise"
    " FROM voucher_entries e JOIN vouchers v ON v.id = e.voucher_id JOIN ledgers l ON l.id = e.ledger_id"
    " WHERE e.ledger_id = ?2 AND e.voucher_status = 'POSTED' AND e.voucher_date <= ?1"
    " GROUP BY v.id";

// What kUnbilledAsOf's rows of party ?2 come to together, less its entries:
// the bills its vouchers opened for it and the bills they settled (signed
// as there), over the same vouchers (posted, dated on or before ?1, with an
// entry on the party).
constexpr std::string_view kBilledAndSettledOfParty =
    "SELECT (SELECT COALESCE(SUM(CASE v.voucher_type WHEN 'SALES' THEN b.amount_paise"
    " WHEN 'PURCHASE' THEN -b.amount_paise ELSE 0 END), 0)"
    " FROM bill_allocations b JOIN vouchers v ON v.id = b.source_voucher_id"
    " WHERE b.party_ledger_id = ?2 AND b.reference_type = 'NEW_REF' AND v.status = 'POSTED' AND v.voucher_date <= ?1"
    " AND EXISTS (SELECT 1 FROM voucher_entries e WHERE e.voucher_id = v.id AND e.ledger_id = ?2)),"
    " (SELECT COALESCE(SUM(CASE WHEN (t.id IS NULL AND " KORVA_OPENING_SETTLED_IS_DEBIT ") OR tv.voucher_type = 'SALES'"
    " THEN s.amount_paise ELSE -s.amount_paise END), 0)"
    " FROM bill_allocations s JOIN vouchers v ON v.id = s.source_voucher_id JOIN ledgers l ON l.id = s.party_ledger_id"
    " LEFT JOIN bill_allocations t ON t.id = s.against_bill_id LEFT JOIN vouchers tv ON tv.id = t.source_voucher_id"
    " WHERE s.party_ledger_id = ?2 AND s.reference_type = 'AGAINST_REF' AND v.status = 'POSTED'"
    " AND v.voucher_date <= ?1 AND (t.source_voucher_id IS NULL OR t.source_voucher_id <> v.id)"
    " AND EXISTS (SELECT 1 FROM voucher_entries e WHERE e.voucher_id = v.id AND e.ledger_id = ?2))";

#undef KORVA_OPENING_SETTLED_IS_DEBIT

// Every ledger with what the unbilled amounts and the totals need to know of
// it (its name too, which names the parties counted in a page's totals), in
// the order the ledgers were written. Whether a party has bill rows
// is read from the kept sums (LedgerBook::billed), not probed per ledger.
constexpr std::string_view kLedgerFacts =
    "SELECT l.id, l.party_type <> 'NONE' AS party, l.opening_balance_paise, l.opening_balance_type, l.name"
    " FROM ledgers l ORDER BY l.rowid";

constexpr std::string_view kOnAccountReference = "On Account";

constexpr std::string_view kBillsTooLarge = "Bill amounts are too large to report";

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
  StoredEnum<BalanceSide> opening_balance_type;
  std::optional<int64_t> credit_days;
  Money original_amount_paise;
  Money settled_paise;
};
KORVA_RECORD(OpeningRow, FIELD(bill_id), FIELD(party_ledger_id), FIELD(party_name), FIELD(opening_balance_type),
             FIELD_OPTIONAL(credit_days), FIELD(original_amount_paise), FIELD(settled_paise))

// An opening bill as the report ages it: the party's one opening bill, dated
// the books' start, or one of the named bills its opening is made of.
struct OpeningBillRow {
  OpeningRow opening;
  std::string bill_reference;
  std::string bill_date;
  std::string due_date;
};

struct UnbilledRow {
  std::string party_ledger_id;
  std::string party_name;
  std::string voucher_id;
  std::string voucher_number;
  std::string voucher_date;
  Money net_debit_paise;
  Money billed_debit_paise;
  Money settled_debit_paise;
};
KORVA_RECORD(UnbilledRow, FIELD(party_ledger_id), FIELD(party_name), FIELD(voucher_id), FIELD(voucher_number),
             FIELD(voucher_date), FIELD(net_debit_paise), FIELD(billed_debit_paise), FIELD(settled_debit_paise))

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

// The side of the openings a report's side holds: the debit openings are owed
// to us, among the receivables; the credit ones among the payables.
BalanceSide openings_side(bool receivable) { return receivable ? BalanceSide::Debit : BalanceSide::Credit; }

// The opening bills of one side still open as of the date, by party name:
// dated the books' start, due after the party's credit days.
Result<std::vector<Open>> open_openings_of_side(BalanceSide side, std::string_view as_of,
                                                const std::vector<OpeningBillRow>& openings,
                                                std::string_view books_start) {
  std::vector<Open> open;
  // Any text but "DEBIT" is a credit opening, as in the ledger balances. A
  // named opening bill counts from its own date, the opening bill from the
  // books' start.
  if (books_start <= as_of)
    for (const OpeningBillRow& row : openings) {
      const OpeningRow& o = row.opening;
      if (o.opening_balance_type.known().value_or(BalanceSide::Credit) != side) continue;
      const Money outstanding = TRY(checked_sub(o.original_amount_paise, o.settled_paise, kBillsTooLarge));
      if (outstanding <= Money(0)) continue;
      open.push_back({{o.bill_id, o.party_ledger_id, o.party_name, row.bill_reference, row.bill_date, row.due_date,
                       o.original_amount_paise, o.settled_paise},
                      outstanding});
    }
  return open;
}

// Appends the voucher bills to the opening bills of their side, in bill-date
// order. Stable: opening bills, dated the books' start, stay ahead of the
// bills of that day.
void add_voucher_bills(std::vector<Open>& open, std::vector<Open>&& bills) {
  for (Open& b : bills) open.push_back(std::move(b));
  std::ranges::stable_sort(open, {}, [](const Open& o) -> const std::string& { return o.bill.bill_date; });
}

// The bills of one side still open as of the date: the opening bills of that
// side first (by party name), then the voucher bills, in bill-date order.
Result<std::vector<Open>> open_bills_of_side(const db::Connection& conn, std::string_view voucher_type,
                                             bool receivable, std::string_view as_of,
                                             const std::vector<OpeningBillRow>& openings,
                                             std::string_view books_start) {
  std::vector<Open> open = TRY(open_openings_of_side(openings_side(receivable), as_of, openings, books_start));
  std::vector<Open> bills;
  for (OpenBill& b : TRY(conn.query_all<OpenBill>(kOpenBillsAsOf, {voucher_type, as_of}))) {
    const Money outstanding = TRY(checked_sub(b.original_amount_paise, b.settled_paise, kBillsTooLarge));
    bills.push_back({std::move(b), outstanding});
  }
  add_voucher_bills(open, std::move(bills));
  return open;
}

// The open bills of both party sides as of the date, each as
// open_bills_of_side gives it, from the kept open amounts.
struct OpenBillsOfSides {
  std::vector<Open> sales, purchases;
};

Result<OpenBillsOfSides> open_bills_of_sides(const db::Connection& conn, std::string_view as_of,
                                             const std::vector<OpeningBillRow>& openings, std::string_view books_start) {
  OpenBillsOfSides sides{TRY(open_openings_of_side(BalanceSide::Debit, as_of, openings, books_start)),
                         TRY(open_openings_of_side(BalanceSide::Credit, as_of, openings, books_start))};
  std::vector<Open> sales, purchases;
  db::RecordMapper<OpenBill> bill;
  const auto read = [&](const db::Row& r) -> Result<std::pair<OpenBill, bool>> {
    return std::pair{TRY(bill(r)), TRY(r.i64("sale")) != 0};
  };
  for (auto& [b, sale] : TRY(conn.query_all(kKeptOpenPartyBillsAsOf, {as_of}, read))) {
    const Money outstanding = TRY(checked_sub(b.original_amount_paise, b.settled_paise, kBillsTooLarge));
    (sale ? sales : purchases).push_back({std::move(b), outstanding});
  }
  add_voucher_bills(sides.sales, std::move(sales));
  add_voucher_bills(sides.purchases, std::move(purchases));
  return sides;
}

struct LedgerFacts {
  std::string id;
  bool party = false;
  Money opening_balance_paise;
  StoredEnum<BalanceSide> opening_balance_type;
  std::string name;
};
KORVA_RECORD(LedgerFacts, FIELD(id), FIELD(party), FIELD(opening_balance_paise), FIELD(opening_balance_type),
             FIELD(name))
using LedgersById = std::unordered_map<std::string_view, const LedgerFacts*>;

struct PostedSums {
  std::string ledger_id;
  Money debit_paise;
  Money credit_paise;
};
KORVA_RECORD(PostedSums, FIELD(ledger_id), FIELD(debit_paise), FIELD(credit_paise))

// Every ledger's posted debits and credits as of the date, from the kept
// balances (kept_ledger_sums of the span up to the date, every voucher).
Result<KeptLedgerSums> posted_as_of(const db::Connection& conn, std::string_view as_of) {
  return kept_ledger_sums(conn, kept_span(std::nullopt, std::string(as_of)), KeptVouchers::kEvery, kBillsTooLarge);
}

const KeptLedgerSum& posted_of(const KeptLedgerSums& posted, std::string_view ledger_id) {
  static const KeptLedgerSum none;
  const auto it = posted.find(ledger_id);
  return it == posted.end() ? none : it->second;
}

// A party's bills and settlements as of a date by kind (kept_bill_rows'
// kinds), and the same on the two sides (BilledOnSides): a settlement of a
// debit opening counts as one of a sales bill, of a credit opening as one of
// any other.
struct BilledKinds {
  MoneySum sales_bills, purchase_bills, sale_settlements, other_settlements, opening_settlements;

  Result<BilledOnSides> on_sides(bool debit_opening) const {
    MoneySum receivable = sales_bills, payable = purchase_bills;
    (debit_opening ? payable : receivable) += TRY(opening_settlements.total(kBillsTooLarge));
    receivable += TRY(other_settlements.total(kBillsTooLarge));
    payable += TRY(sale_settlements.total(kBillsTooLarge));
    return BilledOnSides{TRY(receivable.total(kBillsTooLarge)), TRY(payable.total(kBillsTooLarge))};
  }
};

// Every ledger's facts (in the order the ledgers were written, and by id) and
// its posted sums as of the date: what the parties' balances need, read once.
struct LedgerBook {
  std::vector<LedgerFacts> ledgers;
  LedgersById by_id;
  KeptLedgerSums posted;
  std::map<std::string, BilledOnSides, std::less<>> billed;
};

Result<std::map<std::string, BilledOnSides, std::less<>>> billed_on_sides_read(
    const db::Connection& conn, std::string_view sql, std::span<const db::Value> params,
    const LedgersById& ledgers);

// A book of the ledgers SQL (kLedgerFacts or a part of it) reads, their
// sums not yet read.
Result<LedgerBook> ledger_facts(const db::Connection& conn, std::string_view sql = kLedgerFacts,
                                std::span<const db::Value> params = {}) {
  LedgerBook book{TRY(conn.query_all<LedgerFacts>(sql, params)), {}, {}, {}};
  for (const LedgerFacts& ledger : book.ledgers) book.by_id.emplace(ledger.id, &ledger);
  return book;
}

// POSTED, when given, is posted_as_of's reading of the same date, made by the
// caller for its other parts too.
Result<LedgerBook> ledger_book(const db::Connection& conn, std::string_view as_of,
                               const KeptLedgerSums* posted = nullptr) {
  LedgerBook book = TRY(ledger_facts(conn));
  book.posted = posted ? *posted : TRY(posted_as_of(conn, as_of));
  const std::array<db::Value, 1> params{db::Value(as_of)};
  book.billed = TRY(billed_on_sides_read(conn, kKeptPartyBilledAsOf, params, book.by_id));
  return book;
}

// The party's balance as of the date in the direction of the side: what it
// owes us for the receivables, what we owe it for the payables.
Result<Money> balance_on_side(const LedgerFacts& ledger, const KeptLedgerSum& posted, bool receivable) {
  MoneySum owed;
  if (ledger.opening_balance_type == BalanceSide::Debit)
    owed += ledger.opening_balance_paise;
  else
    owed -= ledger.opening_balance_paise;
  owed += posted.debit_paise;
  owed -= posted.credit_paise;
  const Money debit_net = TRY(owed.total(kBillsTooLarge));
  return receivable ? debit_net : TRY(checked_negate(debit_net, kBillsTooLarge));
}

// The total of each party's open bills.
TextHashMap<MoneySum> totals_by_party(const std::vector<Open>& bills) {
  TextHashMap<MoneySum> totals;
  for (const Open& o : bills) totals[o.bill.party_ledger_id] += o.outstanding;
  return totals;
}

// What the party's ledger owes on the side as of the date, in its rows: its
// open bills there, plus what reached the ledger without a bill once it has
// cleared the open bills of the other side, or less what reached the ledger
// without settling a bill, when that goes the other way. Bills of the two
// sides are never set against each other.
Result<Money> owed_on_side(Money own_bills, Money other_bills, Money balance) {
  // balance = own bills - other bills + unbilled, in the side's direction.
  MoneySum unbilled_sum;
  unbilled_sum += balance;
  unbilled_sum -= own_bills;
  unbilled_sum += other_bills;
  const Money unbilled = TRY(unbilled_sum.total(kBillsTooLarge));
  if (unbilled > Money(0)) {
    const Money beyond = TRY(checked_sub(unbilled, other_bills, kBillsTooLarge));
    return beyond > Money(0) ? TRY(checked_add(own_bills, beyond, kBillsTooLarge)) : own_bills;
  }
  const Money left = TRY(checked_add(own_bills, unbilled, kBillsTooLarge));
  return left > Money(0) ? left : Money(0);
}

// Takes what is still to be taken (`rest`) off the row, as far as it goes.
Status take_from(Open& o, Money& rest) {
  if (rest <= Money(0)) return {};
  const Money taken = std::min(rest, o.outstanding);
  rest = TRY(checked_sub(rest, taken, kBillsTooLarge));
  o.outstanding = TRY(checked_sub(o.outstanding, taken, kBillsTooLarge));
  return {};
}

// Takes off each party's rows of the side (its open bills and its unbilled
// amounts), oldest first, what its ledger does not owe on them.
Status take_off_unmatched(const LedgerBook& book, std::vector<Open>& own, const std::vector<Open>& own_bills,
                          const std::vector<Open>& other_bills, bool receivable) {
  auto own_totals = totals_by_party(own_bills);
  auto other_totals = totals_by_party(other_bills);
  TextHashMap<MoneySum> rows = totals_by_party(own);
  std::map<std::string_view, Money> left;
  for (auto& [party, sum] : rows) {
    const Money own_total = TRY(own_totals[party].total(kBillsTooLarge));
    const Money other_total = TRY(other_totals[party].total(kBillsTooLarge));
    const auto ledger = book.by_id.find(party);
    if (ledger == book.by_id.end()) return std::unexpected(AppError::db_no_rows());
    const Money balance = TRY(balance_on_side(*ledger->second, posted_of(book.posted, party), receivable));
    const Money owed = TRY(owed_on_side(own_total, other_total, balance));
    sum -= owed;
    left[party] = TRY(sum.total(kBillsTooLarge));
  }
  for (Open& o : own) TRY_OK(take_from(o, left[o.bill.party_ledger_id]));
  return {};
}

// Appends the party's rows of the side: what each of its vouchers put on its
// ledger without a bill behind it, as of the date.
Status append_unbilled_of_party(const db::Connection& conn, std::string_view as_of, const std::string& party,
                                bool receivable, std::vector<Open>& rows) {
  for (UnbilledRow& u : TRY(conn.query_all<UnbilledRow>(kUnbilledAsOf, {as_of, party}))) {
    MoneySum net;
    net += u.net_debit_paise;
    net -= u.billed_debit_paise;
    net += u.settled_debit_paise;
    Money amount = TRY(net.total(kBillsTooLarge));
    if (!receivable) amount = TRY(checked_negate(amount, kBillsTooLarge));
    if (amount <= Money(0)) continue;
    // The voucher's number goes with the words, so the row can be found in
    // the day book: the row has no bill reference of its own.
    std::string reference = std::string(kOnAccountReference) + " (" + u.voucher_number + ")";
    rows.push_back({{std::move(u.voucher_id), std::move(u.party_ledger_id), std::move(u.party_name),
                     std::move(reference), u.voucher_date, u.voucher_date, amount, Money(0)},
                    amount});
  }
  return {};
}

// Whether a party is worth the look voucher by voucher on a side: its
// entries of the side as of the date come to more than the bills of the
// side it opened and the bills of the other side it settled (the kept sums
// of billed_on_sides; a party with no bill rows has none there, so all
// its entries count). On books where every invoice has its bill and every
// receipt and payment settles bills, that is no party.
bool has_unbilled_on_side(const LedgerBook& book, bool receivable, const LedgerFacts& ledger,
                          const KeptLedgerSum& posted) {
  if (!ledger.party) return false;
  const Money entries = receivable ? posted.debit_paise : posted.credit_paise;
  const auto billed = book.billed.find(ledger.id);
  const BilledOnSides none;
  const BilledOnSides& sides = billed == book.billed.end() ? none : billed->second;
  return entries > (receivable ? sides.receivable_paise : sides.payable_paise);
}

// What each voucher put on a party's ledger without a bill behind it, as of
// the date, on the side: a receivable row for a debit (a journal debit, a
// refund paid to a customer), a payable one for a credit (a receipt on
// account, a credit note, a refund from a supplier).
Result<std::vector<Open>> unbilled_of_side(const db::Connection& conn, std::string_view as_of, bool receivable,
                                           const LedgerBook& book) {
  std::vector<Open> rows;
  for (const LedgerFacts& ledger : book.ledgers)
    if (has_unbilled_on_side(book, receivable, ledger, posted_of(book.posted, ledger.id)))
      TRY_OK(append_unbilled_of_party(conn, as_of, ledger.id, receivable, rows));
  return rows;
}

// An open row as the report lists it, aged on the as-of date.
Result<OutstandingBillRow> report_row(Open&& o, std::string_view as_of) {
  OpenBill& b = o.bill;
  BillAge age = bill_age(b.due_date, as_of);
  const Money settled = TRY(checked_sub(b.original_amount_paise, o.outstanding, kBillsTooLarge));
  return OutstandingBillRow{std::move(b.bill_id),        std::move(b.party_ledger_id), std::move(b.party_name),
                            std::move(b.bill_reference), std::move(b.bill_date),       std::move(b.due_date),
                            b.original_amount_paise,     settled,                      o.outstanding,
                            age.days_outstanding,        std::move(age.ageing_bucket)};
}

// The opening bills and the books' start the ageing of a party side needs.
struct Openings {
  std::vector<OpeningBillRow> rows;
  std::string books_start;
};

// The parties' opening bills read by `sql` (kOpeningBillsAsOf or a part of
// it), each party whose opening is made of named bills giving those bills:
// read for every party at once, or (`each_party`, for the few parties asked)
// party by party through its key.
Result<Openings> read_openings(const db::Connection& conn, std::string_view as_of, std::string_view sql,
                               std::span<const db::Value> params, bool each_party) {
  Openings out{{}, TRY(books_start_date(conn, as_of))};
  std::vector<OpeningRow> rows = TRY(conn.query_all<OpeningRow>(sql, params));
  std::vector<OpeningBillPart> parts;
  if (!each_party) parts = TRY(opening_bill_parts(conn, std::nullopt, as_of));
  else
    for (const OpeningRow& o : rows)
      for (OpeningBillPart& p : TRY(opening_bill_parts(conn, o.party_ledger_id, as_of))) parts.push_back(std::move(p));
  for (OpeningRow& o : rows) {
    bool named = false;
    for (const OpeningBillPart& part : parts) {
      if (part.party_ledger_id != o.party_ledger_id) continue;
      named = true;
      // Each named bill on its own side: an opening may hold bills of both.
      OpeningRow row{part.id,
                     o.party_ledger_id,
                     o.party_name,
                     part.owed_to_us ? BalanceSide::Debit : BalanceSide::Credit,
                     part.credit_days,
                     part.amount_paise,
                     part.settled_paise};
      out.rows.push_back({std::move(row), part.bill_reference, part.bill_date.value_or(out.books_start),
                          opening_bill_due_date(part, out.books_start)});
    }
    if (!named) {
      std::string due = opening_bill_due_date(out.books_start, o.credit_days);
      out.rows.push_back({std::move(o), std::string(kOpeningBillReference), out.books_start, std::move(due)});
    }
  }
  return out;
}

Result<Openings> openings_as_of(const db::Connection& conn, std::string_view as_of) {
  const std::array<db::Value, 1> params{db::Value(as_of)};
  return read_openings(conn, as_of, kOpeningBillsAsOf, params, /*each_party=*/false);
}

// A party side's total as bill_ageing_rows' rows add up, one ledger: the
// least of its rows (its open bills, `own`, and its unbilled amounts) and
// what its ledger owes on the side. The unbilled amounts are read voucher by
// voucher only when neither bound settles it: they count only for a party
// whose entries of the side exceed its bills there (has_unbilled_on_side), and
// they are at least their net, which the kept balances and the party's bill
// rows give.
Result<Money> party_total_on_side(const db::Connection& conn, std::string_view as_of, const LedgerBook& book,
                                  bool receivable, const LedgerFacts& ledger, const KeptLedgerSum& posted, Money own,
                                  Money other) {
  const Money balance = TRY(balance_on_side(ledger, posted, receivable));
  const Money owed = TRY(owed_on_side(own, other, balance));
  if (owed <= own || !ledger.party) return std::min(owed, own);
  const Money need = TRY(checked_sub(owed, own, kBillsTooLarge));

  if (!has_unbilled_on_side(book, receivable, ledger, posted)) return own;

  MoneySum unbilled_net;
  unbilled_net += posted.debit_paise;
  unbilled_net -= posted.credit_paise;
  {
    // Nothing for a party without bill rows.
    const auto [billed, settled] = TRY(conn.query_one(kBilledAndSettledOfParty, {as_of, ledger.id},
                                                      [](const db::Row& r) -> Result<std::pair<Money, Money>> {
                                                        return std::pair{Money(TRY(r.i64(0))), Money(TRY(r.i64(1)))};
                                                      }));
    unbilled_net -= billed;
    unbilled_net += settled;
  }
  Money unbilled = TRY(unbilled_net.total(kBillsTooLarge));
  if (!receivable) unbilled = TRY(checked_negate(unbilled, kBillsTooLarge));
  if (unbilled >= need) return owed;

  std::vector<Open> rows;
  TRY_OK(append_unbilled_of_party(conn, as_of, ledger.id, receivable, rows));
  MoneySum rows_sum;
  for (const Open& o : rows) rows_sum += o.outstanding;
  return checked_add(own, std::min(TRY(rows_sum.total(kBillsTooLarge)), need), kBillsTooLarge);
}

// Each party's open bills of each side as of the date, added up: its
// opening bill and the kept sums.
struct PartyOpenTotals {
  TextHashMap<MoneySum> sales, purchases;
  // The number of each party's kept bills open on the date, per side.
  TextHashMap<int64_t> sales_count, purchases_count;
};

// OPEN_SQL reads the kept open sums (kKeptPartyOpenAsOf's columns) with
// OPEN_PARAMS: by default, every party's as of the date.
// The parties' opening bills open on the date, added up: where the kept
// sums are added to.
Result<PartyOpenTotals> openings_open_totals(std::string_view as_of, const Openings& openings) {
  return PartyOpenTotals{
      totals_by_party(TRY(open_openings_of_side(BalanceSide::Debit, as_of, openings.rows, openings.books_start))),
      totals_by_party(TRY(open_openings_of_side(BalanceSide::Credit, as_of, openings.rows, openings.books_start)))};
}

Result<PartyOpenTotals> party_open_totals(const db::Connection& conn, std::string_view as_of,
                                          const Openings& openings, std::string_view open_sql = kKeptPartyOpenAsOf,
                                          std::span<const db::Value> open_params = {}) {
  PartyOpenTotals totals = TRY(openings_open_totals(as_of, openings));
  const std::array<db::Value, 1> as_of_param{db::Value(as_of)};
  if (open_params.empty()) open_params = as_of_param;
  // Added up as the rows come, not held first.
  auto stmt = TRY(conn.prepare(open_sql));
  TRY_OK(stmt.bind(open_params));
  while (TRY(stmt.step())) {
    const db::Row row = stmt.row();
    const std::string party = TRY(row.text(0));
    const bool sale = TRY(row.i64(1)) != 0;
    (sale ? totals.sales : totals.purchases)[party] += Money(TRY(row.i64(2)));
    (sale ? totals.sales_count : totals.purchases_count)[party] += TRY(row.i64(3));
  }
  return totals;
}

Result<Money> party_sum(const TextHashMap<MoneySum>& totals, std::string_view party) {
  const auto it = totals.find(party);
  return it == totals.end() ? Money(0) : TRY(it->second.total(kBillsTooLarge));
}

// What party_open_totals and ledger_book read as of a real date, from
// kept_party_sums in one reading of about a sixth of their rows: a row per
// ledger and period where they read one per ledger, period and voucher type,
// bill row kind or side. False, having read nothing, for a date the kept
// balances are not read to (kept_span), which they read as before. The sums
// are those readings' own, so the rows and totals are the same.
Result<bool> read_party_sums(const db::Connection& conn, std::string_view as_of, const Openings& openings,
                             PartyOpenTotals& open, LedgerBook& book) {
  if (!kept_span(std::nullopt, std::string(as_of)).totals) return false;
  struct Sums {
    MoneySum debit, credit;
    int64_t entries = 0;
    BilledKinds billed;
    MoneySum sale_open, purchase_open;
    int64_t sale_count = 0, purchase_count = 0;
  };
  // Gathered as the rows come, by hash.
  std::unordered_map<std::string, Sums> by_party;
  const std::array<db::Value, 1> params{db::Value(as_of)};
  auto stmt = TRY(conn.prepare(kKeptPartySumsAsOf));
  TRY_OK(stmt.bind(params));
  while (TRY(stmt.step())) {
    const db::Row row = stmt.row();
    Sums& sums = by_party[TRY(row.text(0))];
    sums.debit += Money(TRY(row.i64(1)));
    sums.credit += Money(TRY(row.i64(2)));
    sums.entries += TRY(row.i64(3));
    sums.billed.sales_bills += Money(TRY(row.i64(4)));
    sums.billed.purchase_bills += Money(TRY(row.i64(5)));
    sums.billed.sale_settlements += Money(TRY(row.i64(6)));
    sums.billed.other_settlements += Money(TRY(row.i64(7)));
    sums.billed.opening_settlements += Money(TRY(row.i64(8)));
    sums.sale_open += Money(TRY(row.i64(9)));
    sums.sale_count += TRY(row.i64(10));
    sums.purchase_open += Money(TRY(row.i64(11)));
    sums.purchase_count += TRY(row.i64(12));
  }

  open = TRY(openings_open_totals(as_of, openings));
  book = TRY(ledger_facts(conn));
  book.posted.reserve(by_party.size());
  for (auto& [party, sums] : by_party) {
    // A ledger with no entry left as of the date has no posted sums, as
    // kept_ledger_sums gives them; bill sums only for a ledger there is.
    if (sums.entries != 0)
      book.posted.emplace(party, KeptLedgerSum{TRY(sums.debit.total(kBillsTooLarge)), TRY(sums.credit.total(kBillsTooLarge))});
    if (const auto ledger = book.by_id.find(party); ledger != book.by_id.end())
      book.billed.emplace(party, TRY(sums.billed.on_sides(ledger->second->opening_balance_type == BalanceSide::Debit)));
    const Money sale_open = TRY(sums.sale_open.total(kBillsTooLarge));
    if (sale_open != Money(0) || sums.sale_count != 0) {
      open.sales[party] += sale_open;
      open.sales_count[party] += sums.sale_count;
    }
    const Money purchase_open = TRY(sums.purchase_open.total(kBillsTooLarge));
    if (purchase_open != Money(0) || sums.purchase_count != 0) {
      open.purchases[party] += purchase_open;
      open.purchases_count[party] += sums.purchase_count;
    }
  }
  return true;
}

#define KORVA_KEPT_BILL_COLUMNS                                                                                 \
  "k.bill_id, k.party_ledger_id, l.name AS party_name, k.bill_reference, k.bill_date, k.due_date,"             \
  " k.amount_paise AS original_amount_paise, k.settled_paise"

// The kept open bills of side ?1 whose dates are all on or before ?2, after
// the place (?3, ?4, ?5) in the pages' order (idx_kept_open_bills_page).
constexpr std::string_view kKeptSidePageAfter =
    "SELECT " KORVA_KEPT_BILL_COLUMNS " FROM kept_open_bills k JOIN ledgers l ON l.id = k.party_ledger_id"
    " WHERE k.sale = ?1 AND k.amount_paise > k.settled_paise AND (k.bill_date, k.party_ledger_id, k.bill_id) >"
    " (?3, ?4, ?5) AND k.bill_date <= ?2 AND k.last_date <= ?2 ORDER BY k.bill_date, k.party_ledger_id, k.bill_id";

// The kept open bills of side ?1 whose dates are all on or before ?2 and
// whose reference holds ?3 (lower-cased), A-Z folded alone.
constexpr std::string_view kKeptSideReferenceHolding =
    "SELECT " KORVA_KEPT_BILL_COLUMNS " FROM kept_open_bills k JOIN ledgers l ON l.id = k.party_ledger_id"
    " WHERE k.sale = ?1 AND k.amount_paise > k.settled_paise AND k.bill_date <= ?2 AND k.last_date <= ?2"
    " AND instr(lower(k.bill_reference), ?3) > 0";

// The docs of the kept bills, open or not, whose reference holds ?2
// (lower-cased) among those the trigram index proposes for ?1 (an index query
// of the text), by their row numbers: a search reads the bills that can
// match, not the side.
constexpr std::string_view kKeptBillsReferenceMatching =
    "SELECT d.search_row FROM bill_reference_search x CROSS JOIN bill_reference_search_docs d"
    " ON d.search_row = x.rowid WHERE bill_reference_search MATCH ?1 AND instr(lower(d.bill_reference), ?2) > 0";

// The same as kKeptSideReferenceHolding among the bills whose docs' row
// numbers are the JSON array ?4.
constexpr std::string_view kKeptSideReferenceAmong =
    "SELECT " KORVA_KEPT_BILL_COLUMNS " FROM json_each(?4) j"
    " CROSS JOIN bill_reference_search_docs d ON d.search_row = j.value"
    " CROSS JOIN kept_open_bills k ON k.bill_id = d.record_id JOIN ledgers l ON l.id = k.party_ledger_id"
    " WHERE k.sale = ?1 AND k.amount_paise > k.settled_paise AND k.bill_date <= ?2 AND k.last_date <= ?2"
    " AND instr(lower(k.bill_reference), ?3) > 0";

// The parties that may have rows, with their names.
constexpr std::string_view kPartyNames = "SELECT id, name FROM ledgers WHERE party_type <> 'NONE'";

// The same of party ?3 (idx_kept_open_bills_party_due), in the order the
// report takes them (bill date, then as written).
constexpr std::string_view kKeptPartyBillsOfSide =
    "SELECT " KORVA_KEPT_BILL_COLUMNS ", k.bill_rowid, COALESCE(k.due_date, '') AS kept_due"
    " FROM kept_open_bills k JOIN ledgers l ON l.id = k.party_ledger_id"
    " WHERE k.party_ledger_id = ?3 AND k.sale = ?1 AND k.amount_paise > k.settled_paise AND k.last_date <= ?2"
    " ORDER BY k.bill_date, k.bill_rowid";

// The parties of side ?1 with a kept open bill dated on or before ?2
// throughout and due before ?3, with their names.
constexpr std::string_view kKeptPartiesDueBefore =
    "SELECT p.party_ledger_id, l.name FROM kept_party_open_bills p JOIN ledgers l ON l.id = p.party_ledger_id"
    " WHERE p.sale = ?1 AND EXISTS (SELECT 1 FROM kept_open_bills k WHERE k.party_ledger_id = p.party_ledger_id"
    " AND k.sale = ?1 AND k.amount_paise > k.settled_paise AND k.due_date < ?3 AND k.last_date <= ?2)";

constexpr std::string_view kKeptDueOfSide = "SELECT due_date, open_paise, bill_count FROM kept_open_due WHERE sale = ?1";
#undef KORVA_KEPT_BILL_COLUMNS

struct KeptPartyBill {
  OpenBill bill;
  int64_t bill_rowid = 0;
  std::string kept_due;
};

// The outstanding and number of rows per due date, as they are added and
// taken off.
class DueSums {
 public:
  void add(const std::string& due, Money amount, int64_t count) {
    auto& [sum, n] = sums_[due];
    sum += amount;
    n += count;
  }
  void take(const std::string& due, Money amount) {
    auto& [sum, n] = sums_[due];
    sum -= amount;
    --n;
  }
  Result<std::vector<DueDateTotal>> totals() const {
    std::vector<DueDateTotal> out;
    for (const auto& [due, sum_count] : sums_) {
      const Money sum = TRY(sum_count.first.total(kBillsTooLarge));
      if (sum_count.second != 0 || sum != Money(0)) out.push_back({due, sum, sum_count.second});
    }
    return out;
  }

 private:
  std::map<std::string, std::pair<MoneySum, int64_t>, std::less<>> sums_;
};

bool page_order(const Open& a, const Open& b) {
  return std::tie(a.bill.bill_date, a.bill.party_ledger_id, a.bill.bill_id) <
         std::tie(b.bill.bill_date, b.bill.party_ledger_id, b.bill.bill_id);
}

// A party side as of a date, as its pages and searches read it: the
// openings, the ledgers, and the parties whose rows are not their open
// bills as they stand, each with what its ledger owes on the side (keys of
// their own, so the whole may be moved).
struct SideBook {
  bool receivable = false;
  int64_t sale = 0;
  std::string_view as_of;
  Openings openings;
  LedgerBook book;
  std::map<std::string, Money, std::less<>> owed_of_whole;
  // The number of each party's kept bills of the side open on the date.
  TextHashMap<int64_t> open_count;

  bool whole(std::string_view party) const { return owed_of_whole.contains(party); }
};

// The parties of the side whose rows are not their open bills as they
// stand, each with what its ledger owes on the side: amounts reached its
// ledger off its bills on the side, or its ledger owes less than they come
// to (take_off_unmatched would take some off).
Result<std::map<std::string, Money, std::less<>>> parties_worked_out_whole(const LedgerBook& book,
                                                                           const PartyOpenTotals& open,
                                                                           bool receivable) {
  const auto& own_totals = receivable ? open.sales : open.purchases;
  const auto& other_totals = receivable ? open.purchases : open.sales;
  std::map<std::string, Money, std::less<>> owed_of_whole;
  for (const LedgerFacts& ledger : book.ledgers) {
    const KeptLedgerSum& posted = posted_of(book.posted, ledger.id);
    const bool unbilled = has_unbilled_on_side(book, receivable, ledger, posted);
    const Money own = TRY(party_sum(own_totals, ledger.id));
    if (own <= Money(0) && !unbilled) continue;
    const Money balance = TRY(balance_on_side(ledger, posted, receivable));
    const Money owed = TRY(owed_on_side(own, TRY(party_sum(other_totals, ledger.id)), balance));
    if (unbilled || owed < own) owed_of_whole.emplace(ledger.id, owed);
  }
  return owed_of_whole;
}

Result<SideBook> side_book(const db::Connection& conn, bool receivable, std::string_view as_of) {
  SideBook side{receivable, receivable ? 1 : 0, as_of, TRY(openings_as_of(conn, as_of)), {}, {}, {}};
  PartyOpenTotals open;
  if (!TRY(read_party_sums(conn, as_of, side.openings, open, side.book))) {
    open = TRY(party_open_totals(conn, as_of, side.openings));
    side.book = TRY(ledger_book(conn, as_of));
  }
  side.owed_of_whole = TRY(parties_worked_out_whole(side.book, open, receivable));
  side.open_count = std::move(receivable ? open.sales_count : open.purchases_count);
  return side;
}

// A row's place among the rows of its day in the report's order
// (bill_ageing_rows): the opening bills first, in their order; then the
// voucher bills as they were written; then the unbilled amounts, party by
// party as the ledgers were written, each party's as its vouchers are read.
struct ReportPlace {
  enum Kind { kOpening, kBill, kUnbilled } kind = kBill;
  int64_t first = 0;   // the opening's place, the bill's row id, the ledger's place
  int64_t second = 0;  // the unbilled amount's place among its party's
  auto operator<=>(const ReportPlace&) const = default;
};

struct PlacedRow {
  Open row;
  ReportPlace place;
};

bool report_order(const PlacedRow& a, const PlacedRow& b) {
  return std::tie(a.row.bill.bill_date, a.place) < std::tie(b.row.bill.bill_date, b.place);
}

// The rows of a party worked out whole, in the report's order, each with its
// place: its opening, its kept bills with nothing after the date, its bills
// with a date after it as they stood (LATE, each with its place among the
// bills of its day), its unbilled amounts, and what its ledger does not owe
// (OWED) taken off. The kept bills' amounts are taken off DUE, when given.
Result<std::vector<PlacedRow>> whole_party_rows(const db::Connection& conn, const SideBook& side,
                                                std::string_view party, Money owed,
                                                std::vector<std::pair<Open, int64_t>> late, DueSums* due) {
  db::RecordMapper<OpenBill> read_bill;
  const auto read_kept = [&](const db::Row& r) -> Result<KeptPartyBill> {
    return KeptPartyBill{TRY(read_bill(r)), TRY(r.i64("bill_rowid")), TRY(r.text("kept_due"))};
  };
  std::vector<PlacedRow> rows;
  std::vector<Open> openings = TRY(open_openings_of_side(openings_side(side.receivable), side.as_of,
                                                        side.openings.rows, side.openings.books_start));
  for (size_t i = 0; i < openings.size(); ++i)
    if (openings[i].bill.party_ledger_id == party)
      rows.push_back({std::move(openings[i]), {ReportPlace::kOpening, static_cast<int64_t>(i)}});
  for (KeptPartyBill& k : TRY(conn.query_all(kKeptPartyBillsOfSide, {side.sale, side.as_of, party}, read_kept))) {
    const Money outstanding = TRY(checked_sub(k.bill.original_amount_paise, k.bill.settled_paise, kBillsTooLarge));
    if (due) due->take(k.kept_due, outstanding);
    rows.push_back({Open{std::move(k.bill), outstanding}, {ReportPlace::kBill, k.bill_rowid}});
  }
  for (auto& [o, rowid] : late) rows.push_back({std::move(o), {ReportPlace::kBill, rowid}});
  const LedgerFacts* ledger = side.book.by_id.at(party);
  if (has_unbilled_on_side(side.book, side.receivable, *ledger, posted_of(side.book.posted, party))) {
    std::vector<Open> unbilled;
    TRY_OK(append_unbilled_of_party(conn, side.as_of, std::string(party), side.receivable, unbilled));
    const int64_t ledger_place = ledger - side.book.ledgers.data();
    for (size_t i = 0; i < unbilled.size(); ++i)
      rows.push_back({std::move(unbilled[i]), {ReportPlace::kUnbilled, ledger_place, static_cast<int64_t>(i)}});
  }
  std::ranges::sort(rows, report_order);
  MoneySum total;
  for (const PlacedRow& r : rows) total += r.row.outstanding;
  total -= owed;
  Money rest = TRY(total.total(kBillsTooLarge));
  std::vector<PlacedRow> left;
  for (PlacedRow& r : rows) {
    TRY_OK(take_from(r.row, rest));
    if (r.row.outstanding > Money(0)) left.push_back(std::move(r));
  }
  return left;
}

// The side's bills with a date after the as-of date as they stood on it,
// each with its place among the bills of its day: all of them, or those SQL
// (one of the kKeptLateOpenBills statements) picks with PARAMS.
Result<std::vector<std::pair<Open, int64_t>>> late_open_bills(const db::Connection& conn, int64_t sale,
                                                              std::string_view as_of,
                                                              std::string_view sql = kKeptLateOpenBillsOfSide,
                                                              std::span<const db::Value> more = {}) {
  db::RecordMapper<OpenBill> read_bill;
  const auto read_late = [&](const db::Row& r) -> Result<std::pair<OpenBill, int64_t>> {
    return std::pair{TRY(read_bill(r)), TRY(r.i64("bill_rowid"))};
  };
  std::vector<db::Value> params{sale, as_of};
  params.insert(params.end(), more.begin(), more.end());
  std::vector<std::pair<Open, int64_t>> late;
  for (auto& [bill, rowid] : TRY(conn.query_all(sql, params, read_late))) {
    const Money outstanding = TRY(checked_sub(bill.original_amount_paise, bill.settled_paise, kBillsTooLarge));
    late.emplace_back(Open{std::move(bill), outstanding}, rowid);
  }
  return late;
}

}  // namespace

Result<OpenSideSlice> open_side_slice(const db::Connection& conn, bool receivable, std::string_view as_of,
                                      const std::optional<PageOrderKey>& after, size_t limit,
                                      const std::optional<std::string>& overdue_before) {
  const SideBook side = TRY(side_book(conn, receivable, as_of));
  const int64_t sale = side.sale;
  const auto whole = [&](std::string_view party) { return side.whole(party); };

  // The due-date sums of today, less what changed after the as-of date, so
  // they stand as on the date.
  DueSums due;
  const auto read_due = [](const db::Row& r) -> Result<std::tuple<std::string, Money, int64_t>> {
    return std::tuple{TRY(r.text(0)), Money(TRY(r.i64(1))), TRY(r.i64(2))};
  };
  for (auto& [d, amount, count] : TRY(conn.query_all(kKeptDueOfSide, {sale}, read_due))) due.add(d, amount, count);
  for (auto& [d, amount, count] : TRY(conn.query_all(kKeptDueChangesAfterOfSide, {sale, as_of}, read_due)))
    due.add(d, amount, count);

  // The opening bills (not in the sums).
  std::vector<Open> extra =
      TRY(open_openings_of_side(openings_side(side.receivable), as_of, side.openings.rows, side.openings.books_start));
  std::erase_if(extra, [&](const Open& o) { return whole(o.bill.party_ledger_id); });
  for (const Open& o : extra) due.add(o.bill.due_date, o.outstanding, 1);

  // The parties worked out whole: their kept bills and their bills with a
  // date after the as-of date off the sums, their rows back.
  std::vector<Open> whole_rows;
  for (const auto& [party, owed] : side.owed_of_whole) {
    const db::Value of_party[] = {party};
    auto late = TRY(late_open_bills(conn, sale, as_of, kKeptLateOpenBillsOfParty, of_party));
    for (const auto& [o, rowid] : late) due.take(o.bill.due_date, o.outstanding);
    for (PlacedRow& r : TRY(whole_party_rows(conn, side, party, owed, std::move(late), &due))) {
      due.add(r.row.bill.due_date, r.row.outstanding, 1);
      whole_rows.push_back(std::move(r.row));
    }
  }

  OpenSideSlice slice;
  slice.due_totals = TRY(due.totals());

  // The parties with a row: the others' from their number of open bills on
  // the date, named from the ledgers the side book read; those with a row
  // due before the day from their kept bills, or else their bills with a
  // date after the as-of date.
  const auto read_name = [](const db::Row& r) -> Result<std::pair<std::string, std::string>> {
    return std::pair{TRY(r.text(0)), TRY(r.text(1))};
  };
  std::map<std::string_view, std::string_view> listed;
  for (const auto& [party, count] : side.open_count) {
    if (count <= 0 || whole(party)) continue;
    const auto ledger = side.book.by_id.find(party);
    if (ledger == side.book.by_id.end())
      return not_found_error("Ledger " + party + " not found");
    slice.party_names.insert(ledger->second->name);
    listed.emplace(party, ledger->second->name);
  }
  std::set<std::string, std::less<>> overdue;
  for (const std::vector<Open>* rows : {&extra, &whole_rows})
    for (const Open& o : *rows) {
      slice.party_names.insert(o.bill.party_name);
      if (overdue_before && o.bill.due_date < *overdue_before) {
        slice.overdue_party_names.insert(o.bill.party_name);
        overdue.insert(o.bill.party_ledger_id);
      }
    }
  if (overdue_before) {
    for (auto& [party, name] : TRY(conn.query_all(kKeptPartiesDueBefore, {sale, as_of, *overdue_before}, read_name)))
      if (!whole(party)) {
        slice.overdue_party_names.insert(std::move(name));
        overdue.insert(std::move(party));
      }
    for (const auto& [party, name] : listed)
      if (!overdue.contains(party) &&
          TRY(conn.query_i64(kKeptLateOpenBillDueBefore, {sale, as_of, party, *overdue_before})) != 0)
        slice.overdue_party_names.emplace(name);
  }

  // The page: the kept open bills of the other parties from the place on,
  // merged with the rows beside them. The bills with a date after the as-of
  // date that stood open on it are among the rows beside them, read for the
  // page's dates alone: from the place's date to the last kept bill's the
  // page can hold (to the last date, when the kept bills run out first).
  const PageOrderKey start = after.value_or(PageOrderKey{});
  std::vector<Open> kept_rows;
  {
    const db::Value params[] = {sale, as_of, start.bill_date, start.party_ledger_id, start.bill_id};
    auto kept = TRY(conn.query_rows<OpenBill>(kKeptSidePageAfter, params));
    OpenBill bill;
    while (kept_rows.size() < limit && TRY(kept.next(bill)))
      if (!whole(bill.party_ledger_id)) {
        const Money outstanding = TRY(checked_sub(bill.original_amount_paise, bill.settled_paise, kBillsTooLarge));
        kept_rows.push_back({std::move(bill), outstanding});
      }
  }
  const db::Value dated[] = {start.bill_date, kept_rows.size() < limit || kept_rows.empty()
                                                  ? db::Value()
                                                  : db::Value(kept_rows.back().bill.bill_date)};
  for (auto& [o, rowid] : TRY(late_open_bills(conn, sale, as_of, kKeptLateOpenBillsDated, dated)))
    if (!whole(o.bill.party_ledger_id)) extra.push_back(std::move(o));
  for (Open& o : whole_rows) extra.push_back(std::move(o));
  std::ranges::sort(extra, page_order);
  auto next_extra = std::ranges::upper_bound(extra, Open{OpenBill{start.bill_id, start.party_ledger_id, {}, {},
                                                                  start.bill_date, {}, {}, {}}, Money(0)},
                                             page_order);
  auto next_kept = kept_rows.begin();
  std::vector<Open> page;
  while (page.size() < limit) {
    const bool kept_left = next_kept != kept_rows.end();
    const bool extra_left = next_extra != extra.end();
    if (!kept_left && !extra_left) break;
    if (kept_left && (!extra_left || page_order(*next_kept, *next_extra)))
      page.push_back(std::move(*next_kept++));
    else
      page.push_back(std::move(*next_extra++));
  }
  for (Open& o : page) slice.rows.push_back(TRY(report_row(std::move(o), as_of)));
  return slice;
}

namespace {

// A kept open bill of the side with its place among the bills of its day.
struct KeptSideBill {
  OpenBill bill;
  int64_t bill_rowid = 0;
};
KORVA_RECORD(KeptSideBill, FIELD_FLATTEN(bill), FIELD(bill_rowid))

// What open_side_rows reads from as its rows are asked for: the side's kept
// open bills in the report's order (those of the parties worked out whole
// passed over), merged with the rows held beside them.
struct SideRowsState {
  std::string as_of;
  std::set<std::string, std::less<>> whole;
  std::vector<PlacedRow> held;
  size_t next_held = 0;
  std::optional<db::Rows<KeptSideBill>> kept;
  KeptSideBill bill;
  bool bill_read = false;  // `bill` holds the next kept bill not yet listed
  bool kept_done = false;

  Result<bool> next(OutstandingBillRow& row) {
    while (!bill_read && !kept_done) {
      if (!TRY(kept->next(bill)))
        kept_done = true;
      else
        bill_read = !whole.contains(bill.bill.party_ledger_id);
    }
    const bool held_left = next_held < held.size();
    if (!bill_read && !held_left) return false;
    Open o;
    const ReportPlace bill_place{ReportPlace::kBill, bill.bill_rowid};
    if (bill_read && (!held_left || std::tie(bill.bill.bill_date, bill_place) <
                                        std::tie(held[next_held].row.bill.bill_date, held[next_held].place))) {
      const Money outstanding = TRY(checked_sub(bill.bill.original_amount_paise, bill.bill.settled_paise, kBillsTooLarge));
      o = Open{std::move(bill.bill), outstanding};
      bill_read = false;
    } else {
      o = std::move(held[next_held++].row);
    }
    row = TRY(report_row(std::move(o), as_of));
    return true;
  }
};

}  // namespace

Result<OpenSideRows> open_side_rows(const db::Connection& conn, std::string_view voucher_type,
                                    std::string_view as_of) {
  const bool receivable = codec::enum_from_name<VoucherType>(voucher_type) == VoucherType::Sales;
  const SideBook side = TRY(side_book(conn, receivable, as_of));
  auto state = std::make_shared<SideRowsState>();
  state->as_of = as_of;

  // The openings of the parties not worked out whole, and the rows of those
  // that are, in their places.
  std::vector<Open> openings =
      TRY(open_openings_of_side(openings_side(side.receivable), as_of, side.openings.rows, side.openings.books_start));
  for (size_t i = 0; i < openings.size(); ++i)
    if (!side.whole(openings[i].bill.party_ledger_id))
      state->held.push_back({std::move(openings[i]), {ReportPlace::kOpening, static_cast<int64_t>(i)}});
  for (const auto& [party, owed] : side.owed_of_whole) {
    state->whole.insert(party);
    const db::Value of_party[] = {party};
    auto late = TRY(late_open_bills(conn, side.sale, as_of, kKeptLateOpenBillsOfParty, of_party));
    for (PlacedRow& r : TRY(whole_party_rows(conn, side, party, owed, std::move(late), nullptr)))
      state->held.push_back(std::move(r));
  }
  std::ranges::sort(state->held, report_order);

  const db::Value params[] = {side.sale, as_of};
  state->kept.emplace(TRY(conn.query_rows<KeptSideBill>(kKeptOpenSideBillsAsOf, params)));
  return OpenSideRows([state](OutstandingBillRow& row) { return state->next(row); });
}

namespace {

// Whether TEXT holds LOWERED (lower-cased), A-Z folded alone, as the lists'
// LIKE searches match.
bool holds_lowered(std::string_view text, std::string_view lowered) {
  return !std::ranges::search(text, lowered, [](char x, char y) { return ascii_lower(x) == y; }).empty();
}

}  // namespace

Result<std::vector<OutstandingBillRow>> open_side_rows_holding(const db::Connection& conn, bool receivable,
                                                               std::string_view as_of, std::string_view lowered,
                                                               const std::optional<std::string>& phrase) {
  const SideBook side = TRY(side_book(conn, receivable, as_of));
  const int64_t sale = side.sale;
  const auto whole = [&](std::string_view party) { return side.whole(party); };
  const auto holds = [&](const Open& o) {
    return holds_lowered(o.bill.party_name, lowered) || holds_lowered(o.bill.bill_reference, lowered);
  };

  std::set<std::string, std::less<>> named;
  const auto read_name = [](const db::Row& r) -> Result<std::pair<std::string, std::string>> {
    return std::pair{TRY(r.text(0)), TRY(r.text(1))};
  };
  for (auto& [party, name] : TRY(conn.query_all(kPartyNames, {}, read_name)))
    if (holds_lowered(name, lowered)) named.insert(std::move(party));

  // The rows of the parties that are not worked out whole: their openings,
  // their kept bills with nothing after the date (all of a named party's,
  // the others' whose reference holds the text) and their bills with a date
  // after it as they stood. The parties worked out whole, whole.
  std::vector<Open> rows =
      TRY(open_openings_of_side(openings_side(side.receivable), as_of, side.openings.rows, side.openings.books_start));
  std::erase_if(rows, [&](const Open& o) { return whole(o.bill.party_ledger_id) || !holds(o); });
  db::RecordMapper<OpenBill> read_bill;
  const auto add_kept = [&](OpenBill&& bill) -> Status {
    const Money outstanding = TRY(checked_sub(bill.original_amount_paise, bill.settled_paise, kBillsTooLarge));
    rows.push_back({std::move(bill), outstanding});
    return {};
  };
  for (const std::string& party : named)
    if (!whole(party))
      for (KeptPartyBill& k : TRY(conn.query_all(kKeptPartyBillsOfSide, {sale, as_of, party},
                                                 [&](const db::Row& r) -> Result<KeptPartyBill> {
                                                   return KeptPartyBill{TRY(read_bill(r)), 0, {}};
                                                 })))
        TRY_OK(add_kept(std::move(k.bill)));
  // The bills the index finds, read once for the kept bills and the bills
  // changed after the date.
  std::string matching;
  if (phrase) {
    nlohmann::json rows_found = nlohmann::json::array();
    for (const int64_t row : TRY(conn.query_all(kKeptBillsReferenceMatching, {*phrase, lowered},
                                                [](const db::Row& r) { return r.i64(0); })))
      rows_found.push_back(row);
    matching = rows_found.dump();
  }
  std::vector<OpenBill> by_reference =
      TRY(phrase ? conn.query_all<OpenBill>(kKeptSideReferenceAmong, {sale, as_of, lowered, matching})
                 : conn.query_all<OpenBill>(kKeptSideReferenceHolding, {sale, as_of, lowered}));
  for (OpenBill& bill : by_reference)
    if (!whole(bill.party_ledger_id) && !named.contains(bill.party_ledger_id)) TRY_OK(add_kept(std::move(bill)));
  std::map<std::string, std::vector<std::pair<Open, int64_t>>, std::less<>> late_of_whole;
  if (phrase) {
    // The bills with a date after the as-of date: the named parties' and
    // those worked out whole, party by party, and the others' the index
    // proposes.
    for (const std::string& party : named)
      if (!whole(party)) {
        const db::Value of_party[] = {party};
        for (auto& [o, rowid] : TRY(late_open_bills(conn, sale, as_of, kKeptLateOpenBillsOfParty, of_party)))
          rows.push_back(std::move(o));
      }
    for (const auto& [party, owed] : side.owed_of_whole) {
      const db::Value of_party[] = {party};
      late_of_whole[party] = TRY(late_open_bills(conn, sale, as_of, kKeptLateOpenBillsOfParty, of_party));
    }
    const db::Value among[] = {matching};
    for (auto& [o, rowid] : TRY(late_open_bills(conn, sale, as_of, kKeptLateOpenBillsAmong, among)))
      if (!whole(o.bill.party_ledger_id) && !named.contains(o.bill.party_ledger_id) &&
          holds_lowered(o.bill.bill_reference, lowered))
        rows.push_back(std::move(o));
  } else {
    for (auto& [o, rowid] : TRY(late_open_bills(conn, sale, as_of))) {
      if (whole(o.bill.party_ledger_id)) {
        std::string party = o.bill.party_ledger_id;
        late_of_whole[party].emplace_back(std::move(o), rowid);
      } else if (holds(o)) {
        rows.push_back(std::move(o));
      }
    }
  }
  for (const auto& [party, owed] : side.owed_of_whole)
    for (PlacedRow& r : TRY(whole_party_rows(conn, side, party, owed, std::move(late_of_whole[party]), nullptr)))
      if (holds(r.row)) rows.push_back(std::move(r.row));

  std::vector<OutstandingBillRow> out;
  out.reserve(rows.size());
  for (Open& o : rows) out.push_back(TRY(report_row(std::move(o), as_of)));
  return out;
}

namespace {

// The kind of a kept bill row, as the kept rows' own SQL tags it: a sales or
// purchase bill, a settlement of a sales bill, of any other bill, or of a
// party's opening. A tag outside these counts as an opening's settlement.
enum class KeptBillRowKind { SalesBill, PurchaseBill, SaleSettlement, OtherSettlement, OpeningSettlement };
KORVA_ENUM_NAMES(KeptBillRowKind, {KeptBillRowKind::SalesBill, "NS"}, {KeptBillRowKind::PurchaseBill, "NP"},
                 {KeptBillRowKind::SaleSettlement, "AS"}, {KeptBillRowKind::OtherSettlement, "AN"},
                 {KeptBillRowKind::OpeningSettlement, "AO"})

// Each party's bills and settlements on the two sides (BilledOnSides) from
// the rows SQL reads (kKeptPartyBilledAsOf's columns), for the parties among
// LEDGERS, whose opening side places a settlement of the opening.
Result<std::map<std::string, BilledOnSides, std::less<>>> billed_on_sides_read(
    const db::Connection& conn, std::string_view sql, std::span<const db::Value> params,
    const LedgersById& ledgers) {
  // Gathered as the rows come, by hash: the rows are many (a party's kinds
  // in each period taken off), the parties few. A party of no ledger is
  // left out.
  std::unordered_map<std::string, std::pair<BilledKinds, bool>> by_party;
  auto stmt = TRY(conn.prepare(sql));
  TRY_OK(stmt.bind(params));
  while (TRY(stmt.step())) {
    const db::Row row = stmt.row();
    std::string party = TRY(row.text(0));
    auto found = by_party.find(party);
    if (found == by_party.end()) {
      const auto ledger = ledgers.find(party);
      if (ledger == ledgers.end()) continue;
      const bool debit_opening = ledger->second->opening_balance_type == BalanceSide::Debit;
      found = by_party.try_emplace(std::move(party), BilledKinds{}, debit_opening).first;
    }
    const auto kind = codec::enum_from_name<KeptBillRowKind>(TRY(row.text(1)));
    const Money amount(TRY(row.i64(2)));
    BilledKinds& sums = found->second.first;
    switch (kind.value_or(KeptBillRowKind::OpeningSettlement)) {
      case KeptBillRowKind::SalesBill:
        sums.sales_bills += amount;
        break;
      case KeptBillRowKind::PurchaseBill:
        sums.purchase_bills += amount;
        break;
      case KeptBillRowKind::SaleSettlement:
        sums.sale_settlements += amount;
        break;
      case KeptBillRowKind::OtherSettlement:
        sums.other_settlements += amount;
        break;
      case KeptBillRowKind::OpeningSettlement:
        sums.opening_settlements += amount;
        break;
    }
  }
  std::map<std::string, BilledOnSides, std::less<>> billed;
  for (const auto& [party, party_sums] : by_party)
    billed.emplace(party, TRY(party_sums.first.on_sides(party_sums.second)));
  return billed;
}

}  // namespace

Result<std::map<std::string, BilledOnSides, std::less<>>> billed_on_sides(const db::Connection& conn,
                                                                          std::string_view as_of) {
  const std::vector<LedgerFacts> ledgers = TRY(conn.query_all<LedgerFacts>(kLedgerFacts));
  LedgersById by_id;
  for (const LedgerFacts& ledger : ledgers) by_id.emplace(ledger.id, &ledger);
  const std::array<db::Value, 1> params{db::Value(as_of)};
  return billed_on_sides_read(conn, kKeptPartyBilledAsOf, params, by_id);
}

BillAge bill_age(std::string_view due_date, std::string_view as_of) {
  const auto due = civil_day(due_date);
  const auto on = civil_day(as_of);
  if (!due || !on) return {0, std::string(kAgeingBuckets[0])};
  const int64_t days = (*on - *due).count();
  const size_t bucket = days <= 30 ? 0 : days <= 60 ? 1 : days <= 90 ? 2 : days <= 180 ? 3 : 4;
  return {days > 0 ? days : 0, std::string(kAgeingBuckets[bucket])};
}

Result<std::vector<OutstandingBillRow>> bill_ageing_rows(const db::Connection& conn, std::string_view voucher_type,
                                                         std::string_view as_of) {
  const auto type = codec::enum_from_name<VoucherType>(voucher_type);
  const bool receivable = type == VoucherType::Sales;
  const bool party_side = receivable || type == VoucherType::Purchase;
  std::vector<Open> own;
  if (!party_side) {
    own = TRY(open_bills_of_side(conn, voucher_type, receivable, as_of, {}, ""));
  } else {
    const Openings openings = TRY(openings_as_of(conn, as_of));
    OpenBillsOfSides sides = TRY(open_bills_of_sides(conn, as_of, openings.rows, openings.books_start));
    own = std::move(receivable ? sides.sales : sides.purchases);
    const std::vector<Open>& other = receivable ? sides.purchases : sides.sales;
    const std::vector<Open> own_bills = own;
    const LedgerBook book = TRY(ledger_book(conn, as_of));
    // Bills first among the rows of one day: a day's unbilled amount is
    // taken off after its bills.
    for (Open& u : TRY(unbilled_of_side(conn, as_of, receivable, book))) own.push_back(std::move(u));
    std::ranges::stable_sort(own, {}, [](const Open& o) -> const std::string& { return o.bill.bill_date; });
    TRY_OK(take_off_unmatched(book, own, own_bills, other, receivable));
  }

  std::vector<OutstandingBillRow> rows;
  rows.reserve(own.size());
  for (Open& o : own)
    if (o.outstanding > Money(0)) rows.push_back(TRY(report_row(std::move(o), as_of)));
  return rows;
}

namespace {

// Each party's outstanding on the two sides as of the date, from its open
// bills (OPEN) and the ledgers of BOOK: what bill_ageing_rows' rows of the
// party add up to, for every ledger of the book.
Result<std::map<std::string, PartyOutstanding, std::less<>>> outstanding_by_party(
    const db::Connection& conn, std::string_view as_of, const PartyOpenTotals& open, const LedgerBook& book) {
  std::map<std::string, PartyOutstanding, std::less<>> by_party;
  for (const LedgerFacts& ledger : book.ledgers) {
    const KeptLedgerSum& sums = posted_of(book.posted, ledger.id);
    const Money sold = TRY(party_sum(open.sales, ledger.id));
    const Money bought = TRY(party_sum(open.purchases, ledger.id));
    by_party.emplace(ledger.id,
                     PartyOutstanding{TRY(party_total_on_side(conn, as_of, book, true, ledger, sums, sold, bought)),
                                      TRY(party_total_on_side(conn, as_of, book, false, ledger, sums, bought, sold))});
  }
  return by_party;
}

// A statement's rows whose COLUMN is one of N values bound from ?2 on. A
// list of values is taken into the statement's own reads (each searches its
// table by the parties' keys); a list read from a subquery would not be.
std::string of_parties(std::string_view sql, std::string_view column, size_t n) {
  std::string out = "SELECT * FROM (" + std::string(sql) + ") WHERE " + std::string(column) + " IN (";
  for (size_t i = 0; i < n; ++i) out += (i == 0 ? "?" : ", ?") + std::to_string(i + 2);
  return out + ")";
}

}  // namespace

Result<OutstandingTotals> outstanding_totals(const db::Connection& conn, std::string_view as_of) {
  return outstanding_totals(conn, as_of, TRY(posted_as_of(conn, as_of)));
}

Result<OutstandingTotals> outstanding_totals(const db::Connection& conn, std::string_view as_of,
                                             const KeptLedgerSums& posted) {
  const Openings openings = TRY(openings_as_of(conn, as_of));
  const PartyOpenTotals open = TRY(party_open_totals(conn, as_of, openings));
  const LedgerBook book = TRY(ledger_book(conn, as_of, &posted));
  MoneySum receivables, payables;
  for (const auto& [party, sides] : TRY(outstanding_by_party(conn, as_of, open, book))) {
    receivables += sides.receivable_paise;
    payables += sides.payable_paise;
  }
  return OutstandingTotals{TRY(receivables.total(kBillsTooLarge)), TRY(payables.total(kBillsTooLarge))};
}

Result<std::map<std::string, PartyOutstanding, std::less<>>> outstanding_of_parties(const db::Connection& conn,
                                                                                    std::string_view as_of,
                                                                                    std::string_view party_ids) {
  const auto ids = nlohmann::json::parse(party_ids, nullptr, false);
  if (!ids.is_array() || !std::ranges::all_of(ids, [](const nlohmann::json& id) { return id.is_string(); }))
    return validation_error("Party ids must be a list of texts");
  if (ids.empty()) return {};
  // ?1 the date, ?2 on the ids.
  std::vector<db::Value> params{db::Value(as_of)};
  for (const nlohmann::json& id : ids) params.emplace_back(id.get<std::string>());
  const std::string openings_sql = of_parties(kOpeningBillsAsOf, "party_ledger_id", ids.size());
  const std::string open_sql = of_parties(kKeptPartyOpenAsOf, "party_ledger_id", ids.size());
  const std::string ledgers_sql = of_parties(kLedgerFacts, "id", ids.size());
  const std::string billed_sql = of_parties(kKeptPartyBilledAsOf, "party_ledger_id", ids.size());
  // The kept sums take the ids as a condition of each of their reads.
  static constexpr std::string_view posted_sql = KORVA_KEPT_LEDGER_SUMS_READING(
      KORVA_POSTED_ENTRIES_BY_LEDGER, " AND ledger_id IN (SELECT value FROM json_each(?18))");

  const Openings openings = TRY(read_openings(conn, as_of, openings_sql, params, /*each_party=*/true));
  LedgerBook book = TRY(ledger_facts(conn, ledgers_sql, params));
  book.billed = TRY(billed_on_sides_read(conn, billed_sql, params, book.by_id));
  std::vector<db::Value> posted_params = kept_span_params(kept_span(std::nullopt, std::string(as_of)));
  posted_params.emplace_back(party_ids);
  for (PostedSums& p : TRY(conn.query_all<PostedSums>(posted_sql, posted_params)))
    book.posted.emplace(std::move(p.ledger_id), KeptLedgerSum{p.debit_paise, p.credit_paise});
  const PartyOpenTotals open = TRY(party_open_totals(conn, as_of, openings, open_sql, params));
  return outstanding_by_party(conn, as_of, open, book);
}

}  // namespace korva

