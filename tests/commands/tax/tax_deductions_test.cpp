// Tax deductions through the dispatcher: the journal of each flow, the tax
// rounding, every refusal in its order with nothing written, the one
// transaction of journal, row and audit row, the source-voucher and
// system-ledger look-ups, and the lock on both vouchers afterwards.
#include "commands/tax/tax_deductions.h"

#include <gtest/gtest.h>

#include <functional>

#include "commands/tax/tax_fixture.h"
#include "support/permission_fixture.h"
#include "support/query_plans.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// The tests post through the TaxBooks helpers and then read the stored tables back with SQL, so
// they check what was written and not just what the command returned. entries() gives a voucher's
// lines as comparable values; written() gives one row total, taken before a refused call and
// compared after it.
class TaxDeductions : public TaxBooks {
 protected:
  struct Entry {
    std::string ledger;
    int64_t debit, credit;
    bool operator==(const Entry&) const = default;
  };
  // The lines come in line_order, so expected vectors list the debit before the credit. A failed
  // query marks the test as failed and yields an empty vector without stopping it.
  std::vector<Entry> entries(const std::string& voucher) {
    auto rows = conn.query_all(
        "SELECT ledger_id, debit_paise, credit_paise FROM voucher_entries WHERE voucher_id = ?1 ORDER BY line_order",
        {voucher}, [](const db::Row& r) -> Result<Entry> { return Entry{*r.text(0), *r.i64(1), *r.i64(2)}; });
    EXPECT_TRUE(rows) << rows.error().debug();
    return rows.value_or(std::vector<Entry>{});
  }
  // Everything a deduction writes: vouchers, lines, numbers, rows, audit rows.
  int64_t written() {
    // A plain sum, useful only as a before-and-after pair: equal totals mean that no net row was
    // added to the counted tables.
    return written_rows() + count("SELECT (SELECT COUNT(*) FROM tax_deductions)"
                                  " + (SELECT COUNT(*) FROM audit_log WHERE entity_type = 'TAX_DEDUCTION')");
  }
};

// A rate of 100 basis points on 1000000 paise gives 1000000 x 100 / 10000 = 10000 in the four
// flows, so what differs is the ledger pair. A payable ledger is credited and a receivable one
// debited, with the party on the other side.
TEST_F(TaxDeductions, EachFlowPostsItsJournalAndRecordsTheDeduction) {
  source("PURCHASE", "PUR/24-25/00001");
  source("SALES", "INV/24-25/00001");
  struct Case {
    const char* flow;
    const char* type;
    const char* source;
    std::string debit, credit;
  } cases[] = {
      {"TDS_DEDUCTED_ON_PAYMENT", "TDS", "PUR/24-25/00001", supplier, ledger_id("TDS Payable")},
      {"TDS_DEDUCTED_ON_RECEIPT", "TDS", "INV/24-25/00001", ledger_id("TDS Receivable"), customer},
      {"TCS_COLLECTED_ON_SALE", "TCS", "INV/24-25/00001", customer, ledger_id("TCS Payable")},
      {"TCS_COLLECTED_ON_PURCHASE", "TCS", "PUR/24-25/00001", ledger_id("TCS Receivable"), supplier},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flow);
    const std::string section = add_section(c.type, "S" + std::to_string(++n), 100);
    // The party follows from the flow's name: PURCHASE or PAYMENT in it means the supplier, and
    // the flows on receipt and on sale take the customer. A flow added to the table needs a name
    // that fits this rule.
    const std::string party = std::string(c.flow).find("PURCHASE") != std::string::npos ||
                                      std::string(c.flow).find("PAYMENT") != std::string::npos
                                  ? supplier
                                  : customer;
    const json r = post_deduction(deduction(c.source, section, 1000000, c.flow, party));
    EXPECT_EQ(r["tax_amount_paise"], 10000);
    const std::string journal = r["deduction_voucher_id"];
    EXPECT_EQ(entries(journal), (std::vector<Entry>{{c.debit, 10000, 0}, {c.credit, 0, 10000}}));
    EXPECT_EQ(text("SELECT voucher_type || '|' || source || '|' || status || '|' || narration FROM vouchers"
                   " WHERE id = ?1",
                   {journal}),
              std::string("JOURNAL|SYSTEM|POSTED|") + c.type + " (" + c.flow + ") on voucher " + c.source);
    EXPECT_EQ(text("SELECT tax_type || '|' || section_id || '|' || base_amount_paise || '|' || rate_basis_points"
                   " || '|' || tax_amount_paise || '|' || party_ledger_id || '|' || deduction_voucher_id"
                   " FROM tax_deductions WHERE id = ?1",
                   {r["id"].get<std::string>()}),
              std::string(c.type) + "|" + section + "|1000000|100|10000|" + party + "|" + journal);
    const auto audit = audit_rows();
    // Has to stop the test: size() is unsigned, so with fewer than two rows the subtraction below
    // would wrap round to a huge index.
    ASSERT_GE(audit.size(), 2u);
    const AuditRow& own = audit[audit.size() - 2];  // the engine's voucher row comes last
    EXPECT_EQ(own.entity_type, "TAX_DEDUCTION");
    EXPECT_EQ(own.entity_id, r["id"].get<std::string>());
    EXPECT_EQ(own.action, "TAX_DEDUCTION_CREATED");
    EXPECT_EQ(own.summary, std::string(c.type) + " (" + c.flow + ") on voucher " + c.source);
  }
  // The inner ORDER BY sets the order of joining. TDS and TCS journals draw from one JRN series,
  // and four deductions use up the numbers 1 to 4.
  EXPECT_EQ(text("SELECT group_concat(voucher_number, ',') FROM (SELECT voucher_number FROM vouchers"
                 " WHERE voucher_type = 'JOURNAL' ORDER BY voucher_number)"),
            "JRN/24-25/00001,JRN/24-25/00002,JRN/24-25/00003,JRN/24-25/00004");
}

