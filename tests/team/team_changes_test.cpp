// Number reservations and narration edits over HTTP against the real server
// on 127.0.0.1: the sequence they share with posting, the version guard,
// the grants of the token's user, the refusals of a booked voucher's change
// and the audit rows.
#include "team/team_changes.h"

#include <gtest/gtest.h>

#include "engine/engine_fixture.h"
#include "support/permission_fixture.h"
#include "team/team_client.h"
#include "team/team_server.h"

namespace korva::testing {
namespace {

// Each test signs in over a socket, sends JSON requests to the server started in SetUp, then
// compares the HTTP reply with what the database holds. The fixture posts one receipt through the
// engine before the server starts, so its voucher, at version 1 with narration "first", is the
// common starting point. The token from sign-in goes into the helper requests by default, and a
// test passes another to act as a different user. Direct SQL puts the books into states such as a
// locked date or a closed year between requests.
class TeamChanges : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    bank = add_ledger("HDFC Current", "Bank Accounts", "NONE");
    ravi = add_ledger("Ravi Stores");
    receipt = ok("create_simple_voucher", {{"input", receipt_input()}})["id"];
    team::team_server_slot().set_bind_address("127.0.0.1");
    // Port 0 lets the system pick a free port, so the real one has to be read from the returned
    // endpoint: the digits after the last colon.
    const std::string endpoint = ok("start_team_server", {{"port", 0}});
    port = static_cast<uint16_t>(std::stoi(endpoint.substr(endpoint.rfind(':') + 1)));
    token = sign_in("asha");
  }
  // The slot is reached through a function rather than held by the fixture, so the server has to
  // be stopped here and not left to the fixture's destruction.
  void TearDown() override { (void)team::team_server_slot().stop(); }

  // Debit and credit both come to 20000 paise, so the voucher balances. The lock date test relies
  // on the date 2024-05-10.
  json receipt_input() {
    return {{"voucher_type", "RECEIPT"},
            {"financial_year_id", year_id},
            {"voucher_date", "2024-05-10"},
            {"narration", "first"},
            {"entries", json::array({{{"ledger_id", bank}, {"debit_paise", 20000}, {"credit_paise", 0}},
                                     {{"ledger_id", ravi}, {"debit_paise", 0}, {"credit_paise", 20000}}})}};
  }
  std::string sign_in(const std::string& username, const std::string& device = "device-1") {
    const RawReply r = post("/session", {{"company_id", company_id}, {"device_id", device}, {"device_name", "Counter"},
                                         {"app_version", "0.1.13"}, {"username", username},
                                         {"password", kTestPassword}});
    // A non-fatal check, since the fatal ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_EQ(r.status, 200) << r.text;
    return r.json().value("token", "");
  }
  RawReply post(std::string_view path, const json& body) { return raw_exchange(port, http_post(path, body.dump())); }
  // An empty `as` or `year` selects the fixture's own token or year, so an empty string itself can
  // never be sent through this helper.
  RawReply reserve(const std::string& type, const std::string& as = "", const std::string& year = "") {
    return post("/voucher-number", {{"company_id", company_id}, {"token", as.empty() ? token : as},
                                    {"financial_year_id", year.empty() ? year_id : year}, {"voucher_type", type}});
  }
  // `narration` is json rather than a string so that a test can also send null.
  RawReply edit(int64_t version, json narration, const std::string& as = "", const std::string& id = "") {
    return post("/voucher-edit", {{"company_id", company_id}, {"token", as.empty() ? token : as},
                                  {"voucher_id", id.empty() ? receipt : id}, {"expected_version", version},
                                  {"narration", std::move(narration)}});
  }
  // The whole body is compared with the dumped object, so an extra field beside "error" fails the
  // check too.
  static void expect_error(const RawReply& r, int status, const std::string& text) {
    EXPECT_EQ(r.status, status) << r.text;
    EXPECT_EQ(r.body, (json{{"error", text}}.dump())) << r.text;
  }

  uint16_t port = 0;
  std::string token, bank, ravi, receipt;
};

TEST_F(TeamChanges, ReservationsTakeConsecutiveNumbersAheadOfTheNextPost) {
  const RawReply first = reserve("SALES");
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(first.json()["voucher_number"], "SAL/24-25/00001");
  EXPECT_EQ(reserve("SALES").json()["voucher_number"], "SAL/24-25/00002");
  EXPECT_EQ(count("SELECT COUNT(*) FROM team_number_reservations WHERE voucher_type = 'SALES'"), 2);
  EXPECT_EQ(audit_rows().back().action, "VOUCHER_NUMBER_RESERVED");
  EXPECT_EQ(audit_rows().back().summary, "SALES SAL/24-25/00002");
  EXPECT_EQ(audit_rows().back().performed_by, "asha");
  // The next posted voucher of the year and type follows them.
  const json v = ok("create_simple_voucher", {{"input", receipt_input()}});
  // SetUp's receipt holds 00001, so this post gets 00002 and the reservation below 00003: posting
  // and reserving draw on one sequence. The two SALES reservations do not move it.
  EXPECT_EQ(v["voucher_number"], "RCT/24-25/00002");
  EXPECT_EQ(reserve("RECEIPT").json()["voucher_number"], "RCT/24-25/00003");

  // The first of a year from 2025.
  const std::string year_2025 = new_uuid_v4();
  app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, created_at)"
           " VALUES (?1, ?2, '2025-04-01', '2026-03-31', 0, ?3)",
           {year_2025, company_id, now_rfc3339()});
  // Two SALES numbers are already taken in 24-25, yet this one is 00001: the count is kept per
  // year as well as per type.
  EXPECT_EQ(reserve("SALES", "", year_2025).json()["voucher_number"], "SAL/25-26/00001");
}

