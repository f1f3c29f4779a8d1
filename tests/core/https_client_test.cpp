// The shared HTTPS client against the fake HTTPS gateway: exact request
// bytes, the overall deadline, the reply cap, certificate checks and the
// same-origin redirect policy.
#include "core/https_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "support/fake_https.h"

namespace korva {
namespace {

using testing::FakeAnswer;
using testing::FakeHttpsGateway;
using namespace std::chrono_literals;

HttpsClient client_trusting(const FakeHttpsGateway& gw, HttpsOptions options = {}) {
  HttpsClient c(options);
  c.trust_only_pem(gw.ca_pem());
  return c;
}

TEST(HttpsClient, PostSendsBodyAndHeadersByteForByte) {
  FakeHttpsGateway gw;
  gw.on("POST", "/prefix/a b", FakeAnswer{.status = 201, .body = R"({"ok":true})"});
  const std::string body = std::string("{\"b\":1,\"a\":\"\xE2\x82\xB9\"}\r\n\0tail", 25);
  HttpsRequest req{.method = "POST",
                   .url = gw.base_url() + "/prefix/a%20b?q=1&r=%2F+x",
                   .headers = {{"Authorization", "Bearer t0k"}, {"X-Request-Id", "r-1"}},
                   .body = body,
                   .content_type = "application/json"};

  auto reply = client_trusting(gw).fetch(req);

  ASSERT_TRUE(reply) << static_cast<int>(reply.error().kind) << " " << reply.error().detail;
  EXPECT_EQ(reply->status, 201);
  EXPECT_EQ(reply->body, R"({"ok":true})");
  auto reqs = gw.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/prefix/a%20b?q=1&r=%2F+x");
  EXPECT_EQ(reqs[0].body, body);
  EXPECT_EQ(reqs[0].get_header_value("Authorization"), "Bearer t0k");
  EXPECT_EQ(reqs[0].get_header_value("X-Request-Id"), "r-1");
  EXPECT_EQ(reqs[0].get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(reqs[0].get_header_value("Content-Length"), std::to_string(body.size()));
}

// Every way a request fails short of a usable reply, each with its kind.
TEST(HttpsClient, FailuresHaveTheirKind) {
  FakeHttpsGateway gw;
  FakeHttpsGateway other_ca;
  FakeHttpsGateway wrong_name("DNS:gateway.elsewhere.invalid");
  const std::string slow(40, 'x');
  gw.on("GET", "/stalled", FakeAnswer{.body = "late", .delay = 10s});
  gw.on("GET", "/trickle", FakeAnswer{.body = slow, .chunk_size = 1, .drip = 100ms});
  gw.on("GET", "/cut", FakeAnswer{.body = std::string(10000, 'y'), .cut_mid_body = true});
  gw.on("GET", "/cap", FakeAnswer{.body = std::string(1001, 'z')});
  gw.on("GET", "/cap-exact", FakeAnswer{.body = std::string(1000, 'z')});

  HttpsOptions short_deadline;
  short_deadline.deadline = 1s;
  HttpsOptions small_cap;
  small_cap.max_body_bytes = 1000;

  struct Case {
    std::string name;
    std::string url;
    std::string trusted_pem;  // empty: the system store alone
    HttpsOptions options;
    std::optional<HttpsFailure> expected;  // none: succeeds
  };
  const std::vector<Case> cases = {
      {"stalled reply past the deadline", gw.base_url() + "/stalled", gw.ca_pem(), short_deadline,
       HttpsFailure::kDeadline},
      {"trickling reply past the deadline", gw.base_url() + "/trickle", gw.ca_pem(), short_deadline,
       HttpsFailure::kDeadline},
      {"reply cut mid-body", gw.base_url() + "/cut", gw.ca_pem(), {}, HttpsFailure::kConnection},
      {"body over the cap", gw.base_url() + "/cap", gw.ca_pem(), small_cap, HttpsFailure::kTooLarge},
      {"body at the cap", gw.base_url() + "/cap-exact", gw.ca_pem(), small_cap, std::nullopt},
      {"certificate from an untrusted CA", gw.base_url() + "/cap-exact", other_ca.ca_pem(), {},
       HttpsFailure::kCertificate},
      {"test CA unknown to the system store", gw.base_url() + "/cap-exact", "", {}, HttpsFailure::kCertificate},
      {"host name not in the certificate", wrong_name.base_url() + "/x", wrong_name.ca_pem(), {},
       HttpsFailure::kCertificate},
      {"plain http", "http://127.0.0.1:" + std::to_string(gw.port()) + "/cap-exact", gw.ca_pem(), {},
       HttpsFailure::kNotHttps},
      {"user-info in the address", "https://id:secret@127.0.0.1:" + std::to_string(gw.port()) + "/cap-exact",
       gw.ca_pem(), {}, HttpsFailure::kInvalidUrl},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpsClient client(c.options);
    if (!c.trusted_pem.empty()) client.trust_only_pem(c.trusted_pem);
    auto start = std::chrono::steady_clock::now();
    auto reply = client.fetch({.url = c.url});
    auto took = std::chrono::steady_clock::now() - start;
    if (!c.expected) {
      ASSERT_TRUE(reply) << static_cast<int>(reply.error().kind);
      EXPECT_EQ(reply->body.size(), 1000u);
      continue;
    }
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind, *c.expected) << reply.error().detail;
    // The deadline ends the request itself, not just the wait for it.
    if (c.expected == HttpsFailure::kDeadline) {
      EXPECT_LT(took, 5s);
    }
  }
  // A refused peer never got a request.
  EXPECT_TRUE(other_ca.requests().empty());
  EXPECT_TRUE(wrong_name.requests().empty());
}

TEST(HttpsClient, RedirectsStayOnTheSameHttpsOrigin) {
  FakeHttpsGateway gw;
  FakeHttpsGateway elsewhere;
  testing::PlainHttpServer plain;
  const std::string port = std::to_string(gw.port());
  // /hop/N redirects to /hop/N-1 (307: method and body kept); /hop/0 answers.
  for (int n = 0; n <= 6; ++n) {
    FakeAnswer a = n == 0 ? FakeAnswer{.body = "landed"}
                          : FakeAnswer{.status = 307, .headers = {{"Location", "/hop/" + std::to_string(n - 1)}}};
    gw.on("POST", "/hop/" + std::to_string(n), a);
  }
  auto to = [](std::string location) { return FakeAnswer{.status = 308, .headers = {{"Location", location}}}; };
  gw.on("POST", "/to-elsewhere", to(elsewhere.base_url() + "/take"));
  gw.on("POST", "/to-plain", to("http://127.0.0.1:" + std::to_string(plain.port()) + "/take"));
  gw.on("POST", "/to-plain-same-port", to("http://127.0.0.1:" + port + "/take"));
  gw.on("POST", "/to-other-host-name", to("https://localhost:" + port + "/take"));
  gw.on("POST", "/take", FakeAnswer{.body = "must not be reached"});

  struct Case {
    std::string path;
    std::optional<HttpsFailure> expected;
    size_t requests_to_gateway;
  };
  const std::vector<Case> cases = {
      {"/hop/5", std::nullopt, 6},  // five redirects followed
      {"/hop/6", HttpsFailure::kTooManyRedirects, 6},
      {"/to-elsewhere", HttpsFailure::kRedirectRefused, 1},
      {"/to-plain", HttpsFailure::kNotHttps, 1},
      {"/to-plain-same-port", HttpsFailure::kNotHttps, 1},
      {"/to-other-host-name", HttpsFailure::kRedirectRefused, 1},
  };
  HttpsClient client(HttpsOptions{});
  client.trust_only_pem(gw.ca_pem() + elsewhere.ca_pem());
  size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto reply = client.fetch({.method = "POST",
                               .url = gw.base_url() + c.path,
                               .headers = {{"Authorization", "Bearer t0k"}},
                               .body = R"({"doc":1})",
                               .content_type = "application/json"});
    if (c.expected) {
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.error().kind, *c.expected);
    } else {
      ASSERT_TRUE(reply) << static_cast<int>(reply.error().kind);
      EXPECT_EQ(reply->body, "landed");
    }
    auto reqs = gw.requests();
    ASSERT_EQ(reqs.size() - seen, c.requests_to_gateway);
    for (size_t i = seen; i < reqs.size(); ++i) {
      EXPECT_EQ(reqs[i].method, "POST");
      EXPECT_EQ(reqs[i].body, R"({"doc":1})");
      EXPECT_EQ(reqs[i].get_header_value("Authorization"), "Bearer t0k");
      EXPECT_NE(reqs[i].path, "/take");
    }
    seen = reqs.size();
  }
  // Nothing, so no token and no body, went anywhere else.
  EXPECT_TRUE(elsewhere.requests().empty());
  EXPECT_EQ(plain.hits(), 0);
}

}  // namespace
}  // namespace korva
