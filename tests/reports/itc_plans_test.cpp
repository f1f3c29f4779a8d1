// The access paths of ITC reconciliation over large books: the book side
// finds the posted vouchers of the dates by their index and each voucher's
// entries by its covering index, and a period's records come from their
// index in listing order, without a sort.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

#include "auth/company_gate.h"
#include "reports/itc_reconciliation.h"
#include "support/big_books.h"
#include "support/query_plans.h"
#include "support/test_app.h"

namespace korva::testing {
namespace {

TEST(ItcPlans, BooksAndRecordsAreReadByTheirIndexes) {
  TestApp app;
  const std::string owner = app.log_in_new_owner();
  const std::string company = app.add_company({.name = "Big Books", .with_file = true, .owner = owner});
  {
    auto raw = db::Connection::open_configured(app.company_file(company), db::kOpenReadWrite);
    ASSERT_TRUE(raw);
    ASSERT_TRUE(write_big_books(*raw, company, {.vouchers = 20000, .ledgers = 50}));
    ASSERT_TRUE(raw->execute("UPDATE vouchers SET voucher_type = 'PURCHASE' WHERE rowid % 3 = 0"));
    ASSERT_TRUE(raw->execute(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999)"
        " INSERT INTO itc_reconciliation_records (id, company_id, supplier_gstin, invoice_number, invoice_date,"
        " taxable_value_paise, source_period, imported_at) SELECT printf('r%05d', i), ?1, '27AAACR5055K1Z5',"
        " printf('INV-%d', i), '2022-05-01', 100, printf('P%d', i % 10), 'x' FROM n",
        {company}));
  }
  auto conn = open_company_db(app.state(), company);
  ASSERT_TRUE(conn) << conn.error().debug();

  const std::string books = plans_of(*conn, statements_run(*conn, [&] {
                                       ASSERT_TRUE(book_purchase_documents(*conn, "2022-04-01", "2023-03-31"));
                                     }));
  EXPECT_NE(books.find("idx_vouchers_type_status_date (voucher_type=? AND status=? AND voucher_date>? AND voucher_date<?)"),
            std::string::npos)
      << books;
  EXPECT_NE(books.find("idx_voucher_entries_voucher_lines (voucher_id=?)"), std::string::npos) << books;
  for (const char* scan : {"SCAN v\n", "SCAN e\n", "SCAN e0\n", "SCAN v USING"})
    EXPECT_EQ(books.find(scan), std::string::npos) << scan << "\n" << books;

  const std::string listing = plans_of(*conn, statements_run(*conn, [&] {
                                         ASSERT_TRUE(list_itc_records_classified(*conn, "P3"));
                                       }));
  EXPECT_NE(listing.find("idx_itc_records_period_order (source_period=?)"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("USE TEMP B-TREE"), std::string::npos) << listing;  // no sort of the records
}

}  // namespace
}  // namespace korva::testing
