// The name lookups of a Tally import: letter case ignored, the company's own
// rows only, one statement per lookup reused call after call, and a failed
// query reported as the Db error rather than "not found".
#include "exchange/tally_name_lookups.h"

#include <gtest/gtest.h>

#include "support/books_fixture.h"

namespace korva::testing {
namespace {

class TallyNameLookupsTest : public BooksTest {};

TEST_F(TallyNameLookupsTest, NamesAndCodesAreFoundWithoutRegardToLetterCaseCallAfterCall) {
  add_ledger("Mehta & Sons");
  create_item("Cotton Shirt");
  exec("INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at, updated_at)"
       " SELECT 'other', 'other-company', 'Elsewhere', group_id, party_type, created_at, updated_at FROM ledgers"
       " WHERE name = 'Mehta & Sons'");
  db::Connection conn = company_db();
  auto lookups = TallyNameLookups::prepare(conn);
  ASSERT_TRUE(lookups.has_value()) << lookups.error().debug();

  // Each lookup asked several times on its one statement.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(lookups->ledger_name_exists(company_id, "MEHTA & SONS"), true);
    EXPECT_EQ(lookups->ledger_name_exists(company_id, "Mehta"), false);
    EXPECT_EQ(lookups->ledger_name_exists(company_id, "Elsewhere"), false);  // another company's row
    EXPECT_EQ(lookups->ledger_name_exists("other-company", "elsewhere"), true);
    EXPECT_EQ(lookups->item_name_exists(company_id, "cotton shirt"), true);
    EXPECT_EQ(lookups->item_name_exists(company_id, "Mehta & Sons"), false);
    auto nos = lookups->lookup_unit_id("nos");
    ASSERT_TRUE(nos.has_value());
    EXPECT_EQ(*nos, unit_id("NOS"));
    auto none = lookups->lookup_unit_id("Nos.");
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(*none, std::nullopt);
  }
}

// A lookup whose query fails must not answer "not found": the import would
// then create a duplicate master.
TEST_F(TallyNameLookupsTest, AFailedQueryIsTheDbErrorNotAbsence) {
  db::Connection conn = company_db();
  auto lookups = TallyNameLookups::prepare(conn);
  ASSERT_TRUE(lookups.has_value());
  // The table gone from under the prepared statement.
  ASSERT_TRUE(conn.execute("ALTER TABLE units_of_measure RENAME TO units_before", {}).has_value());
  auto unit = lookups->lookup_unit_id("NOS");
  ASSERT_FALSE(unit.has_value());
  EXPECT_EQ(unit.error().kind(), AppErrorKind::Db);
  // The statement was reset and serves the next call once the table is back.
  ASSERT_TRUE(conn.execute("ALTER TABLE units_before RENAME TO units_of_measure", {}).has_value());
  EXPECT_TRUE(lookups->lookup_unit_id("NOS").value_or(std::nullopt).has_value());
}

TEST_F(TallyNameLookupsTest, PreparingOnAFileWithoutTheTablesIsTheDbError) {
  db::Connection conn = company_db();
  ASSERT_TRUE(conn.execute("ALTER TABLE units_of_measure RENAME TO units_before", {}).has_value());
  auto lookups = TallyNameLookups::prepare(conn);
  ASSERT_FALSE(lookups.has_value());
  EXPECT_EQ(lookups.error().kind(), AppErrorKind::Db);
}

}  // namespace
}  // namespace korva::testing
