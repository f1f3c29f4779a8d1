// The Team Mode read endpoints over HTTP against the real server on
// 127.0.0.1: each answers what its local command answers on the same books,
// under the access rule of that command applied to the token's user.
#include "team/team_reads.h"

#include <gtest/gtest.h>

#include "engine/engine_fixture.h"
#include "support/permission_fixture.h"
#include "team/team_client.h"
#include "team/team_server.h"

namespace korva::testing {
namespace {

// Checks the team read endpoints by asking the same question twice, once over HTTP and once
// through the local command, and comparing the two answers as JSON. SetUp books two invoices and a
// receipt with local commands, then starts the server and signs in, so both sides read the same
// books. The table from reads() pairs the endpoints with their commands and drives the comparison
// as well as the refusals; body() adds the company and the token to each entry's own members.
class TeamReads : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    app.exec("UPDATE companies SET state = 'Maharashtra' WHERE id = ?1", {company_id});
    ravi = add_ledger("Ravi Stores");
    mehta = add_ledger("Mehta & Sons");
    bank = add_ledger("HDFC Current", "Bank Accounts", "NONE");
    widget = add_item("Widget", 100000);
    // One invoice in May and one in June, so a summary of June alone has to leave one out, and the
    // sales list has more than one entry.
    for (const char* date : {"2024-05-10", "2024-06-02"})
      ok("create_sales_invoice",
         {{"input", {{"financial_year_id", year_id},
                     {"voucher_date", date},
                     {"customer_ledger_id", ravi},
                     {"place_of_supply", "Maharashtra"},
                     {"status", "POSTED"},
                     {"lines", json::array({{{"item_id", widget}, {"quantity_scaled", 2500}, {"rate_paise", 19999}}})}}},
          {"voucherNumberOverride", nullptr}});
    // A receipt of 20000 paise from the same customer, so the RECEIPT list is not empty.
    ok("create_simple_voucher",
       {{"input", {{"voucher_type", "RECEIPT"},
                   {"financial_year_id", year_id},
                   {"voucher_date", "2024-06-05"},
                   {"entries", json::array({{{"ledger_id", bank}, {"debit_paise", 20000}, {"credit_paise", 0}},
                                            {{"ledger_id", ravi}, {"debit_paise", 0}, {"credit_paise", 20000}}})}}}});
    team::team_server_slot().set_bind_address("127.0.0.1");
    const std::string endpoint = ok("start_team_server", {{"port", 0}});
    // The server was started on port 0 and got a free one; its number follows the last colon of
    // the endpoint. It must be set before sign_in(), which already posts to it.
    port = static_cast<uint16_t>(std::stoi(endpoint.substr(endpoint.rfind(':') + 1)));
    token = sign_in("asha");
  }
  void TearDown() override { (void)team::team_server_slot().stop(); }

  std::string sign_in(const std::string& username, const std::string& device = "device-1") {
    const RawReply r = post("/session", {{"company_id", company_id}, {"device_id", device}, {"device_name", "Counter"},
                                         {"app_version", "0.1.13"}, {"username", username},
                                         {"password", kTestPassword}});
    EXPECT_EQ(r.status, 200) << r.text;
    return r.json().value("token", "");
  }
  RawReply post(std::string_view path, const json& body) { return raw_exchange(port, http_post(path, body.dump())); }
  // Takes the members by value and adds the company and the token, so the entry from reads() stays
  // unchanged and can be used again with another token.
  json body(json extra, const std::string& as = "") {
    extra["company_id"] = company_id;
    extra["token"] = as.empty() ? token : as;
    return extra;
  }
  static void expect_error(const RawReply& r, int status, const std::string& text) {
    EXPECT_EQ(r.status, status) << r.text;
    EXPECT_EQ(r.body, (json{{"error", text}}.dump())) << r.text;
  }

  // One endpoint and the local command it must agree with. The two sets of arguments are kept
  // apart because their names differ, as in from_date over HTTP and fromDate locally.
  struct Read {
    const char* path;
    json members;         // beside company_id and token
    const char* command;  // the local command on the same books
    json args;
  };
  // Built on each call rather than held as a constant, because the ids of ravi and mehta exist
  // only after SetUp. Mehta has no vouchers and stands for the empty answer.
  std::vector<Read> reads() {
    return {
        {"/ledgers", {{"filter", {{"search", "s"}}}}, "list_ledgers", {{"filter", {{"search", "s"}}}}},
        {"/ledgers", json::object(), "list_ledgers", {{"filter", json::object()}}},
        {"/items", {{"filter", json::object()}}, "list_items", {{"filter", json::object()}}},
        {"/company-summary", {{"from_date", "2024-06-01"}, {"to_date", "2024-06-30"}}, "get_dashboard_summary",
         {{"fromDate", "2024-06-01"}, {"toDate", "2024-06-30"}}},
        {"/sales-list", json::object(), "list_sales_invoices", json::object()},
        {"/simple-list", {{"voucher_type", "RECEIPT"}}, "list_simple_vouchers", {{"voucherType", "RECEIPT"}}},
        {"/simple-list", {{"voucher_type", "SALES"}}, "list_simple_vouchers", {{"voucherType", "SALES"}}},
        {"/outstanding-bills", {{"party_ledger_id", ravi}}, "get_outstanding_bills_for_party",
         {{"partyLedgerId", ravi}}},
        {"/outstanding-bills", {{"party_ledger_id", mehta}}, "get_outstanding_bills_for_party",
         {{"partyLedgerId", mehta}}},
    };
  }

