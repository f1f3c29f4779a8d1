// The one HTTPS client of the program: the updater and the outside gateways
// go through it.
//
// Invariants:
// - Only https. The peer's certificate chain and host name are verified
//   against the system trust store; the only way to trust anything else is
//   HttpsClient::trust_only(), which the program's own callers use just for a
//   configured CA bundle (the updater) and tests use for their test CA. There
//   is no switch that turns verification off.
// - Redirects are handled here, never by the HTTP library, under the policy
//   the caller picks. A redirect the policy refuses is a failure and nothing
//   is sent to its address, so headers and body never reach another origin
//   or plain http under kSameOrigin.
// - With a deadline, one request (all its hops) ends by then: the per-phase
//   timeouts are cut to what is left and a watchdog stops a transfer that
//   keeps trickling in.
// - fetch() holds at most max_body_bytes of reply; a larger body is a failure.
//
// Failures carry a kind so each caller words them its own way.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korva {

using HttpsHeaders = std::vector<std::pair<std::string, std::string>>;

enum class RedirectPolicy {
  // Any https address; the request's headers go along (a release may be
  // served from a download host other than the update server).
  kAnyHttps,
  // Only the same scheme, host and port; any other redirect is a failure.
  kSameOrigin,
};

enum class HttpsFailure {
  kInvalidUrl,        // the address cannot be parsed (or holds user-info)
  kNotHttps,          // the address, or a redirect, is not https
  kInvalidRedirect,   // a Location that is not an address
  kRedirectRefused,   // the policy does not allow the redirect's address
  kTooManyRedirects,  // more hops than allowed
  kCertificate,       // chain or host name not verified
  kTrustStore,        // the trusted certificates could not be loaded
  kConnectTimeout,    // the connection phase timed out
  kDeadline,          // the request's overall deadline passed
  kTooLarge,          // the reply body is larger than allowed
  kCancelled,         // the caller's cancel flag was raised
  kStoppedByCaller,   // a stream callback answered false
  kConnection,        // anything else on the wire (refused, reset, cut short)
};

struct HttpsError {
  HttpsFailure kind;
  std::string url;     // the address being fetched when it failed
  std::string detail;  // the library's description, for kConnection
};

struct HttpsRequest {
  std::string method = "GET";  // GET or POST
  std::string url;
  HttpsHeaders headers;
  std::string body;          // POST only
  std::string content_type;  // POST only
};

struct HttpsReply {
  int status = 0;
  HttpsHeaders headers;
  std::string body;
};

// Callbacks for a streamed transfer. on_response sees the final (not
// redirected) reply before its body; either answering false stops the
// transfer with kStoppedByCaller.
struct HttpsStream {
  std::function<bool(int status, const HttpsHeaders& headers)> on_response;
  std::function<bool(const char* data, size_t size)> on_data;
};

// Defaults are the gateway's: 15 s per request, 1 MiB of reply, at most 5
// same-origin redirects.
struct HttpsOptions {
  std::optional<std::chrono::milliseconds> deadline = std::chrono::seconds(15);  // none: per-phase timeouts only
  std::chrono::seconds phase_timeout{30};
  size_t max_body_bytes = 1024 * 1024;  // fetch() only
  RedirectPolicy redirects = RedirectPolicy::kSameOrigin;
  int max_redirects = 5;
  const std::atomic<bool>* cancelled = nullptr;  // raised: the transfer stops with kCancelled
};

// An https address taken apart; kNotHttps / kInvalidUrl otherwise.
struct HttpsUrl {
  std::string host;
  int port = 443;
  std::string target;  // path and query

  bool same_origin(const HttpsUrl& other) const;
};
std::expected<HttpsUrl, HttpsError> parse_https_url(const std::string& url);

class HttpsClient {
 public:
  explicit HttpsClient(HttpsOptions options = {});

  // Trusts only these PEM certificates instead of the system store: a CA
  // bundle file, or PEM text held in memory (tests' throwaway CA).
  void trust_only_file(std::string ca_file);
  void trust_only_pem(std::string ca_pem);

  std::expected<void, HttpsError> stream(const HttpsRequest& request, HttpsStream& stream) const;
  // The whole reply, capped at max_body_bytes.
  std::expected<HttpsReply, HttpsError> fetch(const HttpsRequest& request) const;

 private:
  HttpsOptions options_;
  std::string ca_file_;
  std::string ca_pem_;
};

}  // namespace korva
