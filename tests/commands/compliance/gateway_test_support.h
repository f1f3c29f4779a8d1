// What the tests of the gateway clients share: a clock moved by hand, the
// authentication answer, counting the requests to one path, and the table
// of a generate request's outcomes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "exchange/gateway_frame.h"
#include "support/fake_https.h"

namespace korva::testing {

inline FakeAnswer token_answer(const std::string& token, int64_t expires_in_seconds) {
  return FakeAnswer{
      .body = nlohmann::json{{"access_token", token}, {"expires_in_seconds", expires_in_seconds}}.dump()};
}

// A clock the test moves by hand.
struct ManualClock {
  std::shared_ptr<UtcTime> now = std::make_shared<UtcTime>(UtcTime(std::chrono::seconds(1'700'000'000)));
  gateway::Clock clock() const {
    return [now = now] { return *now; };
  }
  void advance(std::chrono::seconds s) { *now += s; }
};

inline size_t count_path(const std::vector<RecordedRequest>& requests, std::string_view path) {
  return static_cast<size_t>(
      std::count_if(requests.begin(), requests.end(), [&](const RecordedRequest& r) { return r.path == path; }));
}

// The client id the tables use; no error text may carry it.
inline constexpr const char* kTestClientId = "cli-9";

// One scripted outcome of a generate request.
struct OutcomeCase {
  std::string name;
  std::function<void(FakeHttpsGateway&)> script;
  std::optional<AppErrorKind> kind;  // none: accepted
  std::string text;                  // the error's text; "{url}" is the gateway's address
  bool text_is_prefix = false;
};

// Runs each case against a fresh gateway whose authentication at
// `auth_path` succeeds unless the case scripts it otherwise. `generate`
// builds the client on the connection (a 1 s limit, base "<gateway>/prefix///")
// and calls it; `accepted` checks an accepted result. A refusal is final:
// never a second authentication or a second attempt.
template <class Generate, class Accepted>
void check_generate_outcomes(const std::vector<OutcomeCase>& cases, const std::string& auth_path,
                             const std::string& generate_path, Generate&& generate, Accepted&& accepted) {
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpsGateway g;
    g.on("POST", auth_path, token_answer("tok-1", 3600));
    c.script(g);
    auto got = generate(gateway::Connection{.base_url = g.base_url() + "/prefix///",
                                            .timeout = std::chrono::seconds(1),
                                            .trusted_ca_pem = g.ca_pem()});
    if (!c.kind) {
      ASSERT_TRUE(got) << got.error().debug();
      accepted(*got);
      continue;
    }
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind(), *c.kind) << got.error().debug();
    std::string expected = c.text;
    if (auto at = expected.find("{url}"); at != std::string::npos) expected.replace(at, 5, g.base_url());
    if (c.text_is_prefix) {
      EXPECT_TRUE(got.error().text().starts_with(expected)) << got.error().text();
    } else {
      EXPECT_EQ(got.error().text(), expected);
    }
    EXPECT_EQ(got.error().text().find(kTestClientId), std::string::npos);
    const auto requests = g.requests();
    EXPECT_EQ(count_path(requests, auth_path), 1u);
    EXPECT_LE(count_path(requests, generate_path), 1u);
  }
}

}  // namespace korva::testing
