// The e-Invoice gateway client against the fake HTTPS gateway: every outcome
// with its exact text, the token's lifetime, the exact bytes of bodies,
// queries and paths, redirects, and the choice of the client by the
// company's configuration. The frame's pure pieces (URL, form and segment
// encoding, strict reading, token expiry) are tables of their own.
#include "commands/compliance/einvoice_gateway.h"

#include <gtest/gtest.h>

#include <limits>

#include "commands/compliance/gateway_test_support.h"
#include "support/books_fixture.h"
#include "support/fake_https.h"

namespace korva::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

constexpr const char* kAuthPath = "/prefix/einvoice/authenticate";
constexpr const char* kGeneratePath = "/prefix/einvoice/generate";

// A sales invoice that passes every document check, as the encoder writes
// it (the same bytes as the document test's golden preview).
const std::string kInvoiceJson =
    R"({"source_voucher_id":"0b5f6f4e-5a43-4a57-9c0e-2d7f4a9b1c01","document_type":"INV","document_number":"SI/2024-25/1","document_date":"2024-05-10","supplier_gstin":"29ABCDE1234F1Z5","recipient_gstin":"27AAACR5055K1Z5","place_of_supply":"Maharashtra","taxable_paise":100000,"cgst_paise":9000,"sgst_paise":9000,"igst_paise":0,"other_charges_paise":0,"round_off_paise":0,"total_paise":118000,"line_items":[{"item_name":"Assam Tea","hsn_sac":"0902","quantity_scaled":2000,"unit_code":"NOS","rate_paise":30000,"taxable_paise":60000,"gst_rate_basis_points":500},{"item_name":"Filter Coffee","hsn_sac":"0901","quantity_scaled":1000,"unit_code":"NOS","rate_paise":40000,"taxable_paise":40000,"gst_rate_basis_points":1800}]})";

std::string golden_invoice_bytes() { return kInvoiceJson; }

EinvoiceDocument golden_invoice() {
  EinvoiceDocument doc;
  std::string err;
  EXPECT_TRUE(codec::FieldCodec<EinvoiceDocument>::decode(doc, json::parse(golden_invoice_bytes()), err)) << err;
  return doc;
}

const std::string kIssued = R"({"irn":"IRN-1","ack_no":"ACK-1","ack_date":"2024-05-10 10:00:00","signed_qr_code":"QR"})";

class GatewayClient : public ::testing::Test {
 protected:
  void SetUp() override { gw.on("POST", kAuthPath, token_answer("tok-1", 3600)); }

  EinvoiceGatewayProvider provider(const std::string& environment = "SANDBOX",
                                   std::chrono::milliseconds timeout = gateway::kRequestTimeout,
                                   std::optional<std::string> base = std::nullopt,
                                   std::optional<std::string> trusted = std::nullopt) {
    return EinvoiceGatewayProvider(gateway::Connection{.base_url = base.value_or(gw.base_url() + "/prefix///"),
                                                       .timeout = timeout,
                                                       .trusted_ca_pem = trusted.value_or(gw.ca_pem()),
                                                       .clock = clock.clock()},
                                   "cli-9", environment);
  }
  std::string url(std::string_view path) const { return gw.base_url() + std::string(path); }

  FakeHttpsGateway gw;
  ManualClock clock;
};

// ---- the frame's pure pieces ----

TEST(GatewayFrame, JoinedUrlKeepsThePrefixWithOneSlash) {
  struct Case {
    std::string base, joined;
  };
  for (const Case& c : std::vector<Case>{{"https://h/prefix///", "https://h/prefix/einvoice/generate"},
                                         {"https://h", "https://h/einvoice/generate"},
                                         {"https://h/", "https://h/einvoice/generate"},
                                         {"https://h/a/b/", "https://h/a/b/einvoice/generate"}})
    EXPECT_EQ(gateway::join_url(c.base, "/einvoice/generate"), c.joined) << c.base;
}

TEST(GatewayFrame, FormEncodingKeepsOnlyItsOwnSafeSet) {
  EXPECT_EQ(gateway::form_encode({{"a", "x y"}, {"b", "*-._~/?#&=+%"}, {"c", ""}, {"d", "\xE2\x82\xB9"}}),
            "a=x+y&b=*-._%7E%2F%3F%23%26%3D%2B%25&c=&d=%E2%82%B9");
}

