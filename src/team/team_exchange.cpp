/*
 * Turns the raw bytes of one HTTP request into the raw bytes of its reply. While bytes arrive,
 * team_request_progress decides whether the request is whole, keeping its place in a
 * TeamRequestScan between calls. A whole request goes to team_reply, which parses it, checks its
 * origin, routes it and wraps the result or the error text as HTTP. The endpoints get a company
 * connection opened for that one request. The writes in the routing table also share one
 * process-wide lock, which refuses further writes once an exception has escaped from one of them.
 */
#include "team/team_exchange.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <utility>

#include "core/app_config.h"
#include "core/timestamp.h"
#include "db/company_db.h"
#include "db/sqlite.h"
#include "team/body_reader.h"
#include "team/team_changes.h"
#include "team/team_posting.h"
#include "team/team_reads.h"
#include "team/team_sessions.h"

namespace korva::team {

namespace {

std::string_view trim_space(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Folds only A to Z, whatever the locale; texts of different lengths are never equal.
bool ascii_iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// The header block's lines, split at "\n" with a trailing "\r" removed.
template <class F>
void for_each_line(std::string_view header, F&& f) {
  while (true) {
    // The text after the last "\n" is a line too, so an empty header still gives one call, with an
    // empty line. The callback returns false to stop early.
    const size_t nl = header.find('\n');
    std::string_view line = header.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!f(line)) return;
    if (nl == std::string_view::npos) return;
    header.remove_prefix(nl + 1);
  }
}

// The value of the first header line named `name` (any letter case).
std::optional<std::string_view> header_value(std::string_view header, std::string_view name) {
  std::optional<std::string_view> found;
  bool first = true;
  for_each_line(header, [&](std::string_view line) {
    // Skipped so that a colon inside the request line cannot make it look like a header.
    if (std::exchange(first, false)) return true;  // the request line
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    if (!ascii_iequals(line.substr(0, colon), name)) return true;
    found = trim_space(line.substr(colon + 1));
    return false;
  });
  return found;
}

// An optional "+" then decimal digits; anything else, or too large, is 0.
size_t content_length(std::string_view header) {
  auto text = header_value(header, "content-length");
  if (!text) return 0;
  std::string_view v = *text;
  // from_chars accepts no leading "+", so it is taken off first.
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty()) return 0;
  size_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // from_chars stops at the first character that is not a digit, so the end is checked too: "12"
  // gives 12, while "12abc" and "-5" give 0.
  if (ec != std::errc{} || end != v.data() + v.size()) return 0;
  return n;
}

Result<db::Connection> open_master(const ServedContext& served) {
  return db::Connection::open_configured(served.paths.master_db, db::kOpenReadWrite);
}

// The served company's file, never created: a file moved or deleted since
// the start is the Db error, not a new empty company.
Result<db::Connection> open_company(const ServedContext& served) {
  const auto path = TRY(company_db_path(served.paths, served.company_id));
  return open_company_db_file(path, served.company_id);
}

Result<std::string> health(const ServedContext& served) {
  const db::Connection master = TRY(open_master(served));
  // A company deactivated or removed since the start is a Db error.
  const std::string name =
      TRY(master.query_text("SELECT name FROM companies WHERE id = ?1 AND is_active = 1", {served.company_id}));
  return write_reply(TeamHealth{"ok", std::string(kAppVersion), served.company_id, name,
                                "TEAM_SERVER_LOCAL_SQLITE", now_rfc3339()});
}

Result<std::string> open_session(const db::Connection& company, const TeamRequest& request,
                                 const ServedContext& served) {
  const SessionRequest body = TRY(read_session_request(request.body));
  // Checked before the master database is opened, so a request for another company gets no
  // further.
  if (body.company_id != served.company_id) return validation_error("WRONG_COMPANY");
  const db::Connection master = TRY(open_master(served));
  return write_reply(TRY(create_team_session(company, master, served.company_id, body)));
}

}  // namespace

