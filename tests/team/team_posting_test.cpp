// Team posting over HTTP against the real server on 127.0.0.1: sales
// invoices and receipts under an idempotency key, the replay of a key, its
// refusal for another type, the grants of the token's user, the refusals
// that write nothing, and the status lookup.
#include "team/team_posting.h"

#include <gtest/gtest.h>

#include "core/timestamp.h"
#include "engine/engine_fixture.h"
#include "support/permission_fixture.h"
#include "team/team_client.h"
#include "team/team_server.h"

namespace korva::testing {
namespace {

// Drives the team server's write endpoints end to end. SetUp fills the books with ledgers and an
// item, starts the server and signs asha in; the tests then send bodies that sales_input() or
// receipt_input() build and request() wraps. What the server did is read back through the
// fixture's own database queries, chiefly by taking written_rows() before a step and comparing it
// afterwards. The order in SetUp matters: post() needs the port, sign_in() needs post(), and
// request() needs the token and the ids.
class TeamPosting : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The same state as the invoices' place of supply, so the sale is taxed within one state: the
    // tests expect CGST and SGST amounts.
    app.exec("UPDATE companies SET state = 'Maharashtra' WHERE id = ?1", {company_id});
    ravi = add_ledger("Ravi Stores");
    bank = add_ledger("HDFC Current", "Bank Accounts", "NONE");
    widget = add_item("Widget", 100000);
    team::team_server_slot().set_bind_address("127.0.0.1");
    // Port 0 lets the system pick a free port, so runs do not collide. The real port is known only
    // from the endpoint in the reply, as the digits after its last colon.
    const std::string endpoint = ok("start_team_server", {{"port", 0}});
    port = static_cast<uint16_t>(std::stoi(endpoint.substr(endpoint.rfind(':') + 1)));
    token = sign_in("asha");
  }
  // The server lives in the slot that team_server_slot() returns, not in a fixture member, so it
  // has to be stopped here before the next test starts its own.
  void TearDown() override { (void)team::team_server_slot().stop(); }

  // Opens a session over HTTP and returns its token. The status check is an EXPECT because a gtest
  // ASSERT cannot be used in a function that returns a value; a reply object without a token gives
  // an empty string.
  std::string sign_in(const std::string& username, const std::string& device = "device-1") {
    const RawReply r = post("/session", {{"company_id", company_id}, {"device_id", device}, {"device_name", "Counter"},
                                         {"app_version", "0.1.13"}, {"username", username},
                                         {"password", kTestPassword}});
    EXPECT_EQ(r.status, 200) << r.text;
    return r.json().value("token", "");
  }

  RawReply post(std::string_view path, const json& body) { return raw_exchange(port, http_post(path, body.dump())); }

  // A valid invoice of one line, 2.5 units (2500 in thousandths) at 19999 paise. Without a status
  // in extra it is saved as a draft. The merge is shallow: a member in extra replaces the whole
  // member here, so passing "lines" drops the default line.
  json sales_input(json extra = json::object()) {
    json in = {{"financial_year_id", year_id},
               {"voucher_date", "2024-05-10"},
               {"customer_ledger_id", ravi},
               {"place_of_supply", "Maharashtra"},
               {"lines", json::array({{{"item_id", widget}, {"quantity_scaled", 2500}, {"rate_paise", 19999}}})}};
    in.update(extra);
    return in;
  }
  // A balanced receipt: 50000 paise debited to the bank and credited to the customer. A test that
  // changes one side has to change the other too, or the entries no longer balance.
  json receipt_input(json extra = json::object()) {
    json in = {{"voucher_type", "RECEIPT"},
               {"financial_year_id", year_id},
               {"voucher_date", "2024-05-10"},
               {"entries", json::array({{{"ledger_id", bank}, {"debit_paise", 50000}, {"credit_paise", 0}},
                                        {{"ledger_id", ravi}, {"debit_paise", 0}, {"credit_paise", 50000}}})}};
    in.update(extra);
    return in;
  }
  // Wraps an input in the members the write endpoints read. An empty as stands for the fixture's
  // own token, so an empty token cannot be sent through this helper.
  json request(const std::string& key, json input, const std::string& as = "") {
    return {{"company_id", company_id}, {"token", as.empty() ? token : as}, {"idempotency_key", key},
            {"input", std::move(input)}};
  }
  // Changes only the company and keeps the token, which gives a request whose session belongs to
  // one company while its body names another.
  static json other_company(json body, const std::string& other) {
    body["company_id"] = other;
    return body;
  }
  // Compares the whole body as text, not just the message, so an additional member or a changed
  // spacing in an error reply fails as well.
  static void expect_error(const RawReply& r, int status, const std::string& text) {
    EXPECT_EQ(r.status, status) << r.text;
    EXPECT_EQ(r.body, (json{{"error", text}}.dump())) << r.text;
  }
  int64_t jobs(const std::string& type) {
    return count("SELECT COUNT(*) FROM compliance_jobs WHERE compliance_type = ?1", {type});
  }