TEST(GatewayFrame, PathSegmentIsOneSegmentAndRefusesControlCharacters) {
  struct Case {
    std::string value;
    std::optional<std::string> segment;  // none: refused
  };
  const std::vector<Case> cases = {
      {"8f14e45fceea167a5a36dedd4bea2543-01_x.y~z", "8f14e45fceea167a5a36dedd4bea2543-01_x.y~z"},
      {"a/b", "a%2Fb"},
      {"a?b", "a%3Fb"},
      {"a#b", "a%23b"},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"../x", "..%2Fx"},
      {"a b%", "a%20b%25"},
      {"IRN\r\nHost: x", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {"a\x7F", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = gateway::path_segment(c.value, "IRN");
    if (c.segment) {
      EXPECT_EQ(got, *c.segment) << c.value;
    } else {
      ASSERT_FALSE(got) << c.value;
      EXPECT_EQ(got.error(), AppError::validation("IRN contains characters that cannot be sent"));
    }
  }
}

TEST(GatewayFrame, UserInfoNeverReachesATextAddress) {
  EXPECT_EQ(gateway::without_user_info("https://u:p@h:1/a@b"), "https://h:1/a@b");
  EXPECT_EQ(gateway::without_user_info("https://h/x?y=a@b"), "https://h/x?y=a@b");
}

TEST(GatewayFrame, RepliesAreReadStrictly) {
  struct Case {
    std::string body;
    std::optional<std::string> error;  // none: readable; else the start of the reason
  };
  const std::vector<Case> cases = {
      {R"({"irn":"I","ack_no":"A","ack_date":"D","signed_qr_code":"Q"})", std::nullopt},
      {R"({"irn":"I","ack_no":"A","ack_date":"D","extra":{"irn":1}})", std::nullopt},
      {R"({"irn":"I","ack_no":"A","ack_date":"D","signed_qr_code":null})", std::nullopt},
      {R"(["I","A","D",null])", std::nullopt},
      {" {\"irn\":\"I\",\"ack_no\":\"A\",\"ack_date\":\"D\"} \r\n\t", std::nullopt},
      {R"({"irn":"I","ack_no":"A","ack_date":"D","irn":"J"})", "Failed to read JSON: duplicate field `irn`"},
      {R"({"irn":"I","ack_no":"A","ack_date":"D","x":{"k":1,"k":2}})", "Failed to read JSON: duplicate field `k`"},
      {R"({"irn":"I","ack_no":"A","ack_date":"D"}x)", "Failed to read JSON: [json.exception.parse_error"},
      {R"({"irn":"I","ack_no":"A","ack_date":"D"}{})", "Failed to read JSON: [json.exception.parse_error"},
      {R"({"irn":"I","ack_no":"A")", "Failed to read JSON: [json.exception.parse_error"},
      {R"({"irn":5,"ack_no":"A","ack_date":"D"})", "Failed to read JSON: invalid type: integer `5`, expected a string"},
      {R"({"irn":"I","ack_no":"A"})", "Failed to read JSON: missing field `ack_date`"},
      {R"(["I","A","D"])", "Failed to read JSON: invalid length 3, expected struct GenerateResponse"},
      {R"("text")", "Failed to read JSON: invalid type: string \"text\", expected struct GenerateResponse"},
      {"", "Failed to read JSON: [json.exception.parse_error"},
  };
  for (const Case& c : cases) {
    auto got = gateway::decode_reply<GenerateResponse>(c.body);
    if (!c.error) {
      EXPECT_TRUE(got) << c.body << " -> " << got.error();
    } else {
      ASSERT_FALSE(got) << c.body;
      EXPECT_TRUE(got.error().starts_with(*c.error)) << c.body << " -> " << got.error();
    }
  }
  auto auth = gateway::decode_reply<AuthResponse>(R"({"access_token":"t","expires_in_seconds":1.5})");
  ASSERT_FALSE(auth);
  EXPECT_TRUE(auth.error().ends_with("expected i64")) << auth.error();
}

TEST(GatewayFrame, TokenExpiryIsStrictAndSaturates) {
  ManualClock clock;
  gateway::TokenCache cache(clock.clock());
  EXPECT_EQ(cache.valid_token(), std::nullopt);
  cache.store("t", 10);
  clock.advance(9s);
  EXPECT_EQ(cache.valid_token(), "t");
  clock.advance(1s);  // the expiry instant itself no longer counts
  EXPECT_EQ(cache.valid_token(), std::nullopt);

  for (int64_t lifetime : {int64_t{0}, int64_t{-5}, std::numeric_limits<int64_t>::min()}) {
    cache.store("t", lifetime);
    EXPECT_EQ(cache.valid_token(), std::nullopt) << lifetime;
  }
  for (int64_t lifetime : {int64_t{9'223'372'036'854'775}, std::numeric_limits<int64_t>::max()}) {
    cache.store("forever", lifetime);
    clock.advance(std::chrono::hours(24 * 365 * 100));
    EXPECT_EQ(cache.valid_token(), "forever") << lifetime;
  }
}

// ---- outcomes ----

TEST_F(GatewayClient, GenerateOutcomesHaveTheirExactTexts) {
  auto generate_answers = [](FakeAnswer answer) {
    return [answer](FakeHttpsGateway& g) { g.on("POST", kGeneratePath, answer); };
  };
  const std::string unreadable = "Gateway returned an unreadable generate response: Failed to read JSON: ";
  const std::vector<OutcomeCase> cases = {
      {"accepted", generate_answers({.body = kIssued}), std::nullopt, ""},
      {"accepted as an array", generate_answers({.body = R"(["IRN-1","ACK-1","D",null])"}), std::nullopt, ""},
      {"malformed", generate_answers({.body = R"({"irn":)"}), AppErrorKind::AmbiguousProviderResponse,
       unreadable + "[json.exception.parse_error", true},
      {"member twice",
       generate_answers({.body = R"({"irn":"A","ack_no":"B","ack_date":"C","ack_no":"D"})"}),
       AppErrorKind::AmbiguousProviderResponse, unreadable + "duplicate field `ack_no`"},
      {"trailing text", generate_answers({.body = kIssued + "]"}), AppErrorKind::AmbiguousProviderResponse,
       unreadable + "[json.exception.parse_error", true},
      {"wrong type", generate_answers({.body = R"({"irn":"A","ack_no":7,"ack_date":"C"})"}),
       AppErrorKind::AmbiguousProviderResponse, unreadable + "invalid type: integer `7`, expected a string"},
      {"no ack_date", generate_answers({.body = R"({"irn":"A","ack_no":"B"})"}),
       AppErrorKind::AmbiguousProviderResponse, unreadable + "missing field `ack_date`"},
      {"401", generate_answers({.status = 401, .body = "token expired"}), AppErrorKind::Validation,
       "e-Invoice generation rejected (HTTP 401): token expired"},
      {"409", generate_answers({.status = 409, .body = R"({"error":"duplicate"})"}), AppErrorKind::Validation,
       R"(e-Invoice generation rejected (HTTP 409): {"error":"duplicate"})"},
      {"400 with a body that is not UTF-8", generate_answers({.status = 400, .body = "\xFF\xFE"}),
       AppErrorKind::Validation, "e-Invoice generation rejected (HTTP 400): "},
      {"503", generate_answers({.status = 503, .body = "down"}), AppErrorKind::AmbiguousProviderResponse,
       "Generate request failed: HTTP status 503 from {url}/prefix/einvoice/generate"},
      {"cut mid-body", generate_answers({.body = std::string(5000, ' ') + kIssued, .cut_mid_body = true}),
       AppErrorKind::AmbiguousProviderResponse, "Generate request failed: ", true},
      {"past the deadline", generate_answers({.body = kIssued, .delay = 3s}), AppErrorKind::AmbiguousProviderResponse,
       "Generate request failed: no complete reply from {url}/prefix/einvoice/generate within 1 s"},
      {"reply over 1 MiB", generate_answers({.body = std::string(1024 * 1024 + 1, ' ')}),
       AppErrorKind::AmbiguousProviderResponse,
       "Generate request failed: reply from {url}/prefix/einvoice/generate is larger than the 1 MiB allowed"},
      {"authentication refused", [](FakeHttpsGateway& g) { g.on("POST", kAuthPath, FakeAnswer{.status = 401, .body = "who?"}); },
       AppErrorKind::Validation, "Gateway authentication rejected (HTTP 401): who?"},
      {"authentication failing", [](FakeHttpsGateway& g) { g.on("POST", kAuthPath, FakeAnswer{.status = 500}); },
       AppErrorKind::AmbiguousProviderResponse,
       "Authentication request failed: HTTP status 500 from {url}/prefix/einvoice/authenticate"},
      {"authentication unreadable",
       [](FakeHttpsGateway& g) { g.on("POST", kAuthPath, FakeAnswer{.body = R"({"access_token":"t"})"}); },
       AppErrorKind::AmbiguousProviderResponse,
       "Gateway returned an unreadable authentication response: Failed to read JSON: missing field "
       "`expires_in_seconds`"},
  };
  const EinvoiceDocument doc = golden_invoice();
  check_generate_outcomes(
      cases, kAuthPath, kGeneratePath,
      [&](gateway::Connection connection) {
        return EinvoiceGatewayProvider(std::move(connection), kTestClientId, "SANDBOX").generate(doc);
      },
      [](const EinvoiceGenerateResult& got) {
        EXPECT_EQ(got.irn, "IRN-1");
        EXPECT_EQ(got.ack_no, "ACK-1");
        EXPECT_TRUE(got.is_test);
      });
}

TEST_F(GatewayClient, TlsThatCannotBeVerifiedFailsTheAuthentication) {
  FakeHttpsGateway wrong_name("DNS:gateway.elsewhere.invalid");
  struct Case {
    std::string name;
    std::string base;
    std::string trusted;
  };
  const std::vector<Case> cases = {
      {"certificate of an unknown CA", gw.base_url(), FakeHttpsGateway().ca_pem()},
      {"host name mismatch", wrong_name.base_url(), wrong_name.ca_pem()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = provider("SANDBOX", 1s, c.base, c.trusted).generate(golden_invoice());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind(), AppErrorKind::AmbiguousProviderResponse);
    EXPECT_EQ(got.error().text(), "Authentication request failed: certificate or host name of " + c.base +
                                      "/einvoice/authenticate could not be verified");
  }
  EXPECT_TRUE(gw.requests().empty());
  EXPECT_TRUE(wrong_name.requests().empty());
}

TEST_F(GatewayClient, UserInfoAndClientIdStayOutOfTexts) {
  const std::string base = "https://cli-9:secret@127.0.0.1:" + std::to_string(gw.port()) + "/prefix";
  auto got = provider("SANDBOX", 1s, base).status("IRN-1");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(),
            "Authentication request failed: invalid URL: " + gw.base_url() + "/prefix/einvoice/authenticate");
  EXPECT_TRUE(gw.requests().empty());
}

// ---- the token ----

TEST_F(GatewayClient, OneAuthenticationPerTokenLifetime) {
  gw.on("POST", kGeneratePath, FakeAnswer{.body = kIssued});
  gw.on("GET", "/prefix/einvoice/status/*", FakeAnswer{.body = R"({"status":"ACTIVE"})"});
  gw.on("POST", "/prefix/einvoice/cancel", FakeAnswer{.status = 204});
  const EinvoiceGatewayProvider p = provider();

  ASSERT_TRUE(p.generate(golden_invoice()));
  ASSERT_TRUE(p.status("IRN-1"));
  clock.advance(3599s);
  ASSERT_TRUE(p.cancel("IRN-1", "Duplicate"));
  EXPECT_EQ(count_path(gw.requests(), kAuthPath), 1u);

  clock.advance(1s);  // the expiry instant: a new token
  gw.on("POST", kAuthPath, token_answer("tok-2", 3600));
  ASSERT_TRUE(p.status("IRN-1"));
  const auto requests = gw.requests();
  EXPECT_EQ(count_path(requests, kAuthPath), 2u);
  EXPECT_EQ(requests.back().get_header_value("Authorization"), "Bearer tok-2");
}

TEST_F(GatewayClient, TokenWithoutLifetimeServesOnlyTheOperationThatFetchedIt) {
  for (int64_t lifetime : {0, -30}) {
    FakeHttpsGateway g;
    g.on("POST", kAuthPath, token_answer("short", lifetime));
    g.on("GET", "/prefix/einvoice/status/*", FakeAnswer{.body = R"({"status":"ACTIVE"})"});
    const EinvoiceGatewayProvider p(
        gateway::Connection{.base_url = g.base_url() + "/prefix", .trusted_ca_pem = g.ca_pem(), .clock = clock.clock()},
        "", "PRODUCTION");
    EXPECT_EQ(p.status("A"), "ACTIVE");
    EXPECT_EQ(p.status("B"), "ACTIVE");
    const auto requests = g.requests();
    ASSERT_EQ(requests.size(), 4u) << lifetime;
    EXPECT_EQ(requests[1].get_header_value("Authorization"), "Bearer short");
    EXPECT_EQ(count_path(requests, kAuthPath), 2u) << lifetime;
  }
}

TEST_F(GatewayClient, FailedAuthenticationKeepsNothingAndIsTriedAgainNextTime) {
  gw.on("POST", kAuthPath, FakeAnswer{.status = 401, .body = "no"});
  gw.on("GET", "/prefix/einvoice/status/*", FakeAnswer{.body = R"({"status":"ACTIVE"})"});
  const EinvoiceGatewayProvider p = provider();
  EXPECT_EQ(p.status("A").error(), AppError::validation("Gateway authentication rejected (HTTP 401): no"));
  gw.on("POST", kAuthPath, token_answer("tok-1", 3600));
  EXPECT_EQ(p.status("A"), "ACTIVE");
  const auto requests = gw.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(count_path(requests, kAuthPath), 2u);
}

TEST_F(GatewayClient, DocumentWithProblemsSendsNothing) {
  EinvoiceDocument doc = golden_invoice();
  doc.document_number = " ";
  doc.line_items.clear();
  auto got = provider().generate(doc);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), AppError::validation([&] {
              std::string joined;
              for (const std::string& issue : validate_einvoice_document(doc))
                joined += (joined.empty() ? "" : "; ") + issue;
              return joined;
            }()));
  EXPECT_NE(got.error().text().find("; "), std::string::npos);
  EXPECT_TRUE(gw.requests().empty());
}