TEST_F(TaxDeductions, TaxIsRoundedToTheNearestPaisaHalfUp) {
  // In basis points, 12345 x 150 / 10000 = 185.175 gives 185, and 1 x 5000 / 10000 = 0.5 gives 1.
  // Half up means towards the larger number, so -1.5 becomes -1 and not -2. The INT64_MAX case
  // must come back unchanged although base times rate does not fit into 64 bits.
  struct Case {
    int64_t base, rate, tax;
  } cases[] = {{1, 5000, 1}, {12345, 150, 185}, {100, 50, 1}, {1, 4999, 0}, {-3, 5000, -1},
               {INT64_MAX, 10000, INT64_MAX}, {0, 10000, 0}};
  for (const auto& c : cases) {
    auto tax = tax_on_base(Money(c.base), Rate(c.rate));
    ASSERT_TRUE(tax) << c.base << " x " << c.rate;
    EXPECT_EQ(tax->paise(), c.tax) << c.base << " x " << c.rate;
  }
  // One source voucher serves the three calls because their sections differ; a repeat under the
  // same section would be refused as a duplicate.
  source("PURCHASE", "PUR/1");
  EXPECT_EQ(post_deduction(deduction("PUR/1", add_section("TDS", "A", 5000), 1))["tax_amount_paise"], 1);
  EXPECT_EQ(post_deduction(deduction("PUR/1", add_section("TDS", "B", 150), 12345))["tax_amount_paise"], 185);
  // 0.4999 rounds to 0. tax_on_base() returns that zero as a success, and it is the command that
  // turns it into a refusal.
  EXPECT_EQ(refuse_deduction(deduction("PUR/1", add_section("TDS", "C", 4999), 1)),
            "Computed tax amount must be greater than zero");
}

