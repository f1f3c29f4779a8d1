/*
 * Turns a request description into one HTTPS exchange and its outcome into a reply, a refusal or
 * an ambiguous outcome. send forms the address, runs the client and maps transport failures;
 * classify_status then judges the status, and the header's templates decode accepted bodies
 * through parse_strict_json. The address goes through without_user_info before it is put in a
 * Reply or named in a failure text. TokenCache holds the only state kept from one request to the
 * next.
 */
#include "exchange/gateway_frame.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "core/text.h"

namespace korva::gateway {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Writes the high half of the byte first, so 0x2F becomes %2F. The parameter must stay unsigned: a
// negative char would give a negative index into kHex.
void percent_encode(std::string& out, unsigned char c) { out += {'%', kHex[c >> 4], kHex[c & 0xF]}; }

// ASCII ranges only, whatever the locale, so the bytes of a multi-byte character are
// percent-encoded by both encoders.
bool is_alnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Works byte by byte. A literal plus has to be escaped because "+" stands for a space: "a+b c"
// becomes "a%2Bb+c".
std::string form_encode_value(std::string_view value) {
  std::string out;
  for (unsigned char c : value) {
    if (is_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      percent_encode(out, c);
    }
  }
  return out;
}

// 15000 ms reads "15 s", while 1500 ms stays "1500 ms" rather than being rounded.
std::string milliseconds_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

}  // namespace

std::string join_url(std::string_view base_url, std::string_view path) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  return std::string(base_url) + std::string(path);
}

std::string form_encode(const QueryMembers& members) {
  std::string out;
  for (const auto& [name, value] : members) {
    // The "=" below is written even for an empty name and value, so after the first member `out`
    // is never empty and no separator is lost.
    if (!out.empty()) out += '&';
    out += form_encode_value(name);
    out += '=';
    out += form_encode_value(value);
  }
  return out;
}

Result<std::string> path_segment(std::string_view value, std::string_view what) {
  for (unsigned char c : value)
    if (c < 0x20 || c == 0x7F) return validation_error(std::string(what) + " contains characters that cannot be sent");
  // "." and ".." would be read as "this" and "the parent" segment.
  const bool only_dots = !value.empty() && value.find_first_not_of('.') == std::string_view::npos;
  // A slash inside the value cannot split the segment: "a/b" becomes "a%2Fb". Dots are kept in
  // "v1.2" but ".." becomes "%2E%2E". An empty value passes and gives an empty segment.
  std::string out;
  for (unsigned char c : value) {
    if (!only_dots && (is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~')) {
      out += static_cast<char>(c);
    } else {
      percent_encode(out, c);
    }
  }
  return out;
}

std::string without_user_info(std::string_view url) {
  const size_t scheme = url.find("://");
  const size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  // User-info can stand only in the authority, so the search ends at the first "/", "?" or "#"; an
  // "@" in the path or query is left alone.
  const size_t authority_end = url.find_first_of("/?#", start);
  const std::string_view authority = url.substr(start, authority_end == std::string_view::npos
                                                          ? std::string_view::npos
                                                          : authority_end - start);
  // Taking the last "@" removes all of the user-info even when it holds one itself: "u:p@x@host"
  // leaves "host".
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, start)) + std::string(url.substr(start + at + 1));
}

