// The frame shared by the clients of the outside tax gateways (e-Invoice,
// e-Way Bill): how a request's address is formed, how replies are read, how
// the access token is kept, and how every outcome becomes a result, a
// refusal or an ambiguous outcome.
//
// Invariants:
// - A request's address is the base URL without its trailing slashes, then
//   the path, then the form-encoded query. A value placed in the path goes
//   as one percent-encoded segment, so a value from an earlier reply can
//   never pick another endpoint; a control character in it is refused before
//   anything is sent.
// - A reply is read strictly: a member given twice, trailing text, a missing
//   required member or a wrong type makes it unreadable. The array of the
//   members' values in order is accepted in place of the object.
// - Outcomes: a status of 400 to 499 is a refusal (nothing happened); 500 and
//   above, every transport failure and an accepted reply that cannot be read
//   are ambiguous (the gateway may have acted). A refusal is never retried.
// - No error text carries the client id or the user-info of an address.
// - TLS always verifies the chain and host name; only the trusted set can be
//   swapped, and only the in-process test application does so.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "core/https_client.h"
#include "core/timestamp.h"

namespace korva::gateway {

// One overall limit per request, covering connection, TLS, sending and the
// whole reply.
inline constexpr std::chrono::milliseconds kRequestTimeout = std::chrono::seconds(15);

using Clock = std::function<UtcTime()>;

// How a gateway client reaches its gateway; the defaults are the program's.
struct Connection {
  std::string base_url;
  std::chrono::milliseconds timeout = kRequestTimeout;
  // PEM certificates trusted instead of the system store; empty: the system
  // store. Filled only from the application state's test hook.
  std::string trusted_ca_pem;
  Clock clock;  // none: utc_now
};

using QueryMembers = std::vector<std::pair<std::string, std::string>>;

// The base without its trailing "/" characters, then `path` (which begins
// with "/").
std::string join_url(std::string_view base_url, std::string_view path);

// application/x-www-form-urlencoded: letters, digits and "*-._" kept, a space
// as "+", every other byte as %XX; members joined by "&" in the given order.
std::string form_encode(const QueryMembers& members);

// `value` as one path segment: RFC 3986 unreserved characters kept, every
// other byte as %XX, and a value of only dots encoded so it is never "." or
// "..". A control character refuses with "<what> contains characters that
// cannot be sent".
Result<std::string> path_segment(std::string_view value, std::string_view what);

// `url` with any "user:password@" taken out: the form every error text uses.
std::string without_user_info(std::string_view url);

// The reply body as text: itself when it is UTF-8, none otherwise.
std::optional<std::string> utf8_text(std::string_view body);

// Parses `body` as one JSON value, failing on a member given twice in any
// object and on anything but white space after the value. The error is the
// reader's description.
std::expected<nlohmann::json, std::string> parse_strict_json(std::string_view body);

// Decodes `body` as record R under the strict rules; the error is the reason
// the operation's "unreadable" text goes on with ("Failed to read JSON: ...").
template <codec::Record R>
std::expected<R, std::string> decode_reply(std::string_view body) {
  auto value = parse_strict_json(body);
  if (!value) return std::unexpected("Failed to read JSON: " + value.error());
  R out{};
  std::string err;
  if (!codec::FieldCodec<R>::decode(out, *value, err)) return std::unexpected("Failed to read JSON: " + err);
  return out;
}

// An access token and the instant it stops being used.
class TokenCache {
 public:
  explicit TokenCache(Clock clock = {});

  // The cached token while its expiry lies after now (an expiry equal to now
  // does not count).
  std::optional<std::string> valid_token() const;
  // Keeps `token` for max(expires_in_seconds, 0) seconds from now. A lifetime
  // beyond what the clock can hold saturates: the token then does not expire
  // within the life of the provider.
  void store(std::string token, int64_t expires_in_seconds);

  UtcTime now() const;

