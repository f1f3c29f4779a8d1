// The paged list of a period's ITC records through the dispatcher. Walking
// every page gives the whole list as its whole command answers it, with
// their reasons, the search and each filter narrow it, bad filters and
// cursors are refused with the user's text, a page reads the list-order
// index from the cursor on, and a page needs the whole list's grant.
#include <gtest/gtest.h>

#include "commands/gst/itc_record_pages.h"
#include "support/page_walk.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

constexpr const char* kSupplierA = "27AAAAA0000A1Z5";  // on file as a ledger's GSTIN
constexpr const char* kSupplierB = "29BBBBB1111B1Z5";  // on no ledger

class ItcRecordPages : public PageWalkTest {
 protected:
  void record(const std::string& id, const std::string& gstin, const std::string& number, const std::string& date,
              const std::string& status, const std::string& period = "052025") {
    exec("INSERT INTO itc_reconciliation_records (id, company_id, supplier_gstin, invoice_number, invoice_date,"
         " taxable_value_paise, source_period, match_status, imported_at)"
         " VALUES (?1, ?2, ?3, ?4, ?5, 100000, ?6, ?7, '2025-06-10T10:00:00Z')",
         {id, company_id, gstin, number, date, period, status});
  }

  // Six records of May 2025 and one of June. r2a and r2b share a date and a
  // number (two suppliers); r3 is of the same date, a later number.
  void plant() {
    const std::string supplier = add_ledger("Acme Supplies", "Sundry Creditors", "SUPPLIER");
    exec("UPDATE ledgers SET gstin = ?1 WHERE id = ?2", {kSupplierA, supplier});
    record("r1", kSupplierA, "INV-9", "2025-05-01", "EXACT_MATCH");
    record("r2a", kSupplierA, "INV-10", "2025-05-02", "MISSING_IN_BOOKS");
    record("r2b", kSupplierB, "INV-10", "2025-05-02", "MISSING_IN_BOOKS");
    record("r3", kSupplierB, "INV-11", "2025-05-02", "DUPLICATE");
    record("r4", kSupplierA, "A_1", "2025-05-03", "PROBABLE_MATCH");
    record("r5", kSupplierB, "AB1", "2025-05-20", "EXACT_MATCH");
    record("j1", kSupplierA, "INV-10", "2025-06-02", "EXACT_MATCH", "062025");
  }

  json args(const std::string& period = "052025") const { return {{"sourcePeriod", period}}; }
};

TEST_F(ItcRecordPages, WalkingEveryPageGivesTheWholeListWithItsReasons) {
  plant();
  const json whole = ok("list_itc_records", args());
  ASSERT_EQ(ids_of(whole), (Ids{"r1", "r2a", "r2b", "r3", "r4", "r5"}));
  ASSERT_NE(whole.at(1).at("missing_reason"), whole.at(2).at("missing_reason")) << "one supplier is on file";
  for (int64_t limit : {1, 2, 4, 50})
    EXPECT_EQ(walk("list_itc_records_page", json::object(), limit, args()), whole) << limit;
  EXPECT_EQ(ids_of(walk("list_itc_records_page", json::object(), 1, args("062025"))), (Ids{"j1"}));
  EXPECT_EQ(ids_of(walk("list_itc_records_page", json::object(), 1, args("012020"))), Ids{});
}

TEST_F(ItcRecordPages, SearchAndStatusNarrowTheList) {
  plant();
  expect_cases("list_itc_records_page",
               {
                   {{{"search", " inv-1 "}}, {"r2a", "r2b", "r3"}},
                   {{{"search", "29bbbbb"}}, {"r2b", "r3", "r5"}},  // the supplier's GSTIN
                   {{{"search", "A_1"}}, {"r4"}},  // an underscore is a character, not a wildcard
                   {{{"match_status", "MISSING_IN_BOOKS"}}, {"r2a", "r2b"}},
                   {{{"match_status", "EXACT_MATCH"}, {"search", kSupplierB}}, {"r5"}},
                   {{{"search", ""}, {"match_status", ""}}, {"r1", "r2a", "r2b", "r3", "r4", "r5"}},
               },
               args());
}

TEST_F(ItcRecordPages, BadFiltersAndCursorsAreRefusedWithClearErrors) {
  plant();
  expect_refusals(
      "list_itc_records_page",
      {
          {{{"match_status", "MATCHED"}}, json::object(),
           "Status must be one of: EXACT_MATCH, PROBABLE_MATCH, VALUE_MISMATCH, DATE_MISMATCH, MISSING_IN_BOOKS, "
           "DUPLICATE"},
          // a voucher list's cursor has two keys; this list's has three
          {json::object(), {{"cursor", encode_cursor(PageKey{{"2025-05-02", "INV-10"}, "r2a"})}},
           "The list position is not valid; open the list again from the start"},
          {json::object(), {{"limit", 0}}, "Page size must be at least 1"},
      },
      args());
}

TEST_F(ItcRecordPages, EachPageReadsThePeriodsListOrderIndexFromTheCursorOn) {
  plant();
  // Exact matches only: a page with a record missing in the books reads the
  // ledgers' GSTINs too.
  expect_index("idx_itc_records_period_order", [this](const db::Connection& conn, const PageRequest& p) {
    auto r = list_itc_records_page(conn, company_id, "052025", ItcRecordFilter{.match_status = "EXACT_MATCH"}, p);
    EXPECT_TRUE(r) << (r ? "" : r.error().debug());
    return r ? r->next_cursor : std::nullopt;
  });
}

TEST(ReconciliationPageGrants, EachPageNeedsItsWholeListsGrant) {
  const auto args = company_args({{"sourcePeriod", "052025"}, {"filter", json::object()}, {"page", json::object()}});
  expect_permission_refusals(
      {
          {"list_itc_records_page", "GST_RETURN", "VIEW", Scope::Company, args},
      },
      company_with_file);
}

}  // namespace
}  // namespace korva::testing
