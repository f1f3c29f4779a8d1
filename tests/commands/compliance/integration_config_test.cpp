// Integration configuration and GSTIN authorization through the dispatcher:
// the defaults, the refusals in order, the upserts that keep a row's id,
// the audit rows and the permission of the two writes, the loaders'
// treatment of a broken read, and the live-provider gate as a table.
#include "commands/compliance/integration_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include "support/books_fixture.h"
#include "support/permission_fixture.h"
#include "db/queries_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;


// Sends the commands through the dispatcher as a client would, so argument decoding, checks,
// storage and audit are tested together. The helpers return the reply's JSON for a success and the
// error text for a refusal.
class IntegrationConfigs : public BooksTest {
 protected:
  json set_config(json input) { return ok("set_integration_config", {{"input", std::move(input)}}); }
  std::string refuse_config(json input) { return err("set_integration_config", {{"input", std::move(input)}}); }
  json get_config(const std::string& purpose) { return ok("get_integration_config", {{"purpose", purpose}}); }
  // Works on the EINVOICE purpose only. A null message leaves the key out of the arguments, so the
  // tests that pass none show what an absent message does to the stored one.
  json set_auth(const std::string& gstin, const std::string& status, json message = nullptr) {
    json args = {{"purpose", "EINVOICE"}, {"gstin", gstin}, {"status", status}};
    if (!message.is_null()) args["message"] = message;
    return ok("set_gstin_authorization", args);
  }
  // Counts the rows of both purposes together.
  int64_t config_rows() { return count("SELECT COUNT(*) FROM gst_integration_config"); }
};