// The caller passes the whole buffer each time, grown but never shortened, with the same scan.
// Once the blank line is found, later calls only compare sizes.
TeamRequestProgress team_request_progress(std::string_view bytes, TeamRequestScan& scan) {
  if (!scan.head_end) {
    // Only the bytes not searched yet, and the three before them.
    const size_t at = bytes.find("\r\n\r\n", scan.searched < 3 ? 0 : scan.searched - 3);
    scan.searched = bytes.size();
    if (at != std::string_view::npos) {
      scan.head_end = at;
      // Only the bytes before the blank line are searched, so body text that looks like a header
      // has no effect.
      scan.body_length = content_length(bytes.substr(0, at));
    }
  }
  // Subtracting from the size cannot wrap, whereas adding a huge Content-Length to the head's
  // length could. With head_end 60 and a body of 10, the request is complete from 74 bytes on.
  // This test precedes the size limit, so the limit applies only to requests still unfinished.
  if (scan.head_end && bytes.size() - (*scan.head_end + 4) >= scan.body_length) return TeamRequestProgress::Complete;
  return bytes.size() > kTeamIncompleteLimit ? TeamRequestProgress::TooLarge : TeamRequestProgress::Incomplete;
}

namespace {

// The method and path of the request line: tokens split at white space, a
// missing one empty.
std::pair<std::string_view, std::string_view> request_line(std::string_view header) {
  std::string_view first;
  for_each_line(header, [&](std::string_view line) {
    first = line;
    return false;
  });
  // Each call cuts one token off the front of the line. The min calls turn "not found" into the
  // end of the line, so substr never throws.
  auto next_token = [&first]() {
    first = first.substr(std::min(first.find_first_not_of(" \t"), first.size()));
    const size_t stop = std::min(first.find_first_of(" \t"), first.size());
    const std::string_view token = first.substr(0, stop);
    first.remove_prefix(stop);
    return token;
  };
  const std::string_view method = next_token();
  return {method, next_token()};
}

}  // namespace

// The header views point into the local bytes, so each field is copied into the request before
// returning. The body is everything after the blank line.
Result<TeamRequest> parse_team_request(std::string bytes) {
  const size_t end = bytes.size() < 4 ? std::string::npos : bytes.find("\r\n\r\n");
  if (end == std::string::npos) return validation_error(std::string(kInvalidHttpRequest));
  const std::string_view header = std::string_view(bytes).substr(0, end);
  const auto [method, path] = request_line(header);
  TeamRequest request;
  request.method = std::string(method);
  request.path = std::string(path);
  if (auto origin = header_value(header, "origin")) request.origin = std::string(*origin);
  request.body = bytes.substr(end + 4);
  return request;
}

bool team_request_signs_in(std::string_view bytes) {
  const size_t end = bytes.find("\r\n\r\n");
  if (end == std::string_view::npos) return false;
  // Uses the same request-line split as parse_team_request, so this test and the routing agree on
  // what a sign-in is.
  return request_line(bytes.substr(0, end)) == std::pair<std::string_view, std::string_view>{"POST", "/session"};
}

// Depends on the exact status line that team_http_response writes; change the two together.
bool team_reply_succeeded(std::string_view reply) { return reply.starts_with("HTTP/1.1 200 "); }

bool team_origin_allowed(std::string_view origin) {
  constexpr std::string_view kOwn = "http://127.0.0.1";
  if (!origin.starts_with(kOwn)) return false;
  std::string_view rest = origin.substr(kOwn.size());
  if (rest.empty()) return true;
  if (!rest.starts_with(':')) return false;
  rest.remove_prefix(1);
  // Five digits at most and no leading zero: ":8080" passes, ":08080" does not, and ":65536" gets
  // through here but fails the range check below.
  if (rest.empty() || rest.size() > 5 || rest.front() == '0') return false;
  unsigned port = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), port);
  return ec == std::errc{} && end == rest.data() + rest.size() && port >= 1 && port <= 65535;
}

Result<std::string> route_team_request(const TeamRequest& request, const ServedContext& served) {
  // Answered for any path, before a database is opened.
  if (request.method == "OPTIONS") return std::string(R"({"status":"ok"})");
  if (request.method == "GET" && request.path == "/health") return health(served);
  // Every other request works on the served company's file; the endpoint
  // table below is the only way in, and the connection closes on return.
  const db::Connection company = TRY(open_company(served));
  if (request.method == "POST") {
    if (request.path == "/session") return open_session(company, request, served);
    // When this holds no value, the path goes on to the endpoints below.
    if (auto read = route_team_read(company, request.path, request.body, served)) return std::move(*read);
    if (request.path == "/request-status") return team_request_status(company, request.body, served);
    using Write = Result<std::string> (*)(const db::Connection&, std::string_view, const ServedContext&);
    // A write added to this table runs under the write lock without further code.
    static constexpr std::pair<std::string_view, Write> kWrites[] = {
        {"/sales", &post_team_sales},
        {"/receipt", &post_team_receipt},
        {"/voucher-number", &reserve_team_voucher_number},
        {"/voucher-edit", &edit_team_voucher_narration},
    };
    for (const auto& [name, write] : kWrites) {
      if (name != request.path) continue;
      // Held from before the body is read until the reply is built.
      std::optional<TeamWriteLock::Held> held;
      // Taken only once a name has matched, so an unknown path never waits for the lock.
      TRY_OK(team_write_lock().lock_or_refuse(held));
      return write(company, request.body, served);
    }
  }
  return not_found_error("Team endpoint not found");
}