  // Zero until SetUp has started the server; post() is of no use before that.
  uint16_t port = 0;
  std::string token, ravi, bank, widget;
};

TEST_F(TeamPosting, APostedInvoiceSentTwiceIsBookedOnceUnderItsKey) {
  const json body = request("key-1", sales_input({{"status", "POSTED"}}));
  // The body is built once and sent twice unchanged, so the second post is a true repeat of the
  // first.
  const RawReply first = post("/sales", body);
  ASSERT_EQ(first.status, 200) << first.text;
  // Compact, every object's members in ascending order.
  EXPECT_EQ(first.body, first.json().dump());
  const json v = first.json();
  EXPECT_EQ(v["voucher_number"], "SAL/24-25/00001");
  // 2.5 times 19999 is 49997.5, taken as 49998 paise. CGST and SGST add 4500 each, which makes
  // 58998, and rounding to the whole rupee gives 59000.
  EXPECT_EQ(v["grand_total_paise"], 59000);
  // Whether a job is queued depends on the compliance settings, so only the upper bound is fixed
  // here. The exact counts are kept to show that the replay adds no second job.
  const int64_t einvoice = jobs("EINVOICE"), ewaybill = jobs("EWAYBILL");
  EXPECT_LE(einvoice, 1);
  EXPECT_LE(ewaybill, 1);
  // Taken after the first post and before the replay, so any counted row the replay wrote would
  // show as a difference.
  const int64_t rows = written_rows();

  const RawReply again = post("/sales", body);
  ASSERT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again.json()["id"], v["id"]);
  EXPECT_EQ(again.json()["voucher_number"], v["voucher_number"]);
  EXPECT_EQ(written_rows(), rows);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'SALES'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM team_idempotency_requests WHERE idempotency_key = 'key-1'"
                  " AND request_type = 'SALES'"),
            1);
  EXPECT_EQ(jobs("EINVOICE"), einvoice);
  EXPECT_EQ(jobs("EWAYBILL"), ewaybill);

  // The voucher is the session's user's and device's.
  const std::string id = v["id"];
  for (const char* column : {"created_by", "posted_by"})
    EXPECT_EQ(text("SELECT " + std::string(column) + " FROM vouchers WHERE id = ?1", {id}), owner_id) << column;
  // The request body names no device. The value can only come from the session, which sign_in()
  // opened with its default device-1.
  for (const char* column : {"created_from_device", "posted_from_device"})
    EXPECT_EQ(text("SELECT " + std::string(column) + " FROM vouchers WHERE id = ?1", {id}), "device-1") << column;
}

