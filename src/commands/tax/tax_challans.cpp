/*
 * Records tax payments and spreads them over recorded deductions, with every refusal decided
 * before the row it guards is written. A new challan has its fields checked without the database,
 * then its reference tested for a duplicate, then is inserted and read back. An allocation loads
 * the challan and the deduction's tax, compares the amount with what is left of both, adds it to
 * their shared row, reads the challan again and writes the audit row. All reads of a challan pass
 * through ChallanMapper, so a status comes from the amounts just read and not from a stored value.
 */
#include "commands/tax/tax_challans.h"
#include "commands/tax/register.h"

#include <array>
#include <algorithm>

#include "auth/audit_log.h"
#include "codec/amount_bound.h"
#include "core/date.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/queries_common.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// The allocated amount of a challan is summed at every read through the
// allocations' unique (challan_id, deduction_id) index; the status column is
// a placeholder the reader fills from the two amounts.
constexpr std::string_view kLoadChallan =
    "SELECT c.id,c.company_id,c.tax_type,c.challan_reference,c.bsr_code,c.payment_date,c.amount_paise,c.tax_paise,"
    "c.interest_paise,c.fee_paise,c.other_paise,c.financial_year,c.quarter,"
    "COALESCE((SELECT SUM(a.amount_paise) FROM tax_challan_allocation a WHERE a.challan_id=c.id),0) AS allocated_paise,"
    "'' AS status "
    "FROM tax_challan_working c WHERE c.id=?1 AND c.company_id=?2";
// Same payment date: by reference, then id, so the order never depends on
// the table's storage.
constexpr std::string_view kQueryChallans =
    "SELECT c.id,c.company_id,c.tax_type,c.challan_reference,c.bsr_code,c.payment_date,c.amount_paise,c.tax_paise,"
    "c.interest_paise,c.fee_paise,c.other_paise,c.financial_year,c.quarter,"
    "COALESCE((SELECT SUM(a.amount_paise) FROM tax_challan_allocation a WHERE a.challan_id=c.id),0) AS allocated_paise,"
    "'' AS status "
    "FROM tax_challan_working c WHERE c.company_id=?1 AND c.financial_year=?2 AND c.quarter=?3 AND c.tax_type=?4 "
    "ORDER BY c.payment_date,c.challan_reference,c.id";
// The year and quarter are not part of the key: a reference used in Q1 is refused again in Q2,
// while one TDS and one TCS challan may share it.
constexpr std::string_view kChallanExists =
    "SELECT 1 FROM tax_challan_working WHERE company_id=?1 AND tax_type=?2 AND challan_reference=?3";
// ?14 is bound once and fills both created_at and updated_at, so a new row carries two equal
// times.
constexpr std::string_view kInsertChallan =
    "INSERT INTO tax_challan_working(id,company_id,tax_type,challan_reference,bsr_code,payment_date,amount_paise,"
    "tax_paise,interest_paise,fee_paise,other_paise,financial_year,quarter,created_at,updated_at)"
    "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?14)";

// The owner is selected rather than filtered on; deduction_tax compares it with the company.
constexpr std::string_view kDeduction = "SELECT tax_amount_paise,company_id FROM tax_deductions WHERE id=?1";
// Counts the deduction's allocations from every challan. SUM over no rows is NULL, which COALESCE
// turns into 0 for a deduction not yet allocated.
constexpr std::string_view kDeductionAllocated =
    "SELECT COALESCE(SUM(amount_paise),0) FROM tax_challan_allocation WHERE deduction_id=?1";
// Adds to an existing pair instead of replacing it: a row of 300 given 200 more becomes 500, so
// sending the same allocation twice counts twice. On a conflict the new id and time are dropped.
constexpr std::string_view kUpsertAllocation =
    "INSERT INTO tax_challan_allocation(id,company_id,challan_id,deduction_id,amount_paise,created_at)"
    "VALUES(?1,?2,?3,?4,?5,?6) ON CONFLICT(challan_id,deduction_id) DO UPDATE SET "
    "amount_paise=tax_challan_allocation.amount_paise+excluded.amount_paise";

// One text serves both the failed sum and the failed rules, so the caller sees the same message
// for either.
constexpr std::string_view kChallanRefusal =
    "Valid type/quarter and component total equal to challan amount are required";

constexpr std::array<std::string_view, 2> kChallanTypes = {"TDS", "TCS"};
constexpr std::array<std::string_view, 4> kQuarters = {"Q1", "Q2", "Q3", "Q4"};