std::optional<std::string> utf8_text(std::string_view body) {
  size_t pos = 0;
  while (pos < body.size()) {
    const unsigned char c = static_cast<unsigned char>(body[pos]);
    // The lead byte gives the sequence length; 0 marks a byte that cannot start one, such as a
    // stray continuation byte. The length is checked against the remaining body before any
    // following byte is read.
    size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || pos + length > body.size()) return std::nullopt;
    uint32_t cp = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t i = 1; i < length; ++i) {
      const unsigned char cc = static_cast<unsigned char>(body[pos + i]);
      if ((cc >> 6) != 0x2) return std::nullopt;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // The bytes C0 80 assemble to 0, below the two-byte minimum of 0x80, and are refused here.
    if (cp < kMin[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return std::nullopt;
    pos += length;
  }
  return std::string(body);
}

std::expected<nlohmann::json, std::string> parse_strict_json(std::string_view body) {
  // The reader keeps only the last of two equal keys; the keys of each open
  // object are followed here so the second is caught as it is read.
  std::vector<std::set<std::string>> open;
  // Only the first repeated key is remembered, and it is reported after parsing ends, so a syntax
  // error later in the body is the error returned instead.
  std::optional<std::string> duplicate;
  const nlohmann::json::parser_callback_t watch = [&](int, nlohmann::json::parse_event_t event,
                                                      nlohmann::json& parsed) {
    switch (event) {
      case nlohmann::json::parse_event_t::object_start: open.emplace_back(); break;
      case nlohmann::json::parse_event_t::object_end: open.pop_back(); break;
      case nlohmann::json::parse_event_t::key:
        // Keys are compared within the innermost open object only: {"a":{"a":1}} passes,
        // {"a":1,"a":2} does not.
        if (!duplicate && !open.back().insert(parsed.get<std::string>()).second)
          duplicate = parsed.get<std::string>();
        break;
      default: break;
    }
    // True keeps the element; the callback only observes and filters nothing out.
    return true;
  };
  nlohmann::json value;
  try {
    // Strict: anything but white space after the value is an error.
    value = nlohmann::json::parse(body.begin(), body.end(), watch, /*allow_exceptions=*/true);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (duplicate) return std::unexpected("duplicate field `" + *duplicate + "`");
  return value;
}

TokenCache::TokenCache(Clock clock) : clock_(std::move(clock)) {}

UtcTime TokenCache::now() const { return clock_ ? clock_() : utc_now(); }

// An expired token stays stored until store() replaces it; it is just no longer handed out.
// Nothing here locks, so threads sharing a cache need a lock of their own.
std::optional<std::string> TokenCache::valid_token() const {
  if (token_ && token_->second > now()) return token_->first;
  return std::nullopt;
}

// A negative lifetime counts as 0, which puts the expiry at the present instant; valid_token's
// strict comparison then never returns that token.
void TokenCache::store(std::string token, int64_t expires_in_seconds) {
  const UtcTime from = now();
  const int64_t seconds = std::max<int64_t>(expires_in_seconds, 0);
  // Room left on the clock before its largest instant, in whole seconds.
  const auto room = std::chrono::duration_cast<std::chrono::seconds>(UtcTime::max() - from).count();
  // The lifetime is compared with the room left before it is added, because adding first could
  // overflow the clock's range. 3600 gives an expiry one hour after `from`; the largest int64_t
  // gives UtcTime::max().
  const UtcTime until = seconds >= room ? UtcTime::max() : from + std::chrono::seconds(seconds);
  token_ = std::pair(std::move(token), until);
}

std::string describe_failure(const HttpsError& error, std::chrono::milliseconds timeout) {
  const std::string url = without_user_info(error.url);
  switch (error.kind) {
    case HttpsFailure::kInvalidUrl: return "invalid URL: " + url;
    case HttpsFailure::kNotHttps: return "refusing an address that is not https: " + url;
    case HttpsFailure::kInvalidRedirect: return "invalid redirect from " + url;
    case HttpsFailure::kRedirectRefused: return "redirect to another origin refused: " + url;
    case HttpsFailure::kTooManyRedirects: return "too many redirects at " + url;
    case HttpsFailure::kCertificate: return "certificate or host name of " + url + " could not be verified";
    case HttpsFailure::kTrustStore: return "trusted certificates could not be loaded for " + url;
    case HttpsFailure::kConnectTimeout: return "connection to " + url + " timed out";
    case HttpsFailure::kDeadline: return "no complete reply from " + url + " within " + milliseconds_text(timeout);
    case HttpsFailure::kTooLarge: return "reply from " + url + " is larger than the 1 MiB allowed";
    case HttpsFailure::kCancelled:
    case HttpsFailure::kStoppedByCaller: return "request to " + url + " was stopped";
    case HttpsFailure::kConnection: break;
  }
  // Reached by kConnection, and by a kind without a case since the switch has no default; the
  // client's own detail is then the description.
  return error.detail + " (" + url + ")";
}

std::string describe_status(const Reply& reply) {
  return "HTTP status " + std::to_string(reply.status) + " from " + reply.url;
}

Result<Reply> send(const Connection& connection, const Request& request, const OutcomeTexts& texts) {
  std::string url = join_url(connection.base_url, request.path);
  // The "?" is added without looking at the path, so a request with query members needs a path
  // that has no query of its own.
  if (!request.query.empty()) url += "?" + form_encode(request.query);

  HttpsOptions options;
  options.deadline = connection.timeout;
  // Keeps the bearer token and the body within the origin the request was addressed to.
  options.redirects = RedirectPolicy::kSameOrigin;
  HttpsClient client(options);
  if (!connection.trusted_ca_pem.empty()) client.trust_only_pem(connection.trusted_ca_pem);

  HttpsRequest http{.method = request.method, .url = url};
  if (request.bearer_token) http.headers.emplace_back("Authorization", "Bearer " + *request.bearer_token);
  if (request.json_body) {
    http.body = *request.json_body;
    http.content_type = "application/json";
  }
  // Every failure becomes ambiguous, even one such as an invalid URL where nothing was sent;
  // callers cannot tell these apart by error kind.
  auto reply = client.fetch(http);
  if (!reply)
    return std::unexpected(AppError::ambiguous_provider_response(std::string(texts.failed) +
                                                                 describe_failure(reply.error(), connection.timeout)));
  // After a redirect the status and body are those of the final reply, while the url is still the
  // one first asked.
  return Reply{reply->status, std::move(reply->body), without_user_info(url)};
}

Status classify_status(const Reply& reply, const OutcomeTexts& texts) {
  if (reply.status < 400) return {};
  // The line above has taken everything under 400, so this covers 400 to 499. The body is quoted
  // whole; one that is not UTF-8 leaves the text ending after "): ".
  if (reply.status < 500)
    return validation_error(std::string(texts.rejected) + std::to_string(reply.status) +
                            "): " + utf8_text(reply.body).value_or(""));
  return std::unexpected(
      AppError::ambiguous_provider_response(std::string(texts.failed) + describe_status(reply)));
}

Status exchange_unread(const Connection& connection, const Request& request, const OutcomeTexts& texts) {
  const Reply reply = TRY(send(connection, request, texts));
  return classify_status(reply, texts);
}

Result<std::string> health(const Connection& connection) {
  const Reply reply = TRY(send(connection, {.path = "/health"}, kHealthTexts));
  // classify_status is not used here because it would turn a 4xx into a refusal, and the health
  // texts have no wording for one.
  if (reply.status >= 400)
    return std::unexpected(
        AppError::ambiguous_provider_response(std::string(kHealthTexts.failed) + describe_status(reply)));
  return utf8_text(reply.body).value_or("OK");
}

// The `replace` handler puts U+FFFD in place of invalid UTF-8, where the default would throw.
// Indent -1 keeps the output on one line, and `false` leaves non-ASCII characters unescaped.
std::string compact_json(const nlohmann::json& object) {
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace korva::gateway