// ---- exact bytes ----

TEST_F(GatewayClient, RequestsCarryExactBytesHeadersAndOrder) {
  gw.on("POST", kGeneratePath, FakeAnswer{.body = kIssued});
  gw.on("POST", "/prefix/einvoice/cancel", FakeAnswer{.body = "whatever, not read"});
  gw.on("GET", "/prefix/einvoice/by-document-details", FakeAnswer{.status = 204});
  gw.on("GET", "/prefix/health", FakeAnswer{.body = "up"});
  const EinvoiceGatewayProvider p = provider();

  ASSERT_TRUE(p.generate(golden_invoice()));
  ASSERT_TRUE(p.cancel("IRN-1", "Wrong \"rate\" \xE2\x82\xB9"));
  ASSERT_EQ(p.lookup_by_document("INV", "SI/2024-25 1&x", "2024-05-10", ""), std::nullopt);
  ASSERT_EQ(p.health(), "up");

  const auto r = gw.requests();
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].method, "POST");
  EXPECT_EQ(r[0].target, kAuthPath);
  EXPECT_EQ(r[0].body, R"({"client_id":"cli-9"})");
  EXPECT_EQ(r[0].get_header_value("Content-Type"), "application/json");
  EXPECT_FALSE(r[0].has_header("Authorization"));

  EXPECT_EQ(r[1].target, kGeneratePath);
  EXPECT_EQ(r[1].body, golden_invoice_bytes());
  EXPECT_EQ(r[1].get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(r[1].get_header_value("Authorization"), "Bearer tok-1");

  EXPECT_EQ(r[2].target, "/prefix/einvoice/cancel");
  EXPECT_EQ(r[2].body, "{\"irn\":\"IRN-1\",\"reason\":\"Wrong \\\"rate\\\" \xE2\x82\xB9\"}");
  EXPECT_EQ(r[2].get_header_value("Authorization"), "Bearer tok-1");

  EXPECT_EQ(r[3].method, "GET");
  EXPECT_EQ(r[3].target,
            "/prefix/einvoice/by-document-details?document_type=INV&document_number=SI%2F2024-25+1%26x"
            "&document_date=2024-05-10&supplier_gstin=");
  EXPECT_EQ(r[3].get_header_value("Authorization"), "Bearer tok-1");
  EXPECT_TRUE(r[3].body.empty());

  EXPECT_EQ(r[4].target, "/prefix/health");
  EXPECT_FALSE(r[4].has_header("Authorization"));
}

