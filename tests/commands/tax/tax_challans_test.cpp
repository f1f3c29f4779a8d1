// Challans and their allocation through the dispatcher: the stored challan
// and its derived status, the one refusal of the four input rules (an
// overflowing component sum included), the payment date, the duplicate
// reference, the list's order, the allocation's refusals in their order with
// nothing written, the accumulated row per pair, the audit row standing or
// falling with it, two writers racing for the last balance, and the grants.
#include "commands/tax/tax_challans.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include "commands/tax/tax_centre_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

constexpr const char* kChallanRefusal =
    "Valid type/quarter and component total equal to challan amount are required";

class TaxChallans : public TaxCentreBooks {
 protected:
  int64_t challan_rows() { return count("SELECT COUNT(*) FROM tax_challan_working"); }
  int64_t allocation_rows() { return count("SELECT COUNT(*) FROM tax_challan_allocation"); }
  std::vector<std::string> references(const std::string& quarter = "Q1", const std::string& type = "TDS",
                                      const std::string& year = "2025-26") {
    std::vector<std::string> out;
    for (const auto& c : ok("list_tax_challans", {{"financialYear", year}, {"quarter", quarter}, {"taxType", type}}))
      out.push_back(c["challan_reference"]);
    return out;
  }
};

// ---- creating and listing ----

TEST_F(TaxChallans, ANewChallanIsStoredUnallocatedWithoutAnAuditRow) {
  const json c = create_challan("CH-1", 100, {{"tax_paise", 120}, {"other_paise", -20}});
  EXPECT_EQ(c["tax_type"], "TDS");
  EXPECT_EQ(c["challan_reference"], "CH-1");
  EXPECT_TRUE(c["bsr_code"].is_null());
  EXPECT_EQ(c["payment_date"], "2025-07-05");
  EXPECT_EQ(c["amount_paise"], 100);
  EXPECT_EQ(c["tax_paise"], 120);
  EXPECT_EQ(c["other_paise"], -20);
  EXPECT_EQ(c["company_id"], company_id);
  EXPECT_EQ(c["allocated_paise"], 0);
  EXPECT_EQ(c["status"], "UNALLOCATED");
  EXPECT_EQ(count("SELECT COUNT(*) FROM tax_challan_working WHERE created_at = updated_at AND id = ?1",
                  {c["id"].get<std::string>()}),
            1);
  EXPECT_EQ(create_challan("CH-2", 5, {{"bsr_code", "0510308"}})["bsr_code"], "0510308");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE entity_type = 'TDS_CHALLAN'"), 0);
}

TEST_F(TaxChallans, BrokenRulesGiveOneRefusalInOrderAndWriteNothing) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const struct {
    const char* name;
    json change;
    const char* expected;
  } cases[] = {
      {"amount zero", {{"amount_paise", 0}, {"tax_paise", 0}}, kChallanRefusal},
      {"lower-case type", {{"tax_type", "tds"}}, kChallanRefusal},
      {"GST type", {{"tax_type", "GST"}}, kChallanRefusal},
      {"lower-case quarter", {{"quarter", "q1"}}, kChallanRefusal},
      {"fifth quarter", {{"quarter", "Q5"}}, kChallanRefusal},
      {"components short", {{"tax_paise", 90}, {"fee_paise", 9}}, kChallanRefusal},
      // Wrapped, kMax + kMax + 2 would be exactly 0 + ... = 100 - 100; such
      // components are refused as amounts before they are ever added.
      {"components overflow", {{"tax_paise", kMax}, {"interest_paise", kMax}, {"fee_paise", 2}, {"other_paise", 100}},
       "invalid args `input` for command `create_tax_challan`: Amount is too large: `interest_paise` is beyond "
       "₹10,00,000 crore"},
      {"rule before date", {{"quarter", "Q0"}, {"payment_date", "soon"}}, kChallanRefusal},
      {"no such day", {{"payment_date", "2025-02-30"}}, "Payment date must be a valid date (YYYY-MM-DD)"},
      {"other form", {{"payment_date", "05/07/2025"}}, "Payment date must be a valid date (YYYY-MM-DD)"},
  };
  for (const auto& c : cases) {
    json in = challan_input("CH-1", 100);
    in.update(c.change);
    EXPECT_EQ(err("create_tax_challan", {{"input", in}}), c.expected) << c.name;
  }
  EXPECT_EQ(challan_rows(), 0);
}

TEST_F(TaxChallans, AReferenceIsUniquePerTypeAndExactText) {
  challan("CH-1", 100);
  EXPECT_EQ(err("create_tax_challan", {{"input", challan_input("CH-1", 50)}}),
            "A TDS challan with reference CH-1 already exists");
  challan("CH-1", 100, {{"tax_type", "TCS"}});
  challan("ch-1", 100);
  challan("", 100);
  EXPECT_EQ(err("create_tax_challan", {{"input", challan_input("", 7)}}), "A TDS challan with reference  already exists");
  EXPECT_EQ(challan_rows(), 4);
}