 private:
  Clock clock_;
  std::optional<std::pair<std::string, UtcTime>> token_;
};

// The fixed texts of one kind of request, each followed by its detail.
struct OutcomeTexts {
  std::string_view unreadable;  // "...: " + reason
  std::string_view rejected;    // "... (HTTP " + status + "): " + body
  std::string_view failed;      // "...: " + description
};

struct Request {
  std::string method = "GET";
  std::string path;  // appended to the joined base URL
  QueryMembers query;
  std::optional<std::string> bearer_token;
  std::optional<std::string> json_body;  // POST: sent as application/json
};

struct Reply {
  int status = 0;
  std::string body;
  std::string url;  // the address asked, without user-info
};

// The HTTP client's description of a transport failure, naming the address
// without user-info.
std::string describe_failure(const HttpsError& error, std::chrono::milliseconds timeout);
// The description of a status failure: the address and the status code.
std::string describe_status(const Reply& reply);

// Sends one request and returns the final reply whatever its status; a
// transport failure is ambiguous with texts.failed.
Result<Reply> send(const Connection& connection, const Request& request, const OutcomeTexts& texts);

// Success for a status below 400; the refusal (400-499) or ambiguous outcome
// (500 and above) of any other.
Status classify_status(const Reply& reply, const OutcomeTexts& texts);

// Decodes an accepted reply as R; an unreadable one is ambiguous.
template <codec::Record R>
Result<R> read_reply(const Reply& reply, const OutcomeTexts& texts) {
  auto decoded = decode_reply<R>(reply.body);
  if (!decoded)
    return std::unexpected(AppError::ambiguous_provider_response(std::string(texts.unreadable) + decoded.error()));
  return std::move(*decoded);
}

// A body the client assembles member by member: compact JSON, members in
// byte order of their names, as UTF-8 (nlohmann's object keeps that order).
std::string compact_json(const nlohmann::json& object);

// The texts every gateway of the frame uses for these requests.
inline constexpr OutcomeTexts kAuthenticateTexts{"Gateway returned an unreadable authentication response: ",
                                                 "Gateway authentication rejected (HTTP ",
                                                 "Authentication request failed: "};
inline constexpr OutcomeTexts kStatusTexts{"Status response unreadable: ", "Status lookup rejected (HTTP ",
                                           "Status request failed: "};
inline constexpr OutcomeTexts kHealthTexts{"", "", "Health check failed: "};

// One request whose accepted reply is read as R.
template <codec::Record R>
Result<R> exchange(const Connection& connection, const Request& request, const OutcomeTexts& texts) {
  const Reply reply = TRY(send(connection, request, texts));
  TRY_OK(classify_status(reply, texts));
  return read_reply<R>(reply, texts);
}

// One request whose accepted reply means done; its body is not read.
Status exchange_unread(const Connection& connection, const Request& request, const OutcomeTexts& texts);

// A look-up: status 204, or a refusal with 404, means none; any other
// accepted reply is read as R.
template <codec::Record R>
Result<std::optional<R>> exchange_lookup(const Connection& connection, const Request& request,
                                         const OutcomeTexts& texts) {
  const Reply reply = TRY(send(connection, request, texts));
  if (reply.status == 204 || reply.status == 404) return std::nullopt;
  TRY_OK(classify_status(reply, texts));
  return TRY(read_reply<R>(reply, texts));
}

// GET /health without a token: the body as text ("OK" when it is not
// UTF-8); every failure is ambiguous, a 4xx refusal included.
Result<std::string> health(const Connection& connection);

// The access token of one provider: the cached one while valid, else one
// authenticate request to `path` with the body {"client_id": ...}, whose
// reply record R has `access_token` and `expires_in_seconds`. A failure is
// the outcome of the operation that needed the token; the cache then stays
// as it was.
template <codec::Record R>
Result<std::string> obtain_token(const Connection& connection, TokenCache& cache, std::string_view path,
                                 std::string_view client_id) {
  if (auto token = cache.valid_token()) return *token;
  Request request{.method = "POST", .path = std::string(path)};
  request.json_body = compact_json({{"client_id", client_id}});
  R auth = TRY(exchange<R>(connection, request, kAuthenticateTexts));
  cache.store(auth.access_token, auth.expires_in_seconds);
  return std::move(auth.access_token);
}

// The `status` member of record R from GET `path` followed by `value` as one
// segment, with the bearer `token()` gives. The value is checked first: one
// that cannot be sent needs no authentication to be refused ("<what>
// contains characters that cannot be sent").
template <codec::Record R, class Token>
Result<std::string> read_status(const Connection& connection, std::string_view path, std::string_view value,
                                std::string_view what, Token&& token) {
  const std::string segment = TRY(path_segment(value, what));
  const std::string bearer = TRY(token());
  R reply = TRY(exchange<R>(connection, {.path = std::string(path) + segment, .bearer_token = bearer}, kStatusTexts));
  return std::move(reply.status);
}

}  // namespace korva::gateway
