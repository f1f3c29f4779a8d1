// The GSTR workings as a stored format, and the statements they run.
//
// Tax working preparation keeps a working's value-tree text as its summary
// and the reconciliation reads it back by key: the golden texts below fix
// the keys, their byte order at every level, the JSON types and the nulls.
#include "reports/gstr_workings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/company_connections.h"
#include "reports/gstr_fixture.h"
#include "support/query_plans.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Compares the whole text rather than parsed JSON, because parsing would hide a change in key
// order. The lists left unset (b2c, credit_notes, debit_notes) must still appear as empty arrays,
// not drop out.
TEST(GstrValueTree, Gstr1WorkingIsStoredWithSortedKeysAtEveryLevel) {
  Gstr1Working w;
  w.from_date = "2024-05-01";
  w.to_date = "2024-05-31";
  // The row is filled by position, so its values follow the declaration order of the fields while
  // the stored keys are sorted. The total adds up: 100000 + 2500 + 9000 + 9000 + 0 - 40 = 120460,
  // with the negative round-off keeping its sign in the text.
  w.b2b.push_back(GstRegisterRow{"v-1", "SI/7", "2024-05-10", "Kaveri Stores", "27AAACR5055K1Z5", "Maharashtra",
                                 Money(100000), Money(2500), Money(9000), Money(9000), Money(0), Money(-40),
                                 Money(120460), "B2B", true, false, false});
  // The rate is in basis points: 1800 is 18%, so 100000 bears 18000 of tax, split 9000 and 9000,
  // for a total of 118000.
  w.hsn_summary.push_back(HsnSummaryRow{"8471", "Widget", "NOS", Quantity(1000), Money(100000), Rate(1800),
                                        Money(9000), Money(9000), Money(0), Money(118000)});
  // A voucher type with no documents keeps its row with a count of 0, and its missing first and
  // last numbers are written as null rather than left out.
  w.document_summary = {{"SALES", 1, "SI/7", "SI/7"},
                        {"CREDIT_NOTE", 0, std::nullopt, std::nullopt},
                        {"DEBIT_NOTE", 0, std::nullopt, std::nullopt}};
  w.nil_exempt = {{"INTRA_B2B", Money(2500)}};
  EXPECT_EQ(value_tree(w),
            R"({"b2b":[{"cgst_paise":9000,"classification":"B2B","gstin":"27AAACR5055K1Z5","igst_paise":0,)"
            R"("is_interstate":false,"is_intrastate":true,"is_purchase_side":false,"non_taxable_paise":2500,)"
            R"("party_name":"Kaveri Stores",)"
            R"("place_of_supply":"Maharashtra","round_off_paise":-40,"sgst_paise":9000,"taxable_paise":100000,)"
            R"("total_paise":120460,"voucher_date":"2024-05-10","voucher_id":"v-1","voucher_number":"SI/7"}],)"
            R"("b2c":[],"credit_notes":[],"debit_notes":[],)"
            R"("document_summary":[{"count":1,"first_number":"SI/7","last_number":"SI/7","voucher_type":"SALES"},)"
            R"({"count":0,"first_number":null,"last_number":null,"voucher_type":"CREDIT_NOTE"},)"
            R"({"count":0,"first_number":null,"last_number":null,"voucher_type":"DEBIT_NOTE"}],)"
            R"("from_date":"2024-05-01",)"
            R"("hsn_summary":[{"cgst_paise":9000,"description":"Widget","gst_rate_basis_points":1800,"hsn_sac":"8471",)"
            R"("igst_paise":0,"quantity_scaled":1000,"sgst_paise":9000,"taxable_paise":100000,"total_paise":118000,)"
            R"("unit_code":"NOS"}],"nil_exempt":[{"non_taxable_paise":2500,"supply_type":"INTRA_B2B"}],)"
            R"("to_date":"2024-05-31"})");
}

// The figures only identify fields and do not add up as a real return would. The two dates are
// fields 1 and 2, so the first amount is 3; the last one is negative to show that a net input
// figure keeps its sign.
TEST(GstrValueTree, Gstr3bWorkingStartsWithCreditNoteCgstAndEndsWithToDate) {
  // Each figure is its field's number in the working's table, so a key
  // written under another's name shows.
  Gstr3bWorking w{"2024-05-01", "2024-05-31", Money(3),  Money(4),  Money(5),  Money(6),  Money(7),  Money(8),
                  Money(9),     Money(10),    Money(11), Money(12), Money(13), Money(14), Money(15), Money(16),
                  Money(17),    Money(18),    Money(19), Money(20), Money(21), Money(22), Money(23), Money(24),
                  Money(25),    Money(26),    Money(-27)};
  EXPECT_EQ(value_tree(w),
            R"({"credit_note_cgst_paise":10,"credit_note_igst_paise":12,"credit_note_sgst_paise":11,)"
            R"("credit_note_taxable_paise":9,"debit_note_input_cgst_paise":22,"debit_note_input_igst_paise":24,)"
            R"("debit_note_input_sgst_paise":23,"debit_note_output_cgst_paise":13,"debit_note_output_igst_paise":15,)"
            R"("debit_note_output_sgst_paise":14,"from_date":"2024-05-01","input_cgst_paise":19,)"
            R"("input_igst_paise":21,"input_sgst_paise":20,"net_input_cgst_paise":25,"net_input_igst_paise":-27,)"
            R"("net_input_sgst_paise":26,"net_output_cgst_paise":16,"net_output_igst_paise":18,)"
            R"("net_output_sgst_paise":17,"output_cgst_paise":6,"output_igst_paise":8,"output_sgst_paise":7,)"
            R"("outward_interstate_taxable_paise":4,"outward_intrastate_taxable_paise":3,)"
            R"("outward_non_taxable_paise":5,"to_date":"2024-05-31"})");
  // The same working through encode_json keeps the declaration order, dates first, so the sorted
  // order belongs to value_tree alone.
  EXPECT_TRUE(codec::encode_json(w).starts_with(R"({"from_date":"2024-05-01","to_date":"2024-05-31",)"
                                                R"("outward_intrastate_taxable_paise":3,)"));
}