// A repeated key with a changed body answered the first invoice's id and
// number with the new body's totals, while only the first invoice stayed:
// the screen said "saved" for a correction that was dropped. A key now
// stands for one request, and a replay answers the invoice as stored.
TEST_F(TeamPosting, AKeyStandsForOneRequestAndItsReplayIsTheStoredInvoice) {
  const json input = sales_input({{"status", "POSTED"}});
  const RawReply first = post("/sales", request("one-key", input));
  ASSERT_EQ(first.status, 200) << first.text;
  // A receipt is booked under a second key so that the refusal below is also tried on the other
  // endpoint.
  ASSERT_EQ(post("/receipt", request("receipt-key", receipt_input())).status, 200);
  const int64_t rows = written_rows();

  json corrected = input;
  corrected["lines"][0]["rate_paise"] = 25000;
  json later = receipt_input();
  // Both sides move to 60000 together. The receipt stays balanced, so the used key is the only
  // reason left to refuse it.
  later["entries"][0]["debit_paise"] = later["entries"][1]["credit_paise"] = 60000;
  for (const auto& [path, body] : std::vector<std::pair<std::string, json>>{
           {"/sales", request("one-key", corrected)},
           {"/sales", request("one-key", sales_input())},  // the same invoice as a draft
           {"/receipt", request("receipt-key", later)}}) {
    SCOPED_TRACE(path + " " + body.dump());
    expect_error(post(path, body), 400, "Idempotency key was already used for a different request");
  }
  EXPECT_EQ(written_rows(), rows);

  // The same request sent again, its defaults spelled out and under a new
  // sign-in, is a replay even after the item's tax changed: the answer is
  // the stored invoice's, not what the input would make now.
  exec("UPDATE items SET gst_rate_basis_points = 500 WHERE id = ?1", {widget});
  // A null narration, a zero advance and an empty freight object mean the same as leaving them
  // out. The server must therefore compare what the request says, not its text, and the fresh
  // token must not count as a difference either.
  json spelled_out = input;
  spelled_out.update({{"narration", nullptr}, {"advance_applied_paise", 0}, {"freight", json::object()}});
  const RawReply replay = post("/sales", request("one-key", spelled_out, sign_in("asha")));
  ASSERT_EQ(replay.status, 200) << replay.text;
  const json was = first.json(), is = replay.json();
  for (const char* member : {"id", "voucher_number", "taxable_paise", "cgst_paise", "sgst_paise", "igst_paise",
                             "grand_total_paise", "freight_paise", "freight_gst_paise", "bill_id",
                             "advance_applied_paise", "balance_due_paise", "entries"})
    EXPECT_EQ(is[member], was[member]) << member;
  // 4500 is 9 percent of 49998, rounded. At the item's new rate of 500 basis points CGST would be
  // 2.5 percent, about 1250, so this number shows that the answer was not worked out again.
  EXPECT_EQ(is["cgst_paise"], 4500);
  EXPECT_EQ(written_rows(), rows);
}

// What was wrong: the replay of an invoice read its taxable value as the
// goods plus any freight, so freight charged without GST made the second
// answer differ from the first.
TEST_F(TeamPosting, AnInvoiceWithFreightWithoutGstReplaysItsOwnTotals) {
  const std::string freight = add_ledger("Freight Outward", "Indirect Incomes", "NONE");
  // The freight carries an amount and a ledger but no GST, so it raises the grand total without
  // raising the taxable value or the tax.
  const json input = sales_input({{"status", "POSTED"}, {"freight", {{"amount_paise", 50000}, {"ledger_id", freight}}}});
  const RawReply first = post("/sales", request("f-1", input));
  ASSERT_EQ(first.status, 200) << first.text;
  const RawReply replay = post("/sales", request("f-1", input));
  ASSERT_EQ(replay.status, 200) << replay.text;
  // The first answer and the replay are held to the same fixed numbers, so they cannot agree with
  // each other and both be wrong.
  for (const json& answer : {first.json(), replay.json()}) {
    // The goods alone. With the freight added it would read 99998.
    EXPECT_EQ(answer["taxable_paise"], 49998);
    EXPECT_EQ(answer["freight_paise"], 50000);
    // 49998 of goods, 9000 of tax and 50000 of freight make 108998, rounded to the whole rupee as
    // 109000.
    EXPECT_EQ(answer["grand_total_paise"], 109000);
  }
}

TEST_F(TeamPosting, AReceiptIsPostedAndAnsweredAsTheVoucher) {
  const RawReply r = post("/receipt", request("r-1", receipt_input()));
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.json()["voucher_type"], "RECEIPT");
  // The input has no status member: unlike an invoice, which starts as a draft, a receipt is
  // posted straight away.
  EXPECT_EQ(r.json()["status"], "POSTED");
  EXPECT_EQ(post("/receipt", request("r-1", receipt_input())).json()["id"], r.json()["id"]);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'RECEIPT'"), 1);
}

TEST_F(TeamPosting, ADraftNeedsCreateAndAPostedInvoicePostOfTheTokensUser) {
  // The role is given to meera through her membership below. That membership decides what she may
  // do in this company; the OWNER on her user record does not bring the missing right back.
  const std::string lacking = insert_role_lacking(app, "SALES", "POST");
  const std::string meera = app.add_user({.username = "meera", .role = "OWNER"});
  app.add_membership(meera, company_id, lacking);
  const std::string meera_token = sign_in("meera", "device-2");

  const RawReply draft = post("/sales", request("d-1", sales_input(), meera_token));
  ASSERT_EQ(draft.status, 200) << draft.text;
  EXPECT_EQ(draft.json()["status"], "DRAFT");
  // Compliance jobs belong to posting, so saving a draft must queue none.
  EXPECT_EQ(jobs("EINVOICE") + jobs("EWAYBILL"), 0);

  const int64_t rows = written_rows();
  expect_error(post("/sales", request("p-1", sales_input({{"status", "POSTED"}}), meera_token)), 400,
               "You do not have permission to POST SALES.");
  EXPECT_EQ(written_rows(), rows);
}