// One fault alone shows a check's text but not its place, so the closing cases combine two or more
// faults and expect the text of the earlier check.
TEST_F(TaxDeductions, RefusalsComeInTheirOrderAndWriteNothing) {
  source("PURCHASE", "PUR/1");
  const std::string tds = add_section("TDS", "194C", 100);
  const std::string tcs = add_section("TCS", "206C", 100);
  const std::string zero = add_section("TDS", "194Z", 0);
  // Takes effect after the date that deduction() fills in by default, so the section exists and is
  // active but is not yet in force.
  const std::string later = add_section("TDS", "194L", 100, "2024-07-01");
  const std::string inactive = add_section("TDS", "194I", 100);
  exec("UPDATE tax_sections SET status = 'INACTIVE' WHERE id = ?1", {inactive});
  const std::string good_party = supplier;
  // Takes the json by value, so a change made for one case does not reach base or the other cases.
  auto with = [&](json in, std::initializer_list<std::pair<const char*, json>> changes) {
    for (auto& [k, v] : changes) in[k] = v;
    return in;
  };
  // Valid as it stands, and posted for real after the loop, which shows that the refusals came
  // from the changes and the hooks.
  const json base = deduction("PUR/1", tds, 100000);
  // The before hook sets up a state that the input cannot express, and after undoes it where later
  // cases need that. set_switches() takes TDS first and TCS second; a case that turns one off must
  // turn both on again, or later cases would meet the wrong refusal. The source vouchers added by
  // hooks stay, under numbers no other case uses.
  struct Case {
    const char* name;
    json input;
    std::string expected;
    std::function<void()> before = [] {};
    std::function<void()> after = [] {};
  } cases[] = {
      {"inactive company", base, "Company " + company_id + " not found",
       [&] { app.exec("UPDATE companies SET is_active = 0 WHERE id = ?1", {company_id}); },
       [&] { app.exec("UPDATE companies SET is_active = 1 WHERE id = ?1", {company_id}); }},
      {"unknown year", with(base, {{"financial_year_id", "nope"}}), "Financial year not found"},
      {"lower-case flow", with(base, {{"flow", "tds_deducted_on_payment"}}), "Invalid tax deduction flow"},
      {"TDS off", base, "TDS is not enabled for this company", [&] { set_switches(false, true); },
       [&] { set_switches(true, true); }},
      {"TCS off", with(base, {{"flow", "TCS_COLLECTED_ON_PURCHASE"}, {"section_id", tcs}}),
       "TCS is not enabled for this company", [&] { set_switches(true, false); }, [&] { set_switches(true, true); }},
      {"zero base", with(base, {{"base_amount_paise", 0}}), "Base amount must be positive"},
      {"negative base", with(base, {{"base_amount_paise", -5}}), "Base amount must be positive"},
      {"unknown section", with(base, {{"section_id", "nope"}}), "Tax section not found"},
      {"section of the other type", with(base, {{"section_id", tcs}}), "Selected section is a TCS section, not TDS"},
      {"inactive section", with(base, {{"section_id", inactive}}), "Selected tax section is not active"},
      {"before the section", with(base, {{"section_id", later}}), "Selected tax section is not effective on this date"},
      {"zero tax", with(base, {{"section_id", zero}}), "Computed tax amount must be greater than zero"},
      {"unknown source", with(base, {{"source_voucher_id", "PUR/9"}}),
       "Source voucher 'PUR/9' not found for this company (expected a posted PURCHASE or PAYMENT voucher)"},
      {"source of a receipt-side type", with(base, {{"source_voucher_id", "INV/1"}}),
       "Source voucher 'INV/1' not found for this company (expected a posted PURCHASE or PAYMENT voucher)",
       [&] { source("SALES", "INV/1"); }},
      {"cancelled source", with(base, {{"source_voucher_id", "PUR/C"}}),
       "Source voucher 'PUR/C' not found for this company (expected a posted PURCHASE or PAYMENT voucher)",
       [&] { source("PURCHASE", "PUR/C", "2024-05-01", "CANCELLED"); }},
      {"unknown party", with(base, {{"party_ledger_id", "ghost"}}), "Ledger ghost not found"},
      {"outside the year", with(base, {{"voucher_date", "2025-04-01"}}),
       "Voucher date is outside the selected financial year"},
      // Several faults at once: the first in the order speaks.
      {"unknown year and bad flow", with(base, {{"financial_year_id", "nope"}, {"flow", "X"}}),
       "Financial year not found"},
      {"bad flow and zero base", with(base, {{"flow", "X"}, {"base_amount_paise", 0}}), "Invalid tax deduction flow"},
      {"TDS off, zero base, unknown section", with(base, {{"base_amount_paise", 0}, {"section_id", "nope"}}),
       "TDS is not enabled for this company", [&] { set_switches(false, true); }, [&] { set_switches(true, true); }},
      {"zero tax and unknown source", with(base, {{"section_id", zero}, {"source_voucher_id", "PUR/9"}}),
       "Computed tax amount must be greater than zero"},
  };
  for (auto& c : cases) {
    c.before();
    // Counted after the before hook, because a source voucher it adds is a written row too and
    // would look like a leftover of the refused command.
    const int64_t before = written();
    EXPECT_EQ(refuse_deduction(c.input), c.expected) << c.name;
    c.after();
    EXPECT_EQ(written(), before) << c.name;
  }
  // Then the duplicate: the same source, section and tax type once more.
  post_deduction(base);
  EXPECT_EQ(refuse_deduction(base), "A TDS deduction under this section has already been posted for this source voucher");
  // Another section, or the other tax type, on the same source is a new deduction.
  post_deduction(with(base, {{"section_id", add_section("TDS", "194J", 100)}}));
  post_deduction(with(base, {{"flow", "TCS_COLLECTED_ON_PURCHASE"}, {"section_id", tcs}}));
}