// Zero has to be tested first, since it is also below any positive amount and would otherwise read
// as partly allocated. For an amount of 1000, 400 is partial, 1000 is full and 1200 is excess; the
// balance tests in allocate_in_transaction keep its own writes out of that last case.
std::string challan_status(Money allocated, Money amount) {
  if (allocated == Money(0)) return "UNALLOCATED";
  if (allocated < amount) return "PARTIALLY_ALLOCATED";
  if (allocated == amount) return "FULLY_ALLOCATED";
  return "EXCESS_CHALLAN";
}

// A challan read by column name, its status following from the two amounts.
class ChallanMapper {
 public:
  // The empty status from the SELECT is overwritten here, so a caller never receives the
  // placeholder. A row that cannot be read returns its error before any status is derived.
  Result<TaxChallan> operator()(const db::Row& r) {
    TaxChallan c = TRY(read_(r));
    c.status = challan_status(c.allocated_paise, c.amount_paise);
    return c;
  }

 private:
  // Matches columns to TaxChallan by name, which is why both SELECTs need the aliases
  // allocated_paise and status.
  db::RecordMapper<TaxChallan> read_;
};

// The comparison is exact, so "tds" or "q1" is not accepted.
template <size_t N>
bool one_of(const std::array<std::string_view, N>& values, std::string_view value) {
  return std::ranges::find(values, value) != values.end();
}

// The four rules of one refusal; components that add up beyond 64 bits
// fail it too rather than wrapping into a match.
Status check_challan(const ChallanInput& in) {
  MoneySum sum;
  sum += in.tax_paise;
  sum += in.interest_paise;
  sum += in.fee_paise;
  sum += in.other_paise;
  const auto total = sum.total(kChallanRefusal);
  // The order matters at the end: a failed total must be caught before it is dereferenced. An
  // amount of 1000 passes with components 900, 100, 0, 0, and also with 900, 150, -50, 0, since
  // only their sum is compared.
  if (!one_of(kChallanTypes, in.tax_type) || !one_of(kQuarters, in.quarter) || in.amount_paise < Money(1) ||
      !total || *total != in.amount_paise)
    return validation_error(std::string(kChallanRefusal));
  // The date is stored and compared as text, so it must be canonical.
  if (!Date::parse(in.payment_date)) return validation_error("Payment date must be a valid date (YYYY-MM-DD)");
  return {};
}

// The look-up comes before the insert so that a repeated reference gets a readable refusal; a
// look-up that itself fails returns its error and inserts nothing. The result is read back by the
// new id, which has no allocations yet, so it comes back "UNALLOCATED".
Result<TaxChallan> insert_challan(const db::Connection& conn, std::string_view company_id, const ChallanInput& in) {
  if (TRY(conn.exists(kChallanExists, {company_id, in.tax_type, in.challan_reference})))
    return validation_error("A " + in.tax_type + " challan with reference " + in.challan_reference +
                            " already exists");
  const std::string id = new_uuid_v4();
  TRY(conn.execute(kInsertChallan, {id, company_id, in.tax_type, in.challan_reference, in.bsr_code, in.payment_date,
                                    in.amount_paise, in.tax_paise, in.interest_paise, in.fee_paise, in.other_paise,
                                    in.financial_year, in.quarter, now_rfc3339()}));
  return load_tax_challan(conn, company_id, id);
}

// The deduction's tax, when it is the company's; any other row, or none,
// is "Deduction not found".
Result<Money> deduction_tax(const db::Connection& conn, std::string_view company_id, std::string_view deduction_id) {
  struct Row {
    Money tax;
    std::string company_id;
  };
  // An empty result means no such row, while a database failure leaves through TRY and is not
  // reported as a missing deduction.
  const auto found = TRY(conn.query_opt(kDeduction, {deduction_id}, [](const db::Row& r) -> Result<Row> {
    return Row{Money(TRY(r.i64(0))), TRY(r.text(1))};
  }));
  if (!found || found->company_id != company_id) return not_found_error("Deduction not found");
  return found->tax;
}