TEST_F(TeamPosting, RefusedPostsWriteNothingAndLeaveTheKeyUnknown) {
  ASSERT_EQ(post("/receipt", request("receipt-key", receipt_input())).status, 200);
  const std::string other = app.add_company({.name = "Other Co", .owner = owner_id});
  // A year with ordinary dates that belongs to the other company, so its owner is the only thing
  // wrong with it when the k-year case uses it.
  const std::string other_year = new_uuid_v4();
  app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, created_at)"
           " VALUES (?1, ?2, '2024-04-01', '2025-03-31', 1, ?3)",
           {other_year, other, now_rfc3339()});
  // Counted after the receipt, the other company and its year are in place; from here on only
  // refused requests are sent.
  const int64_t rows = written_rows();

  struct Case {
    const char* path;
    json body;
    int status;
    std::string error;
  };
  // Each case spoils one thing in a request that would otherwise pass. A key of blanks counts as
  // no key, and receipt-key is refused because a receipt already holds it. Only the bad token
  // answers 401; the other refusals answer 400.
  const std::vector<Case> cases = {
      {"/receipt", request("k-pay", receipt_input({{"voucher_type", "PAYMENT"}})), 400,
       "WRONG_COMPANY or invalid voucher type"},
      {"/sales", request("k-year", sales_input({{"financial_year_id", other_year}})), 400, kDbText},
      {"/sales", request("   ", sales_input()), 400, "Idempotency key is required for Team Mode writes"},
      {"/sales", request("receipt-key", sales_input()), 400,
       "Idempotency key was already used for a different request"},
      {"/sales", request("k-token", sales_input(), token + "x"), 401, "AUTH_REQUIRED"},
      {"/sales", json{{"company_id", company_id}}, 400, "Invalid sales request"},
      {"/sales", request("k-freight", sales_input({{"freight", {{"amount_paise", 50000}, {"ledger_id", bank}}}})), 400,
       "Shipping / Freight ledger must be under an income or expense group"},
      {"/receipt", other_company(request("k-co", receipt_input()), other), 400,
       "WRONG_COMPANY or invalid voucher type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    expect_error(post(c.path, c.body), c.status, c.error);
  }
  EXPECT_EQ(written_rows(), rows);
  // The one row is receipt-key from the start of the test. A refused request leaves its key
  // unrecorded, so the client can correct the request and send it again under the same key.
  EXPECT_EQ(count("SELECT COUNT(*) FROM team_idempotency_requests"), 1);
}

TEST_F(TeamPosting, TheStatusOfAKeyIsNullUntilItsVoucherIsPosted) {
  const json status = {{"company_id", company_id}, {"token", token}, {"idempotency_key", "s-1"}};
  const RawReply unknown = post("/request-status", status);
  EXPECT_EQ(unknown.status, 200);
  // An unknown key is not an error: the reply is 200 with the bare JSON null, which tells the
  // client that nothing was saved under it.
  EXPECT_EQ(unknown.body, "null");

  const json v = post("/sales", request("s-1", sales_input({{"status", "POSTED"}}))).json();
  const RawReply known = post("/request-status", status);
  EXPECT_EQ(known.status, 200);
  EXPECT_EQ(known.body, (json{{"status", "SAVED"}, {"version", 1}, {"voucher_id", v["id"]},
                              {"voucher_number", "SAL/24-25/00001"}}
                             .dump()));
  // The key is known by now, so the refusal shows that the token is checked even when there is an
  // answer to give.
  expect_error(post("/request-status", json{{"company_id", company_id}, {"token", "nope"}, {"idempotency_key", "s-1"}}),
               401, "AUTH_REQUIRED");
}