int team_error_status(std::string_view text) {
  if (text == "AUTH_REQUIRED") return 401;
  if (text == "RECORD_CHANGED") return 409;
  return 400;
}

std::string team_http_response(int status, std::string_view body, const std::optional<std::string>& allowed_origin) {
  // Any status not named here reads "Bad Request", so a new code in team_error_status needs its
  // reason added here.
  const char* reason = status == 200 ? "OK" : status == 401 ? "Unauthorized" : status == 409 ? "Conflict" : "Bad Request";
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  out += "Content-Type: application/json\r\n";
  if (allowed_origin) {
    out += "Access-Control-Allow-Origin: " + *allowed_origin + "\r\n";
    // The allowed origin differs between requests, so caches must not reuse one origin's reply for
    // another.
    out += "Vary: Origin\r\n";
  }
  out += "Access-Control-Allow-Headers: Content-Type\r\n";
  out += "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  out.append(body);
  return out;
}

std::string team_reply(std::string bytes, const ServedContext& served) {
  std::optional<std::string> allowed_origin;
  // The lambda gathers every early return from TRY into one outcome, so failures of parsing,
  // origin and routing all become replies below.
  auto outcome = [&]() -> Result<std::string> {
    const TeamRequest request = TRY(parse_team_request(std::move(bytes)));
    if (request.origin) {
      if (!team_origin_allowed(*request.origin)) return validation_error("Origin not allowed");
      // Set only after the check, so a refused origin gets its error without the allow header,
      // while later errors still carry it.
      allowed_origin = request.origin;
    }
    try {
      return route_team_request(request, served);
    } catch (const std::exception& e) {
      // By the time an exception arrives here, unwinding has already released the write lock and
      // marked it poisoned if a write threw.
      return db_error(std::string("team request failed: ") + e.what());
    }
  }();
  if (outcome) return team_http_response(200, *outcome, allowed_origin);
  const std::string text = outcome.error().message();
  const std::string body = write_error_reply(text).value_or(R"({"error":"Could not serialize Team response"})");
  return team_http_response(team_error_status(text), body, allowed_origin);
}

std::string team_error_response(std::string_view text) {
  return team_http_response(team_error_status(text), write_error_reply(text).value_or("{}"), std::nullopt);
}

// The count of exceptions in flight is kept so that a lock taken during some other unwinding is
// not blamed for it: 1 at entry and 1 at exit is a normal release, 2 at exit is not.
TeamWriteLock::Held::Held(TeamWriteLock& lock) : lock_(lock), exceptions_at_entry_(std::uncaught_exceptions()) {
  lock_.mutex_.lock();
}

TeamWriteLock::Held::~Held() {
  // Set before the unlock, so the next thread to get the mutex sees it. A write that returns an
  // error without throwing does not poison the lock.
  if (std::uncaught_exceptions() > exceptions_at_entry_) lock_.poisoned_.store(true);
  lock_.mutex_.unlock();
}

Status TeamWriteLock::lock_or_refuse(std::optional<Held>& held) {
  // Refuses at once, without waiting for the mutex.
  if (poisoned_.load()) return validation_error("SERVER_ERROR");
  held.emplace(*this);
  // Checked again because the holder waited for may have thrown in the meantime. The reset
  // releases the mutex, so a refused caller is left with an empty held.
  if (poisoned_.load()) {
    held.reset();
    return validation_error("SERVER_ERROR");
  }
  return {};
}

TeamWriteLock& team_write_lock() {
  // One lock for the whole process, made on first use; the language makes that initialization
  // thread-safe.
  static TeamWriteLock lock;
  return lock;
}

}  // namespace korva::team