// Needs the transaction opened by allocate_challan_amount, because the balances it reads must
// still hold when the row is written.
Result<TaxChallan> allocate_in_transaction(const db::Connection& conn, std::string_view company_id,
                                           std::string_view challan_id, std::string_view deduction_id, Money amount) {
  const TaxChallan challan = TRY(db::message_if_no_rows(load_tax_challan(conn, company_id, challan_id),
                                                         [] { return AppError::not_found("Challan not found"); }));
  const Money tax = TRY(deduction_tax(conn, company_id, deduction_id));
  // This total runs over all challans of the one deduction; challan.allocated_paise is the other
  // direction, all deductions of the one challan.
  const int64_t allocated = TRY(conn.query_i64(kDeductionAllocated, {deduction_id}));
  // In 128 bits: stored figures of any size compare without wrapping.
  const __int128 wanted = amount.paise();
  // The exact remainder is allowed: with a tax of 1000 and 700 allocated, 300 passes and 301 is
  // refused.
  if (wanted > static_cast<__int128>(tax.paise()) - allocated)
    return validation_error("Allocation exceeds deduction balance");
  // The sum is 128 bits wide because wanted is, so no further cast is needed. A challan of 5000
  // with 4800 allocated still takes 200.
  if (wanted + challan.allocated_paise.paise() > challan.amount_paise.paise())
    return validation_error("Allocation exceeds challan balance");
  TRY(conn.execute(kUpsertAllocation, {new_uuid_v4(), company_id, challan_id, deduction_id, amount, now_rfc3339()}));
  // Read again after the upsert, since the challan loaded above still holds the old allocated
  // amount and status. A failure here or in the audit row returns an error from the transaction
  // body.
  TaxChallan after = TRY(load_tax_challan(conn, company_id, challan_id));
  TRY_OK(write_audit_log(conn, company_id, "TDS_CHALLAN", challan_id, "TDS_CHALLAN_ALLOCATED",
                         "Deduction allocated to challan working"));
  return after;
}

constexpr Grant kCreate{Module::TdsTcs, Action::Create};
constexpr Grant kView{Module::TdsTcs, Action::View};
constexpr Grant kEdit{Module::TdsTcs, Action::Edit};

}  // namespace

// The SQL takes the challan id first and the company second, the reverse of the parameters. Both
// are text, so swapping them would still compile and simply find nothing.
Result<TaxChallan> load_tax_challan(const db::Connection& conn, std::string_view company_id,
                                    std::string_view challan_id) {
  return conn.query_one(kLoadChallan, {challan_id, company_id}, ChallanMapper());
}

// The labels are only compared, not checked: an unknown quarter or tax type gives an empty list,
// not an error.
Result<std::vector<TaxChallan>> query_tax_challans(const db::Connection& conn, std::string_view company_id,
                                                   std::string_view financial_year, std::string_view quarter,
                                                   std::string_view tax_type) {
  return conn.query_all(kQueryChallans, {company_id, financial_year, quarter, tax_type}, ChallanMapper());
}

Result<TaxChallan> create_tax_challan(const db::Connection& conn, std::string_view company_id, ChallanInput input) {
  TRY_OK(check_challan(input));
  return insert_challan(conn, company_id, input);
}

Result<std::vector<TaxChallan>> list_tax_challans(const db::Connection& conn, std::string_view company_id,
                                                  const std::string& financial_year, const std::string& quarter,
                                                  const std::string& tax_type) {
  return query_tax_challans(conn, company_id, financial_year, quarter, tax_type);
}

// The sign is tested here because the balance tests only refuse amounts that are too large: -50
// would pass both and shrink the stored row.
Result<TaxChallan> allocate_challan_amount(const db::Connection& conn, std::string_view company_id,
                                           std::string_view challan_id, std::string_view deduction_id,
                                           Money amount_paise) {
  if (amount_paise < Money(1)) return validation_error("Allocation must be positive");
  // A savepoint in the command's transaction; its own for a direct caller.
  return db::in_transaction(
      conn, [&] { return allocate_in_transaction(conn, company_id, challan_id, deduction_id, amount_paise); });
}

// Adds the argument's amount bound for the command path; a direct caller of
// allocate_challan_amount does not pass through it.
Result<TaxChallan> allocate_tax_challan(const db::Connection& conn, std::string_view company_id,
                                        const std::string& challan_id, const std::string& deduction_id,
                                        Money amount_paise) {
  TRY_OK(codec::check_amount_argument("amountPaise", amount_paise.paise()));
  return allocate_challan_amount(conn, company_id, challan_id, deduction_id, amount_paise);
}

void register_tax_challans(Registry& registry) {
  bind_company_command(registry, "create_tax_challan", &create_tax_challan,
                       {.grant = kCreate, .writes = true, .refuses_team_client = true});
  bind_company_command(registry, "list_tax_challans", &list_tax_challans, {.grant = kView});
  bind_company_command(registry, "allocate_tax_challan", &allocate_tax_challan,
                       {.grant = kEdit, .writes = true, .refuses_team_client = true});
}

}  // namespace korva
