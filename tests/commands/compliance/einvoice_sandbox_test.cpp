// e-Invoice generation through the real gateway client, end to end: the
// company's configuration names SANDBOX at the fake HTTPS gateway, and
// `generate_einvoice` goes through the dispatcher, the eligibility rules,
// the provider choice, TLS to the gateway and the stored record.
#include <gtest/gtest.h>

#include "commands/compliance/compliance_fixture.h"
#include "support/fake_https.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// The prefix comes from the configured base URL, so these paths also show that the client appends
// to a base path and does not replace it.
constexpr const char* kAuthPath = "/prefix/einvoice/authenticate";
constexpr const char* kGeneratePath = "/prefix/einvoice/generate";
constexpr const char* kLookupPath = "/prefix/einvoice/by-document-details";
// Serves as the answer to the generate and to the look-up alike, so a test must make one of them
// fail to tell which one supplied the record.
const std::string kIssued = R"({"irn":"IRN-S1","ack_no":"ACK-S1","ack_date":"2024-05-10 10:00:00"})";

// Only the gateway's answers are made up. SetUp registers a successful authentication and
// generate; a test that needs another outcome registers a new answer for the same path.
class EinvoiceSandbox : public ComplianceTest {
 protected:
  void SetUp() override {
    ComplianceTest::SetUp();
    // The client has to trust the fake's own CA, or the TLS handshake fails before any request
    // arrives.
    app.state().gateway_test_ca_pem = gw.ca_pem();
    gw.on("POST", kAuthPath, FakeAnswer{.body = R"({"access_token":"tok","expires_in_seconds":3600})"});
    gw.on("POST", kGeneratePath, FakeAnswer{.body = kIssued});
    settings({{"einvoice_status", "APPLICABLE"}});
  }

  // Generation depends on both commands: the first sets environment and address, the second the
  // GSTIN's authorization. A later call replaces the earlier configuration, which the last test
  // relies on.
  void configure(const std::string& environment, const std::string& base_url, const std::string& authorization) {
    ok("set_integration_config",
       {{"input", {{"purpose", "EINVOICE"}, {"environment", environment}, {"gateway_base_url", base_url}}}});
    ok("set_gstin_authorization", {{"purpose", "EINVOICE"}, {"gstin", kCompanyGstin}, {"status", authorization}});
  }
  // The surplus slashes must be dropped when the paths are joined: "/prefix///" still has to give
  // "/prefix/einvoice/generate".
  void sandbox() { configure("SANDBOX", gw.base_url() + "/prefix///", "SANDBOX_READY"); }

  json generate(const std::string& voucher_id) { return ok("generate_einvoice", {{"voucherId", voucher_id}}); }
  int64_t records() { return *count("SELECT COUNT(*) FROM e_invoice_records"); }
  // Hides the base fixture's helper of the same name. A failed query throws at `value()`, and
  // COUNT(*) yields a row even for an empty table, so `records` can dereference the result.
  std::optional<int64_t> count(std::string_view sql) {
    return company_db().query_one(sql, {}, [](const db::Row& r) { return r.i64(0); }).value();
  }

  FakeHttpsGateway gw;
};

TEST_F(EinvoiceSandbox, GenerationStoresTheGatewaysRecordWithTheSentDocumentsFingerprint) {
  sandbox();
  const std::string id = sale();
  // Kept as raw text, because the test compares exact bytes with the body the gateway received.
  const Reply preview = app.call("build_einvoice_payload", with_company({{"voucherId", id}}));
  ASSERT_TRUE(preview.ok) << preview.body;

  const json record = generate(id);
  EXPECT_EQ(record["provider"], "GATEWAY_HTTP");
  EXPECT_EQ(record["environment"], "SANDBOX");
  EXPECT_EQ(record["is_test"], true);
  EXPECT_EQ(record["irn"], "IRN-S1");

  const std::vector<RecordedRequest> sent = gw.requests();
  // One authentication, then the generate at index 1; the assertion also guards the indexing
  // below.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].target, kGeneratePath);
  EXPECT_EQ(sent[1].body, preview.body);
  EXPECT_EQ(sent[1].get_header_value("Authorization"), "Bearer tok");
  const auto fingerprint = company_db().query_one("SELECT request_fingerprint FROM e_invoice_records WHERE id = ?1",
                                                  {record["id"].get<std::string>()},
                                                  [](const db::Row& r) { return r.text(0); });
  ASSERT_TRUE(fingerprint.has_value());
  EXPECT_EQ(*fingerprint, fnv1a64_hex(preview.body));

  // A second generation reuses the record and asks the gateway nothing.
  EXPECT_EQ(generate(id), record);
  EXPECT_EQ(gw.requests().size(), 2u);
}

TEST_F(EinvoiceSandbox, AmbiguousGenerateIsSettledByTheLookup) {
  sandbox();
  // After a 503 the gateway may or may not have issued the IRN, so the client has to look the
  // document up.
  gw.on("POST", kGeneratePath, FakeAnswer{.status = 503});
  gw.on("GET", kLookupPath, FakeAnswer{.body = kIssued});
  const std::string id = sale();
  const json record = generate(id);
  // The generate failed, so this IRN can only come from the look-up.
  EXPECT_EQ(record["irn"], "IRN-S1");
  EXPECT_EQ(records(), 1);
}

TEST_F(EinvoiceSandbox, AmbiguousGenerateWithNothingFoundStoresNothing) {
  sandbox();
  gw.on("POST", kGeneratePath, FakeAnswer{.status = 503});
  // A 404 means that the gateway knows no such document; the error reported is then that of the
  // generate, not of the look-up.
  gw.on("GET", kLookupPath, FakeAnswer{.status = 404});
  const std::string id = sale();
  EXPECT_EQ(err("generate_einvoice", {{"voucherId", id}}),
            "ambiguous provider response, verify before retrying: Generate request failed: HTTP status 503 from " +
                gw.base_url() + kGeneratePath);
  EXPECT_EQ(records(), 0);
}

TEST_F(EinvoiceSandbox, TheGateAndTheBaseUrlAreCheckedBeforeAnythingIsSent) {
  const std::string id = sale();
  configure("PRODUCTION", gw.base_url(), "SANDBOX_READY");
  EXPECT_EQ(err("generate_einvoice", {{"voucherId", id}}),
            std::string("GSTIN ") + kCompanyGstin + " is not authorized for PRODUCTION (SANDBOX_READY). Authorize it first.");
  // The configuration command refuses a blank address; a stored one (from
  // an older file) is refused at generation.
  sandbox();
  exec("UPDATE gst_integration_config SET gateway_base_url = '  ' WHERE purpose = 'EINVOICE'");
  EXPECT_EQ(err("generate_einvoice", {{"voucherId", id}}),
            "SANDBOX e-Invoice integration has no gateway_base_url configured");
  // Both refusals come so early that not even an authentication goes out.
  EXPECT_TRUE(gw.requests().empty());
  EXPECT_EQ(records(), 0);
}

}  // namespace
}  // namespace korva::testing