  uint16_t port = 0;
  std::string token, ravi, mehta, bank, widget;
};

TEST_F(TeamReads, EachEndpointAnswersWhatItsLocalCommandAnswers) {
  for (const Read& read : reads()) {
    SCOPED_TRACE(std::string(read.path) + " " + read.members.dump());
    const RawReply r = post(read.path, body(read.members));
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body, r.json().dump());  // compact, members in ascending order
    const json local = ok(read.command, read.args);
    // Compared as parsed JSON, so the order of members does not matter here; the line above the
    // local call has already fixed the order of the reply's text.
    EXPECT_EQ(r.json(), local);
    if (local.is_array()) {
      // Two empty lists would agree without proving anything, so a list must have entries.
      // Outstanding bills are let off because mehta rightly has none.
      EXPECT_FALSE(local.empty() && std::string(read.path) != "/outstanding-bills");
    }
  }
  // Exactly the dates given: a month without vouchers has no sales.
  const json june = post("/company-summary", body({{"from_date", "2024-06-01"}, {"to_date", "2024-06-30"}})).json();
  const json july = post("/company-summary", body({{"from_date", "2024-07-01"}, {"to_date", "2024-07-31"}})).json();
  // Guards against a summary that ignores its dates: June has an invoice and a receipt, July has
  // nothing.
  EXPECT_NE(june, july);
  EXPECT_EQ(july, ok("get_dashboard_summary", {{"fromDate", "2024-07-01"}, {"toDate", "2024-07-31"}}));
  // Sales invoices as voucher summaries; an unknown type lists nothing.
  EXPECT_EQ(post("/simple-list", body({{"voucher_type", "SALES"}})).json().size(), 2u);
  // An unknown voucher type is answered with an empty list and not with an error.
  EXPECT_EQ(post("/simple-list", body({{"voucher_type", "NOT_A_TYPE"}})).body, "[]");
  EXPECT_EQ(post("/outstanding-bills", body({{"party_ledger_id", mehta}})).body, "[]");
}

TEST_F(TeamReads, TheTokensUserNeedsTheLocalCommandsAccess) {
  const std::string lacking = insert_role_lacking(app, "SALES", "VIEW");
  const std::string meera = app.add_user({.username = "meera", .role = "OWNER"});
  app.add_membership(meera, company_id, lacking);
  const std::string meera_token = sign_in("meera", "device-2");
  expect_error(post("/sales-list", body(json::object(), meera_token)), 400, "You do not have permission to VIEW SALES.");
  // The right needed here follows the voucher type asked for: the same endpoint refuses SALES to
  // this user and, just below, lists RECEIPT.
  expect_error(post("/simple-list", body({{"voucher_type", "SALES"}}, meera_token)), 400,
               "You do not have permission to VIEW SALES.");
  EXPECT_EQ(post("/simple-list", body({{"voucher_type", "RECEIPT"}}, meera_token)).status, 200);
  EXPECT_EQ(post("/ledgers", body(json::object(), meera_token)).status, 200);

  // A user no longer active, or without a role here, is asked to sign in again.
  app.exec("UPDATE users SET status = 'INACTIVE' WHERE id = ?1", {meera});
  // The token was issued while meera was active, so her state is looked up again on each request.
  // Even the sales list now answers 401 and not the 400 seen above: the session is judged before
  // the permission.
  for (const Read& read : reads()) expect_error(post(read.path, body(read.members, meera_token)), 401, "AUTH_REQUIRED");
}

TEST_F(TeamReads, BadBodiesCompaniesAndTokensAreRefused) {
  const std::vector<std::pair<std::string, std::string>> invalid = {
      {"/ledgers", "Invalid ledger request"},          {"/items", "Invalid item request"},
      {"/company-summary", "Invalid summary request"}, {"/sales-list", "Invalid Sales list request"},
      {"/simple-list", "Invalid voucher list request"}, {"/outstanding-bills", "Invalid outstanding request"}};
  // Sent with raw_exchange() because post() would dump the text as a quoted JSON string, which is
  // valid JSON. The body holds neither company nor token, so the refusal comes from reading it.
  for (const auto& [path, text] : invalid) expect_error(raw_exchange(port, http_post(path, "not json")), 400, text);
  for (const Read& read : reads()) {
    SCOPED_TRACE(read.path);
    // Two separate faults: a foreign company with a good token answers 400, and a spoiled token
    // with the right company answers 401.
    json other = body(read.members);
    other["company_id"] = "other";
    expect_error(post(read.path, other), 400, "WRONG_COMPANY");
    expect_error(post(read.path, body(read.members, token + "x")), 401, "AUTH_REQUIRED");
  }
}

}  // namespace
}  // namespace korva::testing
