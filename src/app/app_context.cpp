/*
 * Gathers the compiled-in constants into one AppContext and derives the content-security policy of
 * an HTML document from it. build_app_context parses the version text on the way, so a malformed
 * one throws there and no context comes back. document_policy works on a copy of the base policy
 * and leaves the context as built.
 */
#include "app/app_context.h"

#include <charconv>
#include <stdexcept>

#include "core/app_config.h"
#include "app/assets.h"

namespace korva {

namespace {

// connect-src must stay the last directive and end without a semicolon, because document_policy
// appends further sources to the very end of this text.
constexpr std::string_view kBasePolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src 'self' ipc:";

constexpr std::string_view kUpdateEndpoint =
    "https://updates.korva-erp.in/api/updates/{{target}}/{{arch}}/{{current_version}}";

constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMTM5OUJDODNFODM0QTFBQQpSV1Nxb1RUb2c3eVpFNi9GUmc5ZUUzbkdSQWI3"
    "WnNlQzFMNlNGUHNhNVVPNFV6dmxCY1Q3aitzZwo=";

}  // namespace

SemVer parse_semver(std::string_view text) {
  SemVer v;
  int* parts[] = {&v.major, &v.minor, &v.patch};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    auto r = std::from_chars(p, end, *parts[i]);
    // The first two numbers must be followed by a dot and the third must end the text: "1.4.2"
    // gives 1, 4 and 2, while "1.4" fails for want of a second dot and "1.4.2-rc" on what follows
    // the 2.
    if (r.ec != std::errc() || (i < 2 && (r.ptr == end || *r.ptr != '.')) || (i == 2 && r.ptr != end))
      throw std::invalid_argument("version is not semver: " + std::string(text));
    p = r.ptr + 1;
  }
  return v;
}

AppContext build_app_context() {
  AppContext ctx;
  ctx.product_name = std::string(kProductName);
  ctx.version_text = std::string(kAppVersion);
  ctx.identifier = std::string(kAppIdentifier);
  ctx.window.label = std::string(kMainWindowLabel);
  ctx.window.title = std::string(kMainWindowTitle);
  ctx.window.width = kMainWindowWidth;
  ctx.window.height = kMainWindowHeight;
  ctx.csp = std::string(kBasePolicy);
  ctx.updater = {std::string(kUpdateEndpoint), std::string(kUpdatePublicKey)};
  ctx.package = {std::string(kProductName), parse_semver(kAppVersion), std::string(kPackageAuthors),
                 std::string(kPackageDescription), std::string(kPackageName)};
  return ctx;
}

std::string document_policy(const AppContext& ctx, std::string_view ipc_origin,
                            const std::vector<std::string>& extra_connect_sources) {
  std::string policy = ctx.csp;
  std::string hashes;
  for (std::string_view h : embedded_script_hashes()) {
    hashes += ' ';
    hashes += h;
  }
  // This text must match kBasePolicy exactly, or the hashes are left out without an error. Each
  // hash brings its own leading space.
  const std::string script = "script-src 'self'";
  if (auto pos = policy.find(script); pos != std::string::npos) policy.insert(pos + script.size(), hashes);
  policy += ' ';
  policy += ipc_origin;
  for (const auto& src : extra_connect_sources) {
    policy += ' ';
    policy += src;
  }
  return policy;
}

}  // namespace korva