TEST_F(TeamChanges, RefusedReservationsLeaveTheSequenceUnmoved) {
  // The role lacks only what the test needs refused; meera receives it through her membership, and
  // that refuses her although her user row says OWNER.
  const std::string lacking = insert_role_lacking(app, "SALES", "CREATE");
  const std::string meera = app.add_user({.username = "meera", .role = "OWNER"});
  app.add_membership(meera, company_id, lacking);
  const std::string meera_token = sign_in("meera", "device-2");
  // Joining the last numbers of all rows catches both a moved counter and a newly added sequence
  // row.
  const auto before = text("SELECT group_concat(last_number) FROM voucher_sequences");
  expect_error(reserve("NOT_A_TYPE"), 400, "Unknown voucher type");
  expect_error(reserve("SALES", token + "x"), 401, "AUTH_REQUIRED");
  expect_error(reserve("SALES", meera_token), 400, "You do not have permission to CREATE SALES.");
  expect_error(reserve("SALES", "", "no-such-year"), 400, kDbText);
  EXPECT_EQ(text("SELECT group_concat(last_number) FROM voucher_sequences"), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM team_number_reservations"), 0);
}

TEST_F(TeamChanges, ANarrationEditNeedsTheCurrentVersion) {
  const RawReply saved = edit(1, "second");
  ASSERT_EQ(saved.status, 200) << saved.text;
  EXPECT_EQ(saved.body, R"({"status":"SAVED","version":2})");
  EXPECT_EQ(text("SELECT narration FROM vouchers WHERE id = ?1", {receipt}), "second");
  EXPECT_EQ(text("SELECT modified_by FROM vouchers WHERE id = ?1", {receipt}), owner_id);
  // The edit request carries no device, so this value has to come from the session, which was
  // opened with "device-1".
  EXPECT_EQ(text("SELECT modified_from_device FROM vouchers WHERE id = ?1", {receipt}), "device-1");
  EXPECT_EQ(audit_rows().back(), (AuditRow{"VOUCHER", receipt, "VOUCHER_NARRATION_EDITED",
                                           "RECEIPT RCT/24-25/00001", "asha"}));

  // The first edit raised the version to 2, so repeating it with 1 is stale even though the
  // narration is the same.
  expect_error(edit(1, "second"), 409, "RECORD_CHANGED");
  // An unknown voucher gets the same answer as a stale version.
  expect_error(edit(2, "x", "", "no-such-voucher"), 409, "RECORD_CHANGED");
  // Version 2 is still accepted, which shows that the refused edits did not raise it. The null
  // narration is stored as SQL NULL, not as empty text.
  EXPECT_EQ(edit(2, nullptr).body, R"({"status":"SAVED","version":3})");
  EXPECT_EQ(text("SELECT narration FROM vouchers WHERE id = ?1", {receipt}), std::nullopt);
}

TEST_F(TeamChanges, ANarrationEditKeepsToTheRulesOfABookedVoucher) {
  const std::string lacking = insert_role_lacking(app, "RECEIPT", "EDIT");
  const std::string meera = app.add_user({.username = "meera", .role = "OWNER"});
  app.add_membership(meera, company_id, lacking);
  const std::string meera_token = sign_in("meera", "device-2");
  expect_error(edit(1, "x", meera_token), 400, "You do not have permission to EDIT RECEIPT.");
  expect_error(edit(1, "x", token + "x"), 401, "AUTH_REQUIRED");

  // The lock date equals the voucher's own date, which tests the inclusive edge of "on or before".
  exec("INSERT INTO accounting_settings (id, lock_date) VALUES (1, '2024-05-10')");
  const std::string locked = edit(1, "x").json().value("error", "");
  EXPECT_TRUE(locked.starts_with("Voucher date is on or before the accounting lock date (2024-05-10)")) << locked;
  // Each block is undone before the next is set up, so that every refusal can have only one cause.
  exec("DELETE FROM accounting_settings");

  app.exec("UPDATE financial_years SET is_closed = 1 WHERE id = ?1", {year_id});
  expect_error(edit(1, "x"), 400, "Cannot edit a voucher in a closed financial year");
  app.exec("UPDATE financial_years SET is_closed = 0 WHERE id = ?1", {year_id});

  // Changing the status by SQL leaves the version at 1, so the edit below is refused for the
  // cancellation and not with RECORD_CHANGED.
  exec("UPDATE vouchers SET status = 'CANCELLED' WHERE id = ?1", {receipt});
  expect_error(edit(1, "x"), 400, "A cancelled voucher cannot be edited");
  // After all the refusals the narration and version are still those of the first post, so none of
  // them wrote part of an edit.
  EXPECT_EQ(text("SELECT narration FROM vouchers WHERE id = ?1", {receipt}), "first");
  EXPECT_EQ(count("SELECT version FROM vouchers WHERE id = ?1", {receipt}), 1);
}

}  // namespace
}  // namespace korva::testing
