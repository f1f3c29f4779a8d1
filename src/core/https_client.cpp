/*
 * Sends one request over TLS and hands the reply to callbacks, with one connection for each hop.
 * stream() parses the address, opens a client, sends, and either loops with the redirect's address
 * or ends with the final reply. The callbacks run inside the library's send, so they record why
 * they stopped it in local flags, which are read in a fixed order afterwards. One deadline and one
 * watchdog span all the hops. fetch() is stream() with callbacks that gather the reply in memory
 * under a size cap.
 */
#include "core/https_client.h"

#include "core/app_error.h"
#include "core/http_watchdog.h"

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace korva {

namespace {

using Clock = std::chrono::steady_clock;

std::unexpected<HttpsError> failure(HttpsFailure kind, std::string url, std::string detail = {}) {
  return std::unexpected(HttpsError{kind, std::move(url), std::move(detail)});
}

// The cast to unsigned char matters: tolower is undefined for the negative values that bytes above
// 0x7F have where char is signed.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Refuses CR and LF among others, so an address cannot break out of the request line. Bytes from
// 0x80 up pass and are percent-encoded later.
bool has_control_or_space(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
}

}  // namespace

bool HttpsUrl::same_origin(const HttpsUrl& other) const {
  return lower(host) == lower(other.host) && port == other.port;
}

std::expected<HttpsUrl, HttpsError> parse_https_url(const std::string& url) {
  auto sep = url.find("://");
  if (sep == std::string::npos || lower(url.substr(0, sep)) != "https") return failure(HttpsFailure::kNotHttps, url);
  auto invalid = [&] { return failure(HttpsFailure::kInvalidUrl, url); };
  if (has_control_or_space(url)) return invalid();
  std::string_view rest = std::string_view(url).substr(sep + 3);
  size_t auth_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, auth_end);
  std::string_view target = auth_end == std::string_view::npos ? std::string_view() : rest.substr(auth_end);
  // A fragment is meant for the client alone and is not sent.
  if (auto hash = target.find('#'); hash != std::string_view::npos) target = target.substr(0, hash);

  HttpsUrl out;
  std::string_view port_text;
  // An IPv6 host is kept without its brackets: "[::1]:8443" gives host "::1" and port 8443.
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return invalid();
    out.host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return invalid();
    if (!after.empty()) port_text = after.substr(1);
  } else {
    auto colon = authority.find(':');
    out.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port_text = authority.substr(colon + 1);
  }
  // User-info is refused: it would be sent nowhere useful and end up in texts.
  if (out.host.empty() || authority.find('@') != std::string_view::npos) return invalid();
  // The second test catches "h:", whose empty port text then fails in from_chars instead of
  // quietly meaning 443. Trailing characters, as in "80x", fail too because the whole text must be
  // consumed.
  if (!port_text.empty() || authority.ends_with(':')) {
    auto r = std::from_chars(port_text.data(), port_text.data() + port_text.size(), out.port);
    if (r.ec != std::errc() || r.ptr != port_text.data() + port_text.size() || out.port < 1 || out.port > 65535)
      return invalid();
  }
  if (target.empty() || target.starts_with('?')) out.target = "/";
  // Bytes outside ASCII go percent-encoded; everything else as written.
  for (unsigned char c : target) {
    if (c < 0x80) {
      out.target += static_cast<char>(c);
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      // One byte becomes three characters: 0xC3 is written as "%C3".
      out.target += {'%', kHex[c >> 4], kHex[c & 0xF]};
    }
  }
  return out;
}

