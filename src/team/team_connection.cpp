/*
 * Checks a team server by fetching its health record and comparing the company it names.
 * test_team_connection builds the URL, parse_plain_url splits it, fetch_plain runs the one GET,
 * and the body reader turns the reply into a record. The two helpers report failure as an empty
 * optional without a reason, which the caller turns into its one error text. The time limit is
 * process-wide state, read once for each test.
 */
#include "team/team_connection.h"
#include "team/register.h"

#include "core/http_watchdog.h"
#include "dispatch/command_binding.h"
#include "team/body_reader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <optional>

namespace korva {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int64_t> g_deadline_ms{kTeamConnectionDeadline.count()};

// A health record is a few hundred bytes; a server sending more is not one.
constexpr size_t kMaxHealthBytes = 64 * 1024;

struct PlainUrl {
  std::string host;
  int port = 80;
  std::string target;
};

// "http://host[:port][path]" and nothing else: no other scheme, no user-info,
// no blank or control character anywhere.
std::optional<PlainUrl> parse_plain_url(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (url.size() < kScheme.size()) return std::nullopt;
  for (size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return std::nullopt;
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; }))
    return std::nullopt;
  std::string_view rest = url.substr(kScheme.size());
  size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  PlainUrl out;
  size_t colon = authority.rfind(':');
  // Without a colon, npos makes the whole authority the host and the port stays 80. "pc1:8080"
  // splits into pc1 and 8080, while "pc1:" and "pc1:80x" are refused because the port text must be
  // one complete number.
  out.host = authority.substr(0, colon);
  if (colon != std::string_view::npos) {
    std::string_view port = authority.substr(colon + 1);
    auto r = std::from_chars(port.data(), port.data() + port.size(), out.port);
    if (r.ec != std::errc() || r.ptr != port.data() + port.size() || out.port < 1 || out.port > 65535)
      return std::nullopt;
  }
  if (out.host.empty()) return std::nullopt;
  out.target = authority_end == std::string_view::npos ? std::string() : std::string(rest.substr(authority_end));
  if (!out.target.starts_with('/')) out.target.insert(0, "/");
  return out;
}

// The body of a 2xx reply to one GET, or none when the exchange failed, did
// not finish by the deadline, or was answered otherwise (redirects included:
// none is followed).
std::optional<std::string> fetch_plain(const PlainUrl& url, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // The client's own timeouts bound single network operations, so a server trickling bytes could
  // outlast them; the watchdog holds the whole exchange to one end time.
  HttpWatchdog watchdog(deadline);
  httplib::ClientImpl client(url.host, url.port);
  client.set_connection_timeout(limit);
  client.set_read_timeout(limit);
  client.set_write_timeout(limit);
  client.set_follow_location(false);
  client.set_keep_alive(false);
  client.set_url_encode(false);
  watchdog.watch(&client);

  std::string body;
  bool too_large = false;
  httplib::Request req;
  req.method = "GET";
  req.path = url.target;
  req.content_receiver = [&](const char* data, size_t size, uint64_t, uint64_t) {
    if (watchdog.fired()) return false;
    // Tested before appending, so the body never grows past 65536 bytes: with 65000 held, a chunk
    // of 1000 ends the transfer.
    if (body.size() + size > kMaxHealthBytes) {
      too_large = true;
      return false;
    }
    body.append(data, size);
    return true;
  };
  auto result = client.send(req);
  // The client is declared after the watchdog and so destroyed before it; the watchdog must let go
  // of the pointer here.
  watchdog.watch(nullptr);
  if (watchdog.fired() || too_large || !result || Clock::now() >= deadline) return std::nullopt;
  if (result->status < 200 || result->status > 299) return std::nullopt;
  return body;
}

}  // namespace

std::chrono::milliseconds team_connection_deadline() { return std::chrono::milliseconds(g_deadline_ms.load()); }

void set_team_connection_deadline(std::chrono::milliseconds deadline) { g_deadline_ms.store(deadline.count()); }

Result<team::TeamHealth> test_team_connection(const std::string& address, const std::string& expected_company_id) {
  const auto server_error = [] { return validation_error("SERVER_ERROR"); };
  std::string_view base = address;
  while (base.ends_with('/')) base.remove_suffix(1);
  auto url = parse_plain_url(std::string(base) + "/health");
  if (!url) return server_error();
  auto body = fetch_plain(*url, team_connection_deadline());
  if (!body) return server_error();
  // A body that does not decode already carries SERVER_ERROR from read_team_health, so TRY can
  // pass the error on unchanged.
  auto health = TRY(team::read_team_health(*body));
  if (health.company_id != expected_company_id) return validation_error("WRONG_COMPANY");
  return health;
}

void register_team_connection(Registry& registry) {
  bind_stateless_command(registry, "test_team_connection", &test_team_connection);
}

}  // namespace korva