TEST_F(IntegrationConfigs, UnconfiguredCompanyGetsTheMockDefaults) {
  for (const char* purpose : {"EINVOICE", "EWAYBILL"}) {
    // Calls the dispatcher directly because the test compares the raw body: the order of the keys
    // and the nulls are part of what is checked, and parsed JSON would lose the order.
    const Reply reply = app.call("get_integration_config", with_company({{"purpose", purpose}}));
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(reply.body, R"({"company_id":")" + company_id + R"(","purpose":")" + purpose +
                              R"(","environment":"MOCK","provider":null,"gateway_base_url":null,"client_id":null,)"
                              R"("credential_source":"GATEWAY","updated_at":""})");
  }
  // The GSTIN comes back in lower case just as it was sent. The empty updated_at tells a default
  // from a stored row.
  const Reply auth = app.call("get_gstin_authorization",
                              with_company({{"purpose", "EWAYBILL"}, {"gstin", "29abcde1234f1z5"}}));
  EXPECT_EQ(auth.body, R"({"company_id":")" + company_id +
                           R"(","purpose":"EWAYBILL","gstin":"29abcde1234f1z5","status":"NOT_CONFIGURED",)"
                           R"("message":null,"updated_at":""})");
  // Reading a default doesn't store it, so a later first write is still an insert.
  EXPECT_EQ(config_rows(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM gst_gstin_authorization"), 0);
}

// The early cases break two rules at once to show which one is checked first: purpose, then
// environment, then credential source, then the presence of a URL and last its scheme. In the
// third case "gateway" is reported although the URL is missing as well.
TEST_F(IntegrationConfigs, SetRefusesInOrderAndWritesNothing) {
  // The refusal text holds an em dash, written as an escape to keep the source in ASCII.
  const std::string em = "\u2014";
  struct Case {
    json input;
    std::string text;
  } cases[] = {
      {{{"purpose", "einvoice"}, {"environment", "NOPE"}}, "Unknown integration purpose: einvoice"},
      {{{"purpose", "EINVOICE"}, {"environment", "Sandbox"}, {"credential_source", "x"}}, "Invalid environment: Sandbox"},
      {{{"purpose", "EINVOICE"}, {"environment", "SANDBOX"}, {"credential_source", "gateway"}},
       "credential_source must be GATEWAY or DIRECT"},
      {{{"purpose", "EINVOICE"}, {"environment", "SANDBOX"}},
       "SANDBOX environment requires a gateway_base_url " + em + " refusing to leave it pointing nowhere"},
      {{{"purpose", "EWAYBILL"}, {"environment", "PRODUCTION"}, {"gateway_base_url", " \u00A0\u3000"}},
       "PRODUCTION environment requires a gateway_base_url " + em + " refusing to leave it pointing nowhere"},
      {{{"purpose", "EINVOICE"}, {"environment", "SANDBOX"}, {"gateway_base_url", " https://gw.example.in"}},
       "gateway_base_url must use HTTPS for SANDBOX/PRODUCTION"},
      {{{"purpose", "EINVOICE"}, {"environment", "SANDBOX"}, {"gateway_base_url", "HTTPS://gw.example.in"}},
       "gateway_base_url must use HTTPS for SANDBOX/PRODUCTION"},
      {{{"purpose", "EINVOICE"}, {"environment", "PRODUCTION"}, {"gateway_base_url", "http://gw.example.in"}},
       "gateway_base_url must use HTTPS for SANDBOX/PRODUCTION"},
  };
  for (const Case& c : cases) EXPECT_EQ(refuse_config(c.input), c.text) << c.input.dump();
  EXPECT_EQ(config_rows(), 0);
  // Refused attempts leave no audit row either.
  EXPECT_TRUE(audit_rows().empty());
}

// A write replaces the whole configuration. A caller that wants to keep the provider or the URL
// has to send it again.
TEST_F(IntegrationConfigs, UpsertKeepsItsIdAndAnAbsentValueClearsTheStoredOne) {
  // The URL carries a user, a password, a port, a path and a query, so that the audit summary
  // checked below shows which of these parts it keeps.
  const json first = set_config({{"purpose", "EINVOICE"},
                                 {"environment", "SANDBOX"},
                                 {"provider", "Acme GSP"},
                                 {"gateway_base_url", "https://user:pw@sandbox.example.in:8443/v1?x=1"},
                                 {"client_id", "client-secret-ish"},
                                 {"credential_source", "DIRECT"}});
  EXPECT_EQ(first["environment"], "SANDBOX");
  EXPECT_EQ(first["provider"], "Acme GSP");
  EXPECT_EQ(first["client_id"], "client-secret-ish");
  EXPECT_EQ(first["credential_source"], "DIRECT");
  EXPECT_FALSE(first["updated_at"].get<std::string>().empty());
  const auto id = text("SELECT id FROM gst_integration_config");
  // Moves the time far back, so the second write's new time is visible even if both writes fall
  // within the same second.
  exec("UPDATE gst_integration_config SET updated_at = '2000-01-01T00:00:00Z'");

  // MOCK needs no URL; the one stored is cleared, and the source defaults.
  const json second = set_config({{"purpose", "EINVOICE"}, {"environment", "MOCK"}});
  // The reply of a write is the same as a later read, so a client can use it without asking again.
  EXPECT_EQ(second, get_config("EINVOICE"));
  EXPECT_TRUE(second["gateway_base_url"].is_null());
  EXPECT_TRUE(second["provider"].is_null());
  EXPECT_TRUE(second["client_id"].is_null());
  EXPECT_EQ(second["credential_source"], "GATEWAY");
  EXPECT_NE(second["updated_at"], "2000-01-01T00:00:00Z");
  EXPECT_EQ(config_rows(), 1);
  // The same id with a row count of one shows an update in place, not a delete and a new insert.
  EXPECT_EQ(text("SELECT id FROM gst_integration_config"), id);
  EXPECT_EQ(count("SELECT COUNT(*) FROM gst_integration_config WHERE access_token IS NULL AND "
                  "access_token_expires_at IS NULL"),
            1);

  // A MOCK row may keep an http:// address; the other purpose is its own row.
  set_config({{"purpose", "EWAYBILL"}, {"environment", "MOCK"}, {"gateway_base_url", "http://old.example.in"}});
  // The HTTPS rule holds for SANDBOX and PRODUCTION only, so the address is stored unchanged here.
  EXPECT_EQ(get_config("EWAYBILL")["gateway_base_url"], "http://old.example.in");
  EXPECT_EQ(config_rows(), 2);

  // The audit rows name the purpose, environment and host, never the client id.
  const auto rows = audit_rows();
  // Three successful writes, three audit rows, in the order of the writes.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].entity_type, "COMPLIANCE_SETTINGS");
  EXPECT_EQ(rows[0].action, "INTEGRATION_CONFIG_UPDATED");
  // Only the host and port of the URL reach the audit trail; "user:pw@", "/v1" and "?x=1" are
  // dropped. Without a URL the host reads "none", as in the next row.
  EXPECT_EQ(rows[0].summary, "EINVOICE integration set to SANDBOX (gateway host sandbox.example.in:8443)");
  EXPECT_EQ(rows[1].summary, "EINVOICE integration set to MOCK (gateway host none)");
  EXPECT_EQ(rows[2].summary, "EWAYBILL integration set to MOCK (gateway host old.example.in)");
  for (const AuditRow& row : rows) EXPECT_EQ(row.summary.find("client-secret"), std::string::npos);
}

// The input may also be an array by position. Two elements are enough because the remaining four
// have defaults, while one isn't, as the environment has none.
TEST_F(IntegrationConfigs, InputDecodingFollowsTheRecordRules) {
  const json stored = set_config(json::array({"EINVOICE", "MOCK"}));
  EXPECT_EQ(stored["environment"], "MOCK");
  EXPECT_EQ(stored["credential_source"], "GATEWAY");
  EXPECT_EQ(stored, get_config("EINVOICE"));
  EXPECT_EQ(refuse_config(json::array({"EINVOICE"})),
            "invalid args `input` for command `set_integration_config`: invalid length 1, expected struct "
            "SetIntegrationConfigInput with 6 elements");
  // Leaving the credential source out gives GATEWAY, but an explicit null is a decoding error. An
  // empty string does decode, and is then refused by the check of the value, with that check's own
  // text.
  EXPECT_EQ(refuse_config({{"purpose", "EINVOICE"}, {"environment", "MOCK"}, {"credential_source", nullptr}}),
            "invalid args `input` for command `set_integration_config`: invalid type: null, expected a string");
  EXPECT_EQ(refuse_config({{"purpose", "EINVOICE"}, {"environment", "MOCK"}, {"credential_source", ""}}),
            "credential_source must be GATEWAY or DIRECT");
}

// Purposes and statuses are matched exactly, so "active" is refused. The two refusals come before
// the first write and must leave the table empty.
TEST_F(IntegrationConfigs, AuthorizationUpsertKeepsItsIdAndGstinsAreExact) {
  EXPECT_EQ(err("set_gstin_authorization", {{"purpose", "GST"}, {"gstin", "X"}, {"status", "ACTIVE"}}),
            "Unknown integration purpose: GST");
  EXPECT_EQ(err("set_gstin_authorization", {{"purpose", "EINVOICE"}, {"gstin", "X"}, {"status", "active"}}),
            "Invalid GSTIN authorization status: active");
  EXPECT_EQ(count("SELECT COUNT(*) FROM gst_gstin_authorization"), 0);

  const json first = set_auth("29ABCDE1234F1Z5", "AUTHORIZATION_REQUIRED", "waiting for OTP");
  EXPECT_EQ(first["message"], "waiting for OTP");
  const auto id = text("SELECT id FROM gst_gstin_authorization");
  // No message is sent this time, and the stored "waiting for OTP" is cleared, not kept.
  const json second = set_auth("29ABCDE1234F1Z5", "ACTIVE");
  EXPECT_EQ(second["status"], "ACTIVE");
  EXPECT_TRUE(second["message"].is_null());
  EXPECT_EQ(text("SELECT id FROM gst_gstin_authorization"), id);

  // Another spelling of the same GSTIN is another row, stored as sent.
  set_auth(" 29abcde1234f1z5", "ERROR");
  EXPECT_EQ(count("SELECT COUNT(*) FROM gst_gstin_authorization"), 2);
  // Both rows are read back with their own status, so the lookup neither trims nor folds case. A
  // caller must use the same spelling for the write and the read.
  EXPECT_EQ(ok("get_gstin_authorization", {{"purpose", "EINVOICE"}, {"gstin", "29ABCDE1234F1Z5"}})["status"],
            "ACTIVE");
  EXPECT_EQ(ok("get_gstin_authorization", {{"purpose", "EINVOICE"}, {"gstin", " 29abcde1234f1z5"}})["status"],
            "ERROR");

  const auto rows = audit_rows();
  // The two refusals left no audit row; row 1 is the second write, the change to ACTIVE.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].action, "GSTIN_AUTHORIZATION_UPDATED");
  EXPECT_EQ(rows[1].summary, "EINVOICE authorization of GSTIN 29ABCDE1234F1Z5 set to ACTIVE");
}

// An unknown purpose is an error on a read too, not a default. The empty one is refused the same
// way and leaves nothing after the colon.
TEST_F(IntegrationConfigs, GetCommandsCheckThePurposeToo) {
  EXPECT_EQ(err("get_integration_config", {{"purpose", "EInvoice"}}), "Unknown integration purpose: EInvoice");
  EXPECT_EQ(err("get_gstin_authorization", {{"purpose", ""}, {"gstin", "X"}}), "Unknown integration purpose: ");
}

TEST_F(IntegrationConfigs, WriteAndItsAuditRowStandOrFallTogether) {
  // From here on the company's audit rows can't be stored. Both commands must then fail as a
  // whole: a setting saved without its audit row would show up in the counts below.
  app.refuse_audit_rows(company_id);
  EXPECT_EQ(err("set_integration_config", {{"input", {{"purpose", "EINVOICE"}, {"environment", "MOCK"}}}}), kDbText);
  EXPECT_EQ(err("set_gstin_authorization", {{"purpose", "EINVOICE"}, {"gstin", "X"}, {"status", "ACTIVE"}}), kDbText);
  EXPECT_EQ(config_rows(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM gst_gstin_authorization"), 0);
}

TEST_F(IntegrationConfigs, BrokenReadIsTheDbErrorNotTheDefault) {
  // A failed read once gave the MOCK default: only a missing row may.
  exec("DROP TABLE gst_integration_config");
  // With the table gone the query itself fails, which is different from a query that finds no row.
  // The loaders have to keep the two apart.
  exec("DROP TABLE gst_gstin_authorization");
  EXPECT_EQ(err("get_integration_config", {{"purpose", "EINVOICE"}}), kDbText);
  EXPECT_EQ(err("get_gstin_authorization", {{"purpose", "EINVOICE"}, {"gstin", "X"}}), kDbText);
}

TEST_F(IntegrationConfigs, WritesNeedComplianceSettingsEditReadsOnlyAccess) {
  // Each entry gives a command, the module and action it needs, the scope and arguments that are
  // valid, so that a refusal comes from the permission and not from the input.
  expect_permission_refusals(
      {
          {"set_integration_config", "COMPLIANCE_SETTINGS", "EDIT", Scope::Company,
           company_args({{"input", {{"purpose", "EINVOICE"}, {"environment", "MOCK"}}}})},
          {"set_gstin_authorization", "COMPLIANCE_SETTINGS", "EDIT", Scope::Company,
           company_args({{"purpose", "EINVOICE"}, {"gstin", "X"}, {"status", "ACTIVE"}})},
      },
      company_with_file);
  // A member without any compliance grant still reads the configuration.
  log_in_new_user("viewer", "VIEWER");
  // These calls run as the viewer. NOT_CONFIGURED also shows that the attempts above to set GSTIN
  // X to ACTIVE stored nothing.
  EXPECT_EQ(get_config("EINVOICE")["environment"], "MOCK");
  EXPECT_EQ(ok("get_gstin_authorization", {{"purpose", "EINVOICE"}, {"gstin", "X"}})["status"], "NOT_CONFIGURED");
}

// Crosses five environments with five statuses. MOCK lets any of these statuses through, SANDBOX
// two and PRODUCTION only ACTIVE. An environment that isn't known exactly, such as "sandbox" or an
// empty one, passes none, so a misspelt setting blocks the provider.
TEST(GstinGate, PassesByEnvironmentAndStatus) {
  const char* statuses[] = {"NOT_CONFIGURED", "AUTHORIZATION_REQUIRED", "SANDBOX_READY", "ACTIVE", "ERROR"};
  struct Case {
    std::string environment;
    // The statuses that pass in this environment; the others in the list above must be refused.
    std::vector<std::string> passing;
  } cases[] = {
      {"MOCK", {"NOT_CONFIGURED", "AUTHORIZATION_REQUIRED", "SANDBOX_READY", "ACTIVE", "ERROR"}},
      {"SANDBOX", {"SANDBOX_READY", "ACTIVE"}},
      {"PRODUCTION", {"ACTIVE"}},
      {"sandbox", {}},
      {"", {}},
  };
  for (const Case& c : cases)
    for (const char* status : statuses) {
      SCOPED_TRACE(c.environment + " / " + status);
      // By position: company, purpose, GSTIN, status, message and updated_at. The gate is called
      // on this value alone, without a database.
      const GstinAuthorization auth{"co", "EINVOICE", "29ABCDE1234F1Z5", status, std::nullopt, ""};
      const Status result = ensure_gstin_authorized(auth, c.environment);
      const bool passes = std::find(c.passing.begin(), c.passing.end(), status) != c.passing.end();
      EXPECT_EQ(result.has_value(), passes);
      if (!passes) {
        // The text names the GSTIN, the environment and the status: SANDBOX_READY under PRODUCTION
        // ends in "for PRODUCTION (SANDBOX_READY). Authorize it first."
        EXPECT_EQ(result.error().message(), "GSTIN 29ABCDE1234F1Z5 is not authorized for " + c.environment + " (" +
                                                status + "). Authorize it first.");
      }
    }
}

using IntegrationConfigStoredRow = db::testing::NamedQueries;

// No saved row is the default; an unreadable file is an error, never the
// default.
TEST_F(IntegrationConfigStoredRow, MissingRowIsTheDefault) {
  using db::testing::field_of;
  using db::testing::kDb;
  // For each loader the table gives the result with a row, without one and on an unreadable file.
  // The field compared is updated_at, because it's "t" in the stored row and empty in the default,
  // so the two can't be confused.
  check({
      {"load_integration_config",
       RUN(field_of(load_integration_config(x.c, x.id("c1"), "EINVOICE"), [](const IntegrationConfig& c) {
         return c.updated_at;
       })),
       "\"t\"", "\"\"", kDb},
      {"load_gstin_authorization",
       RUN(field_of(load_gstin_authorization(x.c, "c1", "EINVOICE", x.id("29ABCDE1234F1Z5")), [](const GstinAuthorization& a) { return a.updated_at; })),
       "\"t\"", "\"\"", kDb},
  });
}

}  // namespace
}  // namespace korva::testing