namespace {

// A redirect's Location against the address that answered it.
std::expected<std::string, HttpsError> resolve_location(const HttpsUrl& base, const std::string& url,
                                                        const std::string& location) {
  // Must come before the single-slash test, which would also match "//h/x" and take the host for a
  // path.
  if (location.starts_with("//")) return "https:" + location;
  if (location.starts_with('/')) {
    // Parsing took the brackets off an IPv6 host; without them its colons would be read as the
    // start of a port.
    std::string host = base.host.find(':') != std::string::npos ? "[" + base.host + "]" : base.host;
    return "https://" + host + ":" + std::to_string(base.port) + location;
  }
  // A path relative to the current one, such as "next", is not resolved but fails. An absolute
  // address passes with whatever scheme it has, and the next hop's parse turns down anything but
  // https.
  if (location.find("://") == std::string::npos) return failure(HttpsFailure::kInvalidRedirect, url);
  return location;
}

HttpsFailure failure_of(httplib::Error err) {
  switch (err) {
    case httplib::Error::SSLServerVerification: return HttpsFailure::kCertificate;
    case httplib::Error::SSLLoadingCerts: return HttpsFailure::kTrustStore;
    case httplib::Error::ConnectionTimeout: return HttpsFailure::kConnectTimeout;
    default: return HttpsFailure::kConnection;
  }
}

// A store holding just the given PEM certificates; null when none parse.
X509_STORE* store_from_pem(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return nullptr;
  X509_STORE* store = X509_STORE_new();
  int added = 0;
  // Reading ends at the first null, be it the end of the text or a block that does not parse;
  // certificates added before that still count.
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    added += X509_STORE_add_cert(store, cert) == 1;
    // The store holds its own reference, so this one is released whether or not the add succeeded.
    X509_free(cert);
  }
  BIO_free(bio);
  if (added == 0) {
    X509_STORE_free(store);
    return nullptr;
  }
  return store;
}

HttpsHeaders headers_of(const httplib::Headers& h) { return HttpsHeaders(h.begin(), h.end()); }

}  // namespace

HttpsClient::HttpsClient(HttpsOptions options) : options_(std::move(options)) {}

void HttpsClient::trust_only_file(std::string ca_file) { ca_file_ = std::move(ca_file); }
void HttpsClient::trust_only_pem(std::string ca_pem) { ca_pem_ = std::move(ca_pem); }

