// The Team Mode server's replies of a sales invoice and a voucher: the local
// commands' records written with sorted members, equal as JSON to what the
// local commands answer, and fixed as golden texts (ids and instants masked).
#include "team/body_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "commands/sales/sales_invoice.h"
#include "commands/vouchers/simple_voucher.h"
#include "engine/engine_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Ids and instants differ from run to run; the rest is fixed by the books.
std::string masked(std::string text) {
  static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  static const std::regex instant(R"(\d{4}-\d{2}-\d{2}T[0-9:.]+(Z|[+-]\d{2}:\d{2}))");
  return std::regex_replace(std::regex_replace(text, uuid, "<id>"), instant, "<instant>");
}

std::string golden(const std::string& name) {
  std::ifstream in(std::string(KORVA_SOURCE_DIR) + "/tests/team/golden/" + name);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

class TeamVoucherReplies : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    app.exec("UPDATE companies SET state = 'Maharashtra' WHERE id = ?1", {company_id});
    bank = add_ledger("HDFC Current", "Bank Accounts", "NONE");
    ravi = add_ledger("Ravi Stores");
    widget = add_item("Widget", 100000);
  }
  std::string bank, ravi, widget;
};

TEST_F(TeamVoucherReplies, ASalesInvoiceIsTheLocalResultWithSortedMembers) {
  // Read from the request's text and posted by the local command's core.
  const json input = {{"financial_year_id", year_id},
                      {"voucher_date", "2024-05-10"},
                      {"customer_ledger_id", ravi},
                      {"place_of_supply", "Maharashtra"},
                      {"status", "POSTED"},
                      {"narration", "Counter sale"},
                      {"lines", {{{"item_id", widget}, {"quantity_scaled", 2500}, {"rate_paise", 19999}}}}};
  const json body = {{"company_id", company_id}, {"token", "t"}, {"idempotency_key", "k1"}, {"input", input}};
  auto request = team::read_sales_request(body.dump());
  ASSERT_TRUE(request);
  auto result = create_sales_invoice(app.state(), conn, company_id, request->input, std::nullopt);
  ASSERT_TRUE(result) << result.error().debug();

  const std::string reply = *team::write_reply(*result);
  // The command bridge answers a command with the record in declared order.
  EXPECT_EQ(json::parse(reply), json::parse(codec::encode_json(*result)));
  EXPECT_EQ(masked(reply), golden("sales_invoice_result.json"));
}

TEST_F(TeamVoucherReplies, AVoucherIsTheLocalReplyWithSortedMembers) {
  const json input = {{"voucher_type", "RECEIPT"},
                      {"financial_year_id", year_id},
                      {"voucher_date", "2024-05-10"},
                      {"narration", "Paid at the counter"},
                      {"entries",
                       {{{"ledger_id", bank}, {"debit_paise", 50000}, {"credit_paise", 0}},
                        {{"ledger_id", ravi}, {"debit_paise", 0}, {"credit_paise", 50000}}}}};
  const json local = ok("create_simple_voucher", {{"input", input}});
  auto voucher = get_simple_voucher(conn, company_id, local["id"]);
  ASSERT_TRUE(voucher) << voucher.error().debug();

  const std::string reply = *team::write_reply(*voucher);
  EXPECT_EQ(json::parse(reply), local);
  EXPECT_EQ(masked(reply), golden("voucher.json"));
}

}  // namespace
}  // namespace korva::testing