TEST_F(GatewayClient, StatusSendsTheIrnAsOneSegment) {
  gw.on("GET", "/prefix/einvoice/status/*", FakeAnswer{.body = R"({"status":"CANCELLED","other":1})"});
  struct Case {
    std::string irn, target;
  };
  const std::vector<Case> cases = {
      {"a1b2c3-IRN_9.0~", "/prefix/einvoice/status/a1b2c3-IRN_9.0~"},
      {"x/../../health", "/prefix/einvoice/status/x%2F..%2F..%2Fhealth"},
      {"..", "/prefix/einvoice/status/%2E%2E"},
      {"a?b=1#c", "/prefix/einvoice/status/a%3Fb%3D1%23c"},
  };
  const EinvoiceGatewayProvider p = provider();
  for (const Case& c : cases) EXPECT_EQ(p.status(c.irn), "CANCELLED") << c.irn;
  const auto r = gw.requests();
  ASSERT_EQ(r.size(), cases.size() + 1);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(r[i + 1].target, cases[i].target);
    EXPECT_EQ(r[i + 1].get_header_value("Authorization"), "Bearer tok-1");
  }

  EXPECT_EQ(p.status("IRN\r\nX-Evil: 1").error(), AppError::validation("IRN contains characters that cannot be sent"));
  EXPECT_EQ(gw.requests().size(), r.size());
}