TEST_F(TaxChallans, TheListIsOneQuarterByPaymentDateThenReference) {
  challan("B", 10, {{"payment_date", "2025-07-05"}});
  challan("C", 10, {{"payment_date", "2025-06-01"}});
  challan("A", 10, {{"payment_date", "2025-07-05"}});
  challan("Q2", 10, {{"quarter", "Q2"}});
  challan("TCS", 10, {{"tax_type", "TCS"}});
  challan("Long year", 10, {{"financial_year", "2025-2026"}});
  EXPECT_EQ(references(), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(references("Q2"), (std::vector<std::string>{"Q2"}));
  EXPECT_EQ(references("Q1", "TCS"), (std::vector<std::string>{"TCS"}));
  EXPECT_TRUE(references("Q3").empty());
  EXPECT_TRUE(references("q1").empty());
}

TEST_F(TaxChallans, StatusIsDerivedFromTheAllocationsAtEveryRead) {
  const std::string id = challan("CH-1", 1000);
  const std::string d1 = plant_deduction(600), d2 = plant_deduction(600);
  auto status = [&] { return ok("list_tax_challans", {{"financialYear", "2025-26"}, {"quarter", "Q1"}, {"taxType", "TDS"}})[0]; };
  EXPECT_EQ(status()["status"], "UNALLOCATED");
  allocate(id, d1, 600);
  EXPECT_EQ(status()["status"], "PARTIALLY_ALLOCATED");
  EXPECT_EQ(allocate(id, d2, 400)["status"], "FULLY_ALLOCATED");
  // Only a row written outside the command can take a challan past its amount.
  exec("UPDATE tax_challan_allocation SET amount_paise = amount_paise + 1 WHERE deduction_id = ?1", {d2});
  EXPECT_EQ(status()["status"], "EXCESS_CHALLAN");
  EXPECT_EQ(status()["allocated_paise"], 1001);
}

// ---- allocation ----

TEST_F(TaxChallans, AllocationRefusalsComeInTheirOrderAndWriteNothing) {
  const std::string id = challan("CH-1", 1000);
  const std::string small = plant_deduction(600);
  const std::string foreign = plant_deduction(600, "2025-05-10", "TDS", "", "another-company");
  exec("INSERT INTO tax_challan_working (id, company_id, tax_type, challan_reference, payment_date, amount_paise,"
       " tax_paise, financial_year, quarter, created_at, updated_at)"
       " VALUES ('foreign-challan', 'another-company', 'TDS', 'X', '2025-07-05', 1000, 1000, '2025-26', 'Q1', 'x', 'x')");
  const struct {
    const char* name;
    std::string challan, deduction;
    int64_t amount;
    const char* expected;
  } cases[] = {
      {"amount before the challan", "no-such-challan", small, 0, "Allocation must be positive"},
      {"negative", id, small, -5, "Allocation must be positive"},
      // Were: the generic database text.
      {"challan before the deduction", "no-such-challan", "no-such-deduction", 1, "Challan not found"},
      {"another company's challan", "foreign-challan", small, 1, "Challan not found"},
      {"no such deduction", id, "no-such-deduction", 1, "Deduction not found"},
      {"another company's deduction", id, foreign, 1, "Deduction not found"},
      {"above both balances", id, small, 1001, "Allocation exceeds deduction balance"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refuse_allocation(c.challan, c.deduction, c.amount), c.expected) << c.name;
  allocate(id, plant_deduction(900), 900);
  EXPECT_EQ(refuse_allocation(id, small, 101), "Allocation exceeds challan balance");
  EXPECT_EQ(allocation_rows(), 1);
  EXPECT_EQ(audit_count("TDS_CHALLAN_ALLOCATED"), 1);
}

TEST_F(TaxChallans, BothBalancesBoundTheAmountAndAnExactOnePasses) {
  const std::string id = challan("CH-1", 1000);
  const std::string d = plant_deduction(600);
  const json after = allocate(id, d, 600);
  EXPECT_EQ(after["allocated_paise"], 600);
  EXPECT_EQ(after["status"], "PARTIALLY_ALLOCATED");
  EXPECT_EQ(refuse_allocation(id, d, 1), "Allocation exceeds deduction balance");
  // The deduction's balance counts every challan: split over two, the
  // second takes only what the first left.
  const std::string split = plant_deduction(500);
  const std::string other = challan("CH-2", 1000);
  allocate(other, split, 300);
  EXPECT_EQ(refuse_allocation(id, split, 201), "Allocation exceeds deduction balance");
  EXPECT_EQ(allocate(id, split, 200)["allocated_paise"], 800);
  // Types and periods are not compared: a TCS deduction of another quarter
  // is covered by this TDS challan of Q1, up to exactly its balance.
  const std::string tcs = plant_deduction(200, "2025-11-20", "TCS");
  const json full = allocate(id, tcs, 200);
  EXPECT_EQ(full["allocated_paise"], 1000);
  EXPECT_EQ(full["status"], "FULLY_ALLOCATED");
}

TEST_F(TaxChallans, RepeatedAllocationsOfAPairAccumulateInTheFirstRow) {
  const std::string id = challan("CH-1", 1000);
  const std::string d = plant_deduction(600);
  allocate(id, d, 200);
  exec("UPDATE tax_challan_allocation SET created_at = '2025-01-01T00:00:00Z'");
  const std::string first = *text("SELECT id FROM tax_challan_allocation");
  EXPECT_EQ(allocate(id, d, 300)["allocated_paise"], 500);
  EXPECT_EQ(allocation_rows(), 1);
  EXPECT_EQ(count("SELECT amount_paise FROM tax_challan_allocation"), 500);
  EXPECT_EQ(text("SELECT id FROM tax_challan_allocation"), first);
  EXPECT_EQ(text("SELECT created_at FROM tax_challan_allocation"), "2025-01-01T00:00:00Z");
  std::vector<AuditRow> rows;
  for (const AuditRow& r : audit_rows())
    if (r.entity_type == "TDS_CHALLAN") rows.push_back(r);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (AuditRow{"TDS_CHALLAN", id, "TDS_CHALLAN_ALLOCATED", "Deduction allocated to challan working",
                               "asha"}));
}

// Was: the allocation was stored and then its audit row failed, so the
// user saw an error, retried, and allocated the amount twice. Now the two
// stand or fall together.
TEST_F(TaxChallans, AFailedAuditRowLeavesNoAllocation) {
  const std::string id = challan("CH-1", 1000);
  const std::string d = plant_deduction(600);
  app.refuse_audit_rows(company_id);
  EXPECT_EQ(refuse_allocation(id, d, 600), kDbText);
  EXPECT_EQ(allocation_rows(), 0);
}

// Was: the balances were read and the row written as separate statements, so
// two writers (this window and the Team Mode server) could both read the
// last 600 paise as free and both take it. Each now holds the write lock
// from its first read: the second waits, then sees the first's amount.
TEST_F(TaxChallans, TwoWritersRacingForTheLastBalanceCannotBothTakeIt) {
  const std::string id = challan("CH-1", 1000);
  const std::string d = plant_deduction(600);
  const auto path = app.company_file(company_id);
  auto open = [&] {
    auto c = db::Connection::open_configured(path, db::kOpenReadWrite);
    EXPECT_TRUE(c) << c.error().debug();
    return std::move(*c);
  };
  db::Connection blocker = open(), first = open(), second = open();
  // Both writers start while a third holds the write lock, so neither can
  // finish before the other has begun: without the lock taken at the first
  // read, both would read the balance as free.
  auto held = db::Transaction::begin(blocker);
  ASSERT_TRUE(held);
  Result<TaxChallan> a, b;
  std::thread ta([&] { a = allocate_challan_amount(first, company_id, id, d, Money(600)); });
  std::thread tb([&] { b = allocate_challan_amount(second, company_id, id, d, Money(600)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(held->commit());
  ta.join();
  tb.join();
  EXPECT_NE(a.has_value(), b.has_value());
  const Result<TaxChallan>& loser = a ? b : a;
  ASSERT_FALSE(loser.has_value());
  EXPECT_EQ(loser.error().message(), "Allocation exceeds deduction balance");
  EXPECT_EQ(count("SELECT amount_paise FROM tax_challan_allocation"), 600);
}

// ---- access ----

TEST_F(TaxChallans, GrantsAndTeamClients) {
  const std::string id = challan("CH-1", 1000);
  const std::string d = plant_deduction(600);
  expect_permission_refusals(
      {{"create_tax_challan", "TDS_TCS", "CREATE", Scope::Company,
        [&](const std::string& c) { return json{{"companyId", c}, {"input", challan_input("X", 1)}}; }},
       {"list_tax_challans", "TDS_TCS", "VIEW", Scope::Company,
        [](const std::string& c) {
          return json{{"companyId", c}, {"financialYear", "2025-26"}, {"quarter", "Q1"}, {"taxType", "TDS"}};
        }},
       {"allocate_tax_challan", "TDS_TCS", "EDIT", Scope::Company,
        [](const std::string& c) {
          return json{{"companyId", c}, {"challanId", "x"}, {"deductionId", "y"}, {"amountPaise", 1}};
        }}},
      [](TestApp& a) { return a.add_company({.name = "Guarded Co", .with_file = true}); });
  app.log_out();
  EXPECT_EQ(refuse_allocation(id, d, 1), "Authentication required.");
  app.log_in(owner_id);
  become_team_client();
  // A team client writes nothing locally, before anything is looked up; it may still read.
  EXPECT_EQ(refuse_allocation("no-such-challan", "no-such-deduction", 0),
            "Server connection is required to post this voucher.");
  EXPECT_EQ(err("create_tax_challan", {{"input", challan_input("CH-9", 1)}}),
            "Server connection is required to post this voucher.");
  EXPECT_EQ(references(), (std::vector<std::string>{"CH-1"}));
  EXPECT_EQ(allocation_rows(), 0);
}

}  // namespace
}  // namespace korva::testing