std::expected<void, HttpsError> HttpsClient::stream(const HttpsRequest& request, HttpsStream& s) const {
  std::optional<Clock::time_point> deadline;
  if (options_.deadline) deadline = Clock::now() + *options_.deadline;
  HttpWatchdog watchdog(deadline);

  std::string url = request.url;
  std::string method = request.method;
  bool send_body = method == "POST";
  std::optional<HttpsUrl> origin;
  // The first request is hop 0, so a limit of 5 redirects allows 6 requests.
  for (int hop = 0; hop <= options_.max_redirects; ++hop) {
    HttpsUrl target = TRY(parse_https_url(url));
    if (!origin) origin = target;
    // Compared with the first address, not the previous hop, so a chain of redirects cannot drift
    // away step by step.
    if (options_.redirects == RedirectPolicy::kSameOrigin && !origin->same_origin(target))
      return failure(HttpsFailure::kRedirectRefused, url);

    std::chrono::microseconds phase = options_.phase_timeout;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(*deadline - Clock::now());
      if (left <= std::chrono::microseconds(0) || watchdog.fired()) return failure(HttpsFailure::kDeadline, url);
      // With 15 s in all and 11 s used, a 30 s phase timeout shrinks to 4 s.
      phase = std::min(phase, left);
    }
    httplib::SSLClient client(target.host, target.port);
    // PEM text wins over a file when both are set. Text without a usable certificate fails the
    // request rather than falling back to the system store.
    if (!ca_pem_.empty()) {
      X509_STORE* store = store_from_pem(ca_pem_);
      if (!store) return failure(HttpsFailure::kTrustStore, url);
      client.set_ca_cert_store(store);  // the client owns it from here
    } else if (!ca_file_.empty()) {
      client.set_ca_cert_path(ca_file_.c_str());
    }
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(phase);
    client.set_read_timeout(phase);
    client.set_write_timeout(phase);
    client.set_follow_location(false);
    client.set_keep_alive(false);
    // The target goes out as the caller wrote it: the library's own encoding
    // would turn a form-encoded "+" into "%2B".
    client.set_url_encode(false);
    watchdog.watch(&client);

    std::optional<std::string> location;
    int redirect_status = 0;
    bool answered = false;
    bool stopped = false;
    bool cancelled = false;
    httplib::Request req;
    req.method = method;
    req.path = target.target;
    for (const auto& [name, value] : request.headers) req.headers.emplace(name, value);
    if (send_body) {
      req.body = request.body;
      if (!request.content_type.empty()) req.headers.emplace("Content-Type", request.content_type);
    }
    req.response_handler = [&](const httplib::Response& res) {
      answered = true;
      // A 3xx without a Location is treated as a final reply. Answering false below skips the
      // redirect's body.
      if (res.status >= 300 && res.status < 400 && res.has_header("Location")) {
        location = res.get_header_value("Location");
        redirect_status = res.status;
        return false;
      }
      if (s.on_response && !s.on_response(res.status, headers_of(res.headers))) {
        stopped = true;
        return false;
      }
      return true;
    };
    req.content_receiver = [&](const char* data, size_t size, uint64_t, uint64_t) {
      if (options_.cancelled && *options_.cancelled) {
        cancelled = true;
        return false;
      }
      // A deadline that passed while no client was registered had nothing to stop, so each block
      // checks again.
      if (watchdog.fired()) return false;
      if (s.on_data && !s.on_data(data, size)) {
        stopped = true;
        return false;
      }
      return true;
    };
    auto result = client.send(req);
    // Must happen before the client is destroyed at the end of this pass. The watchdog calls
    // stop() under the same mutex, so once this returns it can no longer touch the client.
    watchdog.watch(nullptr);

    if (watchdog.fired()) return failure(HttpsFailure::kDeadline, url);
    // Checked before the result, because the handler's false makes the library report an error for
    // a redirect too. The same holds for the two flags below.
    if (location) {
      url = TRY(resolve_location(target, url, *location));
      // 303 asks for the answer by GET; the others repeat the request.
      if (redirect_status == 303) method = "GET", send_body = false;
      continue;
    }
    if (cancelled) return failure(HttpsFailure::kCancelled, url);
    if (stopped) return failure(HttpsFailure::kStoppedByCaller, url);
    if (!result) {
      // The shortened phase timeout can run out just before the watchdog wakes; this still reports
      // it as the deadline.
      if (deadline && Clock::now() >= *deadline) return failure(HttpsFailure::kDeadline, url);
      return failure(failure_of(result.error()), url, httplib::to_string(result.error()));
    }
    // A reply without a body (204) skips the handler.
    if (!answered && s.on_response && !s.on_response(result->status, headers_of(result->headers)))
      return failure(HttpsFailure::kStoppedByCaller, url);
    // Any HTTP status counts as success here, 404 and 500 included; judging it is left to the
    // caller.
    return {};
  }
  return failure(HttpsFailure::kTooManyRedirects, url);
}

std::expected<HttpsReply, HttpsError> HttpsClient::fetch(const HttpsRequest& request) const {
  HttpsReply reply;
  bool too_large = false;
  HttpsStream s;
  s.on_response = [&](int status, const HttpsHeaders& headers) {
    reply.status = status;
    reply.headers = headers;
    return true;
  };
  s.on_data = [&](const char* data, size_t size) {
    // Checked before appending, so the body never outgrows the cap; a reply of exactly the cap
    // passes.
    if (reply.body.size() + size > options_.max_body_bytes) {
      too_large = true;
      return false;
    }
    reply.body.append(data, size);
    return true;
  };
  auto r = stream(request, s);
  if (!r) {
    // stream() reports the refusal only as a stop by the caller, so the flag restores the real
    // reason.
    if (too_large) return failure(HttpsFailure::kTooLarge, r.error().url);
    return std::unexpected(r.error());
  }
  return reply;
}

}  // namespace korva