// ---- lookup, cancel, status, health by reply ----

TEST_F(GatewayClient, OtherOperationsClassifyTheirReplies) {
  struct Case {
    std::string name;
    std::string method, path;
    FakeAnswer answer;
    std::function<Status(const EinvoiceGatewayProvider&)> call;
    std::optional<AppError> error;  // none: success
  };
  auto lookup = [](const EinvoiceGatewayProvider& p) -> Status {
    auto r = TRY(p.lookup_by_document("INV", "1", "2024-05-10", "29ABCDE1234F1Z5"));
    if (r) return validation_error("found " + r->irn + (r->signed_qr_code ? " with QR" : " without QR"));
    return {};
  };
  auto cancel = [](const EinvoiceGatewayProvider& p) { return p.cancel("IRN-1", "r"); };
  auto status = [](const EinvoiceGatewayProvider& p) -> Status {
    auto s = TRY(p.status("IRN-1"));
    return validation_error("status " + s);
  };
  auto health = [](const EinvoiceGatewayProvider& p) -> Status {
    auto s = TRY(p.health());
    return validation_error("health [" + s + "]");
  };
  const std::string lk = "/prefix/einvoice/by-document-details";
  auto amb = [](std::string text) { return AppError::ambiguous_provider_response(std::move(text)); };
  const std::string base = gw.base_url();
  const std::vector<Case> cases = {
      {"lookup 204", "GET", lk, {.status = 204}, lookup, std::nullopt},
      {"lookup 404", "GET", lk, {.status = 404, .body = "no such"}, lookup, std::nullopt},
      {"lookup found", "GET", lk, {.body = R"({"irn":"I9","ack_no":"A","ack_date":"D"})"}, lookup,
       AppError::validation("found I9 without QR")},
      {"lookup unreadable", "GET", lk, {.body = R"({"irn":"I9"})"}, lookup,
       amb("Gateway returned an unreadable lookup response: Failed to read JSON: missing field `ack_no`")},
      {"lookup 400", "GET", lk, {.status = 400, .body = "bad date"}, lookup,
       AppError::validation("e-Invoice lookup rejected (HTTP 400): bad date")},
      {"lookup 502", "GET", lk, {.status = 502}, lookup,
       amb("Lookup request failed: HTTP status 502 from " + base + lk +
           "?document_type=INV&document_number=1&document_date=2024-05-10&supplier_gstin=29ABCDE1234F1Z5")},
      {"cancel 200 with any body", "POST", "/prefix/einvoice/cancel", {.body = "<html>"}, cancel, std::nullopt},
      {"cancel 422", "POST", "/prefix/einvoice/cancel", {.status = 422, .body = "too late"}, cancel,
       AppError::validation("e-Invoice cancellation rejected (HTTP 422): too late")},
      {"cancel 500", "POST", "/prefix/einvoice/cancel", {.status = 500}, cancel,
       amb("Cancel request failed: HTTP status 500 from " + base + "/prefix/einvoice/cancel")},
      {"status", "GET", "/prefix/einvoice/status/IRN-1", {.body = R"(["ACTIVE"])"}, status,
       AppError::validation("status ACTIVE")},
      {"status unreadable", "GET", "/prefix/einvoice/status/IRN-1", {.body = R"({"status":null})"}, status,
       amb("Status response unreadable: Failed to read JSON: invalid type: null, expected a string")},
      {"status 404", "GET", "/prefix/einvoice/status/IRN-1", {.status = 404, .body = "unknown"}, status,
       AppError::validation("Status lookup rejected (HTTP 404): unknown")},
      {"status 503", "GET", "/prefix/einvoice/status/IRN-1", {.status = 503}, status,
       amb("Status request failed: HTTP status 503 from " + base + "/prefix/einvoice/status/IRN-1")},
      {"health empty", "GET", "/prefix/health", {.status = 200, .body = ""}, health,
       AppError::validation("health []")},
      {"health not UTF-8", "GET", "/prefix/health", {.body = "\xC3\x28"}, health, AppError::validation("health [OK]")},
      {"health 404", "GET", "/prefix/health", {.status = 404, .body = "x"}, health,
       amb("Health check failed: HTTP status 404 from " + base + "/prefix/health")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gw.on(c.method, c.path, c.answer);
    const Status got = c.call(provider("PRODUCTION"));
    if (c.error) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().debug(), c.error->debug());
    } else {
      EXPECT_TRUE(got) << got.error().debug();
    }
  }
}