TEST_F(TeamPosting, ASessionRevokedAfterItsCheckPostsNothing) {
  // The token check writes "last seen" once an hour, after it has passed;
  // a trigger on that write revokes the session there, so the revocation
  // falls between the check and the engine's transaction.
  const std::string two_hours_ago = format_rfc3339(utc_now() - std::chrono::hours(2));
  // Two hours is past the hourly limit, so the next check is sure to write last_seen_at. This must
  // run before the trigger exists, or the update itself would fire it and revoke the session too
  // early.
  exec("UPDATE team_sessions SET last_seen_at = ?1", {two_hours_ago});
  // The trigger's own update touches only revoked_at, not last_seen_at, so it does not fire itself
  // again.
  exec("CREATE TRIGGER revoke_after_check AFTER UPDATE OF last_seen_at ON team_sessions WHEN NEW.revoked_at IS NULL"
       " BEGIN UPDATE team_sessions SET revoked_at = NEW.last_seen_at WHERE id = NEW.id; END");
  const int64_t rows = written_rows();

  expect_error(post("/sales", request("k-revoked", sales_input({{"status", "POSTED"}}))), 401, "AUTH_REQUIRED");
  exec("DROP TRIGGER revoke_after_check");
  // Shows that the trigger really fired. Without this the 401 above could have come from the first
  // check, and the gap between check and transaction would go untested.
  EXPECT_EQ(count("SELECT COUNT(*) FROM team_sessions WHERE revoked_at IS NOT NULL"), 1);
  EXPECT_EQ(written_rows(), rows);
  EXPECT_EQ(jobs("EINVOICE") + jobs("EWAYBILL"), 0);
  const RawReply status =
      post("/request-status", {{"company_id", company_id}, {"token", token}, {"idempotency_key", "k-revoked"}});
  expect_error(status, 401, "AUTH_REQUIRED");
}

TEST_F(TeamPosting, TheComplianceRowsOfATeamPostNameTheTeamUser) {
  // Books an e-Invoice is generated for at once (AUTOMATIC, the mock
  // provider); the local session is asha's, the team session meera's.
  app.exec("UPDATE companies SET gstin = '29ABCDE1234F1Z5' WHERE id = ?1", {company_id});
  exec("UPDATE ledgers SET gstin = '27AAACR5055K1Z5', state = 'Maharashtra' WHERE id = ?1", {ravi});
  exec("UPDATE items SET hsn_sac = '8471', gst_rate_basis_points = 1800 WHERE id = ?1", {widget});
  app.ok("update_compliance_settings", {{"input",
                                         {{"company_id", company_id},
                                          {"einvoice_status", "APPLICABLE"},
                                          {"einvoice_exempt", false},
                                          {"einvoice_mode", "AUTOMATIC"},
                                          {"ewaybill_mode", "AUTOMATIC"}}}});
  const std::string meera = app.add_user({.username = "meera", .role = "ACCOUNTANT"});
  app.add_membership(meera, company_id, "OWNER");
  // Only the team session changes hands; the local session stays asha's, so a row written under
  // the wrong session shows the wrong name.
  const std::string meera_token = sign_in("meera", "device-2");

  // Each voucher's compliance rows as "ACTION by user".
  auto compliance_rows = [&](const std::string& voucher_id) {
    // A row without a user is listed as "(nobody)", so a missing name fails the comparison with a
    // readable text.
    std::vector<std::string> out;
    for (const AuditRow& row : audit_rows())
      if (row.entity_type == "COMPLIANCE" && row.entity_id == voucher_id)
        out.push_back(row.action + " by " + row.performed_by.value_or("(nobody)"));
    // Sorting makes the comparison independent of the order the rows were written in, while
    // repeated entries still count: two EINVOICE_GENERATED rows are expected, not one.
    std::ranges::sort(out);
    return out;
  };
  const RawReply team = post("/sales", request("c-1", sales_input({{"status", "POSTED"}}), meera_token));
  ASSERT_EQ(team.status, 200) << team.text;
  EXPECT_EQ(compliance_rows(team.json()["id"]),
            (std::vector<std::string>{"EINVOICE_GENERATED by meera", "EINVOICE_GENERATED by meera",
                                      "EINVOICE_QUEUED by meera", "EWAYBILL_QUEUED by meera"}));

  // The same input through the local command is the counterpart: the same four actions, now under
  // the local session's user.
  const std::string local = ok("create_sales_invoice", {{"input", sales_input({{"status", "POSTED"}})}})["id"];
  EXPECT_EQ(compliance_rows(local),
            (std::vector<std::string>{"EINVOICE_GENERATED by asha", "EINVOICE_GENERATED by asha",
                                      "EINVOICE_QUEUED by asha", "EWAYBILL_QUEUED by asha"}));
}

}  // namespace
}  // namespace korva::testing