class GstrBuilders : public GstrBook {};

// Builds both workings directly and compares their stored text with what the dispatcher's commands
// reply for the same period.
TEST_F(GstrBuilders, StoredFormCarriesTheSameValuesAsTheReply) {
  auto conn = company_db();
  const auto gstr1 = build_gstr1_working(conn, "Maharashtra", kFrom, kTo);
  const auto gstr3b = build_gstr3b_working(conn, kFrom, kTo);
  ASSERT_TRUE(gstr1 && gstr3b);
  const auto tree1 = value_tree(*gstr1);
  const auto tree3b = value_tree(*gstr3b);
  ASSERT_TRUE(tree1 && tree3b);
  // The parsed comparison below ignores key order, so this prefix is what checks the sorting on a
  // built working.
  EXPECT_TRUE(tree1->starts_with(R"({"b2b":[{"cgst_paise":900,"classification":"B2B",)")) << *tree1;
  EXPECT_EQ(json::parse(*tree1), ok("get_gstr1_working", range()));
  EXPECT_EQ(json::parse(*tree3b), ok("get_gstr3b_working", range()));
}

TEST_F(GstrBuilders, CompanyStateIsReadTrimmedAndNeverFails) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    std::optional<std::string> read;
  };
  // The padding includes a no-break space (U+00A0) and an ideographic space (U+3000), so trimming
  // only ASCII blanks would fail here. A state that is blank after trimming reads the same as a
  // null one.
  for (const Case& c : {Case{"trimmed", "\u00a0 Goa\t", "Goa"}, Case{"blank", " \u3000", std::nullopt},
                        Case{"null", std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    set_company(c.stored, kCompanyGstin);
    EXPECT_EQ(load_company_state(*app.state().master.lock(), company_id), c.read);
  }
  // An unknown company id gives no state, just as a null column does, so the caller cannot tell
  // the two apart.
  EXPECT_EQ(load_company_state(*app.state().master.lock(), "no-such-company"), std::nullopt);
}

// No statement runs once per voucher: the three builders run the same
// statements on the book with ten more sales, and none of them scans the
// vouchers, their entries or their lines.
TEST_F(GstrBuilders, StatementsDoNotGrowWithTheVouchersAndReadByIndex) {
  auto conn = company_db();
  auto run_all = [&] {
    // The assertions sit in a lambda returning nothing because a fatal gtest assertion returns
    // from the function it is in. A failure here therefore leaves only the lambda, and the test
    // goes on with the statements recorded so far.
    return statements_run(conn, [&] {
      ASSERT_TRUE(build_gstr1_working(conn, "Maharashtra", kFrom, kTo));
      ASSERT_TRUE(build_gstr3b_working(conn, kFrom, kTo));
      ASSERT_TRUE(gst_validation_warnings(conn, "Maharashtra", kCompanyGstin, kFrom, kTo));
    });
  };
  const auto before = run_all();
  // Each added sale balances: 11800 debited to the party against 10000 of sales and 900 each of
  // CGST and SGST.
  for (int i = 0; i < 10; ++i)
    doc("SALES", "SI-X" + std::to_string(i), "2024-05-20",
        {{kaveri, 11800}, {sales, 0, 10000}, {out_cgst, 0, 900}, {out_sgst, 0, 900}});
  const auto after = run_all();
  // One statement per voucher would add at least ten to the second run.
  EXPECT_EQ(after.size(), before.size());

  for (const std::string& sql : after) {
    // Statements that do not name vouchers may scan, as they do not read the tables this test
    // guards.
    if (sql.find("vouchers") == std::string::npos) continue;
    const std::string plan = plans_of(conn, {sql});
    SCOPED_TRACE(sql + "\n" + plan);
    // SQLite's plan says SCAN for a pass over a table and SEARCH for a lookup. These are
    // substrings, so "SCAN v" also catches an unaliased "SCAN vouchers"; a new alias for one of
    // these tables in the builders' SQL needs adding here.
    for (const char* scan : {"SCAN v", "SCAN e", "SCAN il"})
      EXPECT_EQ(plan.find(scan), std::string::npos) << scan;
  }
}

// The GSTR-1 working reads each voucher's entries and each voucher's goods
// lines in their order straight from their indexes: no statement of it sorts,
// under the statistics of a large book as under the test's own.
TEST_F(GstrBuilders, Gstr1StatementsSortNothing) {
  auto conn = company_db();
  db::refresh_planner_statistics(conn);
  // The order matters: the large book's statistics are loaded into the same connection and stay
  // there, so the connection's own must be tried first.
  for (const bool large : {false, true}) {
    SCOPED_TRACE(large ? "large book's statistics" : "own statistics");
    if (large) ASSERT_TRUE(conn.exec_script(kLargeTradingBookStatistics));
    const auto run = statements_run(conn, [&] { ASSERT_TRUE(build_gstr1_working(conn, "Maharashtra", kFrom, kTo)); });
    for (const std::string& sql : run) {
      if (sql.find("vouchers") == std::string::npos) continue;
      const std::string plan = plans_of(conn, {sql});
      SCOPED_TRACE(sql + "\n" + plan);
      // SQLite reports a temporary B-tree in the plan when it must sort or group rows that no
      // index delivers in order.
      EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace korva::testing