TEST_F(GatewayClient, LookupResultAndTestFlagFollowTheEnvironment) {
  gw.on("GET", "/prefix/einvoice/by-document-details", FakeAnswer{.body = kIssued});
  for (const auto& [environment, is_test] : {std::pair{"SANDBOX", true}, std::pair{"PRODUCTION", false}}) {
    auto got = provider(environment).lookup_by_document("INV", "1", "2024-05-10", "G");
    ASSERT_TRUE(got && *got) << environment;
    EXPECT_EQ((*got)->irn, "IRN-1");
    EXPECT_EQ((*got)->ack_date, "2024-05-10 10:00:00");
    EXPECT_EQ((*got)->signed_qr_code, "QR");
    EXPECT_EQ((*got)->is_test, is_test);
  }
}

// ---- redirects ----

TEST_F(GatewayClient, SameOriginRedirectsAreFollowedUpToFive) {
  auto redirect_to = [](std::string location) {
    return FakeAnswer{.status = 307, .headers = {{"Location", std::move(location)}}};
  };
  gw.on("POST", kGeneratePath, redirect_to("/prefix/hop/1"));
  for (int i = 1; i < 5; ++i) gw.on("POST", "/prefix/hop/" + std::to_string(i), redirect_to("/prefix/hop/" + std::to_string(i + 1)));
  gw.on("POST", "/prefix/hop/5", FakeAnswer{.body = kIssued});
  const EinvoiceDocument doc = golden_invoice();
  ASSERT_TRUE(provider().generate(doc));
  const auto r = gw.requests();
  ASSERT_EQ(r.size(), 7u);  // authenticate, generate, five hops
  EXPECT_EQ(r.back().target, "/prefix/hop/5");
  EXPECT_EQ(r.back().body, golden_invoice_bytes());
  EXPECT_EQ(r.back().get_header_value("Authorization"), "Bearer tok-1");

  gw.on("POST", "/prefix/hop/5", redirect_to("/prefix/hop/6"));
  auto got = provider().generate(doc);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), AppError::ambiguous_provider_response("Generate request failed: too many redirects at " +
                                                               url("/prefix/hop/6")));
}