TEST_F(TaxDeductions, ClosedYearIsRefusedByTheEngine) {
  source("PURCHASE", "PUR/1");
  const json in = deduction("PUR/1", add_section("TDS", "194C", 100), 100000);
  // The input is complete before the year is closed, so the closed year is its one fault. The text
  // speaks of a voucher, not of a deduction, as it comes from posting the journal.
  app.exec("UPDATE financial_years SET is_closed = 1 WHERE id = ?1", {year_id});
  EXPECT_EQ(refuse_deduction(in), "Cannot post a voucher into a closed financial year");
}

TEST_F(TaxDeductions, PermissionsAndTeamClients) {
  // A row gives the command, the module and action it needs, its scope and a builder of arguments
  // for a company id. The seven input values are mere placeholders, so the permission has to be
  // decided before they are looked up.
  expect_permission_refusals(
      {{"create_tax_deduction", "TDS_TCS", "CREATE", Scope::Company,
        [](const std::string& c) { return json{{"companyId", c}, {"input", json::array({"a", "b", "c", "d", 1, "e", "f"})}}; }},
       {"tax_summary", "TDS_TCS", "VIEW", Scope::Company,
        [](const std::string& c) {
          return json{{"companyId", c}, {"taxType", "TDS"}, {"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}};
        }}},
      [](TestApp& a) { return a.add_company({.name = "Guarded Co", .with_file = true}); });
  // Logged out: nothing about the company or the year is told.
  app.log_out();
  EXPECT_EQ(refuse_deduction(deduction("PUR/1", "s", 1)), "Authentication required.");
}

// Was: the journal was committed first and the row written after, so a failed
// row left a tax journal without its deduction. Now the three stand or fall together.
TEST_F(TaxDeductions, AFailedRowOrAuditRowLeavesNoJournalNumberOrRow) {
  source("PURCHASE", "PUR/1");
  const json in = deduction("PUR/1", add_section("TDS", "194C", 100), 100000);
  const int64_t before = written();
  // RAISE(ABORT) fails the insert of the deduction row, and the journal must then be taken back
  // with it. The caller gets the general database text, not the trigger's message.
  exec("CREATE TRIGGER refuse_deduction BEFORE INSERT ON tax_deductions BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_EQ(refuse_deduction(in), kDbText);
  EXPECT_EQ(written(), before);
  // With the trigger gone the deduction row can be inserted, so the next failure falls on an audit
  // row instead.
  exec("DROP TRIGGER refuse_deduction");
  app.refuse_audit_rows(company_id);
  EXPECT_EQ(refuse_deduction(in), kDbText);
  EXPECT_EQ(written(), before);
  // The number drawn for the journal must be rolled back too, or the next journal would leave a
  // gap in the series.
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_sequences"), 0);
}

// Was: the system ledger was looked up by exact name while seeding skips a
// name present in another case, so such a company could never post.
TEST_F(TaxDeductions, SystemLedgerIsFoundWithoutCase) {
  source("PURCHASE", "PUR/1");
  const std::string payable = ledger_id("TDS Payable");
  exec("UPDATE ledgers SET name = 'Tds Payable' WHERE id = ?1", {payable});
  const json r = post_deduction(deduction("PUR/1", add_section("TDS", "194C", 100), 100000));
  // The last line is the credit, 100000 x 1% = 1000 paise, and must carry the id of the renamed
  // ledger. A second ledger seeded under the usual spelling would have another id and fail here.
  EXPECT_EQ(entries(r["deduction_voucher_id"]).back(), (Entry{payable, 0, 1000}));
}

// Was: the look-up read "no such ledger" as a failed query, so a missing
// system ledger gave the database error instead of naming the ledger. Opening
// a company seeds a missing one again, so a trigger that silently drops the
// seeded row stands in for a ledger lost while the company is open.
TEST_F(TaxDeductions, AMissingSystemLedgerIsNamedAndNothingIsPosted) {
  source("PURCHASE", "PUR/1");
  const json in = deduction("PUR/1", add_section("TDS", "194C", 100), 100000);
  const std::string payable = ledger_id("TDS Payable");
  // RAISE(IGNORE) skips the row without an error, so seeding goes on as if it had succeeded. The
  // rename below is an UPDATE, which this INSERT trigger leaves alone.
  exec("CREATE TRIGGER skip_seed BEFORE INSERT ON ledgers WHEN NEW.name = 'TDS Payable' BEGIN SELECT RAISE(IGNORE); END");
  exec("UPDATE ledgers SET name = 'Old TDS Payable' WHERE id = ?1", {payable});
  const int64_t before = written();
  EXPECT_EQ(refuse_deduction(in), "System ledger 'TDS Payable' not found \u2014 reopen the company to seed it");
  EXPECT_EQ(written(), before);
}

// Was: the first of several vouchers with the number was taken, tying the
// deduction to an arbitrary one. Now the deduction's year decides, and a
// number that still names several is refused.
TEST_F(TaxDeductions, ANumberOfSeveralVouchersIsResolvedByTheYearOrRefused) {
  const std::string this_year = source("PURCHASE", "P/1", "2024-05-01");
  add_voucher("PURCHASE", "P/1", "2023-05-01");  // of an earlier year
  const std::string section = add_section("TDS", "194C", 100);
  post_deduction(deduction("P/1", section, 100000));
  EXPECT_EQ(text("SELECT source_voucher_id FROM tax_deductions"), this_year);

  source("PURCHASE", "P/2", "2024-05-01");
  // The default flow accepts a PURCHASE or a PAYMENT as its source, so two types with one number
  // in one year both match, and neither year nor type can settle it.
  source("PAYMENT", "P/2", "2024-06-01");
  EXPECT_EQ(refuse_deduction(deduction("P/2", section, 100000)),
            "Source voucher 'P/2' matches more than one posted PURCHASE or PAYMENT voucher");
}

TEST_F(TaxDeductions, BothVouchersAreLockedAfterwards) {
  // Created through its own command, so it is a regular balanced payment; the number it was given
  // is what links the deduction to it below.
  const json payment = ok("create_simple_voucher",
                          {{"input",
                            {{"voucher_type", "PAYMENT"},
                             {"financial_year_id", year_id},
                             {"voucher_date", "2024-05-10"},
                             {"entries",
                              {{{"ledger_id", supplier}, {"debit_paise", 500000}, {"credit_paise", 0}},
                               {{"ledger_id", cash}, {"debit_paise", 0}, {"credit_paise", 500000}}}}}}});
  const json r = post_deduction(deduction(payment["voucher_number"], add_section("TDS", "194C", 100), 500000));
  const std::string locked = "This voucher has a linked TDS/TCS deduction and cannot be cancelled or edited directly.";
  for (const std::string& id : {payment["id"].get<std::string>(), r["deduction_voucher_id"].get<std::string>()}) {
    EXPECT_EQ(err("cancel_voucher", {{"id", id}}), locked);
    // Apart from the lock the edit is valid: it keeps the voucher's own type and balances at 100
    // paise on both sides. The refusal therefore comes from the linked deduction.
    EXPECT_EQ(err("update_simple_voucher",
                  {{"id", id},
                   {"input",
                    {{"voucher_type", id == payment["id"] ? "PAYMENT" : "JOURNAL"},
                     {"financial_year_id", year_id},
                     {"voucher_date", "2024-06-15"},
                     {"entries",
                      {{{"ledger_id", supplier}, {"debit_paise", 100}, {"credit_paise", 0}},
                       {{"ledger_id", cash}, {"debit_paise", 0}, {"credit_paise", 100}}}}}}}),
              locked);
  }
}

TEST_F(TaxDeductions, TheGuardAndTheDuplicateTestReadThroughTheirIndexes) {
  source("PURCHASE", "PUR/1");
  const json r = post_deduction(deduction("PUR/1", add_section("TDS", "194C", 100), 100000));
  // The two statements are written out here and must be kept in step with the queries they stand
  // for. The OR needs an index on both columns, since SQLite scans the table if one side has none.
  const std::string plans = plans_of(
      conn, {"SELECT COUNT(*) FROM tax_deductions WHERE source_voucher_id='x' OR deduction_voucher_id='x'",
             "SELECT 1 FROM tax_deductions WHERE source_voucher_id = 'x' AND section_id = 's' AND tax_type = 'TDS'"});
  EXPECT_NE(plans.find("idx_tax_deductions_source_voucher_id"), std::string::npos) << plans;
  EXPECT_NE(plans.find("idx_tax_deductions_deduction_voucher_id"), std::string::npos) << plans;
  EXPECT_EQ(plans.find("SCAN tax_deductions"), std::string::npos) << plans;
}

}  // namespace
}  // namespace korva::testing
