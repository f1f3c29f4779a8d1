// The GST register rows as a stored format, and their access paths.
//
// A prepared GSTR-1 working nests register rows and HSN rows written the
// value-tree way, and later readers look them up by key: the golden texts
// below fix those keys, their JSON types and their nulls.
#include "reports/gst_registers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

#include "support/books_fixture.h"

namespace korva::testing {
namespace {

TEST(GstRegisterValueTree, RegisterRowWithNullsIsWrittenWithSortedKeys) {
  GstRegisterRow row{"v-1",      "SI/7",   "2024-05-10", "Cash",     std::nullopt,  std::nullopt, Money(100000),
                     Money(500), Money(0), Money(0),     Money(18000), Money(-40), Money(118460), "B2C",
                     false,      true,     false};
  EXPECT_EQ(value_tree(row),
            R"({"cgst_paise":0,"classification":"B2C","gstin":null,"igst_paise":18000,"is_interstate":true,)"
            R"("is_intrastate":false,"is_purchase_side":false,"non_taxable_paise":500,"party_name":"Cash",)"
            R"("place_of_supply":null,)"
            R"("round_off_paise":-40,"sgst_paise":0,"taxable_paise":100000,"total_paise":118460,)"
            R"("voucher_date":"2024-05-10","voucher_id":"v-1","voucher_number":"SI/7"})");
  // The reply keeps declaration order with the same values.
  EXPECT_EQ(codec::encode_json(row),
            R"({"voucher_id":"v-1","voucher_number":"SI/7","voucher_date":"2024-05-10","party_name":"Cash",)"
            R"("gstin":null,"place_of_supply":null,"taxable_paise":100000,"non_taxable_paise":500,"cgst_paise":0,)"
            R"("sgst_paise":0,"igst_paise":18000,"round_off_paise":-40,"total_paise":118460,"classification":"B2C",)"
            R"("is_intrastate":false,"is_interstate":true,"is_purchase_side":false})");
}

TEST(GstRegisterValueTree, HsnRowIsWrittenWithSortedKeys) {
  HsnSummaryRow row{"", "Loose Paper", "NOS", Quantity(-2500), Money(1000), Rate(1200),
                    Money(60), Money(60), Money(0), Money(1120)};
  EXPECT_EQ(value_tree(row),
            R"({"cgst_paise":60,"description":"Loose Paper","gst_rate_basis_points":1200,"hsn_sac":"",)"
            R"("igst_paise":0,"quantity_scaled":-2500,"sgst_paise":60,"taxable_paise":1000,"total_paise":1120,)"
            R"("unit_code":"NOS"})");
}

TEST(GstRegisterRows, PartitionKeepsExactlyB2bFirstInInputOrder) {
  auto row = [](std::string id, std::string classification) {
    GstRegisterRow r;
    r.voucher_id = std::move(id);
    r.classification = std::move(classification);
    return r;
  };
  auto [b2b, others] = partition_b2b_rows({row("1", "B2B"), row("2", "B2C"), row("3", "b2b"), row("4", "B2B")});
  std::vector<std::string> first, second;
  for (const auto& r : b2b) first.push_back(r.voucher_id);
  for (const auto& r : others) second.push_back(r.voucher_id);
  EXPECT_EQ(first, (std::vector<std::string>{"1", "4"}));
  EXPECT_EQ(second, (std::vector<std::string>{"2", "3"}));
}

// The register statement walks the posted vouchers of its types by date in register
// order and each voucher's entries through the covering index: no scan of
// the vouchers or the entries, and no sort.
class GstRegisterPlans : public BooksTest {};

TEST_F(GstRegisterPlans, StatementsReadByTheReportIndexes) {
  auto conn = company_db();
  auto captured = std::make_shared<std::vector<std::string>>();
  sqlite3_trace_v2(
      conn.raw(), SQLITE_TRACE_STMT,
      [](unsigned, void* ctx, void* p, void*) -> int {
        char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(p));
        if (sql) static_cast<std::vector<std::string>*>(ctx)->push_back(sql);
        sqlite3_free(sql);
        return 0;
      },
      captured.get());
  ASSERT_TRUE(gst_register_rows(conn, kGstSales, "2024-04-01", "2025-03-31"));
  ASSERT_TRUE(hsn_summary_rows(conn, "Goa", "2024-04-01", "2025-03-31"));
  sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr);

  size_t checked = 0;
  for (const std::string& sql : *captured) {
    if (sql.find("FROM vouchers v") == std::string::npos && sql.find("JOIN vouchers v") == std::string::npos)
      continue;
    auto steps = conn.query_all("EXPLAIN QUERY PLAN " + sql, {}, [](const db::Row& r) { return r.text(3); });
    ASSERT_TRUE(steps) << steps.error().debug();
    std::string plan;
    for (const std::string& s : *steps) plan += s + "\n";
    SCOPED_TRACE(sql + "\n" + plan);
    EXPECT_EQ(plan.find("SCAN v"), std::string::npos);
    EXPECT_EQ(plan.find("SCAN e"), std::string::npos);
    // Only the period's vouchers: of the register's one type by the type's
    // index; of two types either so or by date alone, in register order.
    const bool by_type = plan.find("idx_vouchers_type_status_date (voucher_type=? AND status=? AND voucher_date>?") !=
                         std::string::npos;
    if (sql.find("v.voucher_type = 'SALES'") != std::string::npos)
      EXPECT_TRUE(by_type);
    else
      EXPECT_TRUE(by_type || plan.find("idx_vouchers_status_date (status=? AND voucher_date>?") != std::string::npos);
    ++checked;
  }
  // The register's entries, the HSN summary's lines and its freight charges.
  EXPECT_EQ(checked, 3u);
}

}  // namespace
}  // namespace korva::testing