TEST_F(GatewayClient, RedirectsElsewhereAreTransportFailuresAndSendNothingThere) {
  FakeHttpsGateway other;
  PlainHttpServer plain;
  const std::string other_url = other.base_url() + "/einvoice/generate";
  const std::string plain_url = "http://127.0.0.1:" + std::to_string(plain.port()) + "/einvoice/generate";
  const std::string other_host = "https://localhost:" + std::to_string(gw.port()) + "/prefix/x";
  struct Case {
    std::string location, text;
  };
  const std::vector<Case> cases = {
      {other_url, "Generate request failed: redirect to another origin refused: " + other_url},
      {other_host, "Generate request failed: redirect to another origin refused: " + other_host},
      {plain_url, "Generate request failed: refusing an address that is not https: " + plain_url},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    gw.on("POST", kGeneratePath, FakeAnswer{.status = 308, .headers = {{"Location", c.location}}});
    auto got = provider().generate(golden_invoice());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), AppError::ambiguous_provider_response(c.text));
  }
  EXPECT_TRUE(other.requests().empty());
  EXPECT_EQ(plain.hits(), 0);
  // Nothing but the first address ever saw the token or the body.
  for (const RecordedRequest& r : gw.requests()) EXPECT_TRUE(r.path == kAuthPath || r.path == kGeneratePath) << r.path;
}

// ---- the choice by configuration ----

class GatewayChoice : public BooksTest {
 protected:
  void SetUp() override {
    BooksTest::SetUp();
    app.state().gateway_test_ca_pem = gw.ca_pem();
    gw.on("POST", kAuthPath, token_answer("tok-1", 3600));
    gw.on("POST", kGeneratePath, FakeAnswer{.body = kIssued});
  }
  void configure(const std::string& environment) {
    ok("set_integration_config",
       {{"input",
         {{"purpose", "EINVOICE"}, {"environment", environment}, {"gateway_base_url", gw.base_url() + "/prefix///"},
          {"client_id", "cli-9"}}}});
    ok("set_gstin_authorization", {{"purpose", "EINVOICE"}, {"gstin", kGstin}, {"status", "ACTIVE"}});
  }
  Result<std::unique_ptr<EinvoiceProvider>> choose() {
    return choose_einvoice_provider(company_db(), company_id, kGstin, app.state().gateway_test_ca_pem);
  }
  static constexpr const char* kGstin = "29ABCDE1234F1Z5";
  FakeHttpsGateway gw;
};

TEST_F(GatewayChoice, LiveEnvironmentsReachTheConfiguredGateway) {
  for (const auto& [environment, is_test] : {std::pair{"SANDBOX", true}, std::pair{"PRODUCTION", false}}) {
    SCOPED_TRACE(environment);
    configure(environment);
    auto provider = choose();
    ASSERT_TRUE(provider) << provider.error().debug();
    EXPECT_EQ((*provider)->provider_code(), "GATEWAY_HTTP");
    EXPECT_EQ((*provider)->environment(), environment);
    auto issued = (*provider)->generate(golden_invoice());
    ASSERT_TRUE(issued) << issued.error().debug();
    EXPECT_EQ(issued->is_test, is_test);
    EXPECT_EQ(gw.requests().front().body, R"({"client_id":"cli-9"})");
  }
  EXPECT_EQ(gw.requests().back().target, kGeneratePath);
}

TEST_F(GatewayChoice, GenerateBodyIsThePreviewReplyOfTheSameVoucher) {
  // A posted intrastate sales invoice of 1,000.00 + 18% with one line.
  app.exec("UPDATE companies SET gstin = ?2 WHERE id = ?1", {company_id, kGstin});
  const std::string party = add_ledger("Kaveri Stores");
  exec("UPDATE ledgers SET gstin = '27AAACR5055K1Z5', state = 'Maharashtra' WHERE id = ?1", {party});
  const std::string tea = create_item("Assam Tea", {{"hsn_sac", "0902"}, {"gst_rate_basis_points", 1800}})["id"];
  const std::string id = new_uuid_v4();
  exec("INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date,"
       " status, place_of_supply, created_at, updated_at) VALUES (?1, ?2, 'fy', 'SALES', 'SI/1', '2024-05-10',"
       " 'POSTED', 'Maharashtra', ?3, ?3)",
       {id, company_id, now_rfc3339()});
  const std::vector<std::pair<std::string, std::pair<int64_t, int64_t>>> entries = {
      {party, {118000, 0}}, {"Sales", {0, 100000}}, {"Output CGST", {0, 9000}}, {"Output SGST", {0, 9000}}};
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string ledger = text("SELECT id FROM ledgers WHERE name = ?1", {entries[i].first}).value_or(entries[i].first);
    add_entry(id, ledger, entries[i].second.first, entries[i].second.second, std::nullopt, static_cast<int>(i));
  }
  exec("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise,"
       " line_order) VALUES (?1, ?2, ?3, 1000, 100000, 100000, 0)",
       {new_uuid_v4(), id, tea});

  const Reply preview = app.call("build_einvoice_payload", with_company({{"voucherId", id}}));
  ASSERT_TRUE(preview.ok) << preview.body;
  configure("SANDBOX");
  auto provider = choose();
  ASSERT_TRUE(provider);
  auto doc = build_einvoice_document(company_db(), kGstin, id);
  ASSERT_TRUE(doc) << doc.error().debug();
  auto issued = (*provider)->generate(*doc);
  ASSERT_TRUE(issued) << issued.error().debug();
  const auto requests = gw.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].body, preview.body);
}

TEST_F(GatewayChoice, WithoutTheTestHookTheSystemStoreRefusesTheTestCa) {
  configure("SANDBOX");
  auto provider = choose_einvoice_provider(company_db(), company_id, kGstin);
  ASSERT_TRUE(provider);
  auto issued = (*provider)->generate(golden_invoice());
  ASSERT_FALSE(issued);
  EXPECT_EQ(issued.error().text(), "Authentication request failed: certificate or host name of " + gw.base_url() +
                                       "/prefix/einvoice/authenticate could not be verified");
  EXPECT_TRUE(gw.requests().empty());
}

}  // namespace
}  // namespace korva::testing
