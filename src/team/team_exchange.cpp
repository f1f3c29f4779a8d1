#include "team/team_exchange.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <exception>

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

using Clock = std::chrono::steady_clock;

// Reads are polled in short slices so that a stop is noticed at once.
constexpr std::chrono::milliseconds kPollSlice{50};

std::string_view trim_space(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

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
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty()) return 0;
  size_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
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
  if (body.company_id != served.company_id) return validation_error("WRONG_COMPANY");
  const db::Connection master = TRY(open_master(served));
  return write_reply(TRY(create_team_session(company, master, served.company_id, body)));
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Closes after the reply: bytes the client sent that were never read (a
// request refused as too large, or cut off at its deadline) would make the
// close a reset, and the client could lose the reply before reading it. So
// the sending side is shut first and what still arrives is read and dropped,
// for a short while at most.
void close_after_reply(int fd) {
  ::shutdown(fd, SHUT_WR);
  const auto until = Clock::now() + std::chrono::milliseconds(500);
  char sink[kTeamReadChunk];
  while (Clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) break;  // nothing more on its way
    const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) break;
  }
  ::close(fd);
}

void set_timeout(int fd, int option, std::chrono::seconds t) {
  timeval tv{static_cast<time_t>(t.count()), 0};
  (void)::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

}  // namespace

Result<std::string> read_team_request_bytes(int fd, const std::atomic<bool>& stop) {
  const auto deadline = Clock::now() + kTeamRequestDeadline;
  std::string buffer;
  char chunk[kTeamReadChunk];
  while (true) {
    // Wait up to 3 seconds for the next bytes, never past the deadline.
    const auto read_by = std::min(Clock::now() + kTeamReadTimeout, deadline);
    bool readable = false;
    while (!readable) {
      if (stop.load()) return io_error("team server stopped while reading");
      const auto now = Clock::now();
      if (now >= read_by) return io_error("team request read timed out");
      const auto wait = std::min<Clock::duration>(kPollSlice, read_by - now);
      pollfd p{fd, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
      if (r < 0 && errno != EINTR) return io_error("team request poll failed");
      readable = r > 0;
    }
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_error("team request read failed");
    }
    if (n == 0) return buffer;  // the client closed its side: serve what came
    buffer.append(chunk, static_cast<size_t>(n));
    if (buffer.size() >= 4) {
      const size_t end = buffer.find("\r\n\r\n");
      if (end != std::string::npos) {
        const size_t length = content_length(std::string_view(buffer).substr(0, end));
        if (buffer.size() - (end + 4) >= length) return buffer;
      }
    }
    if (buffer.size() > kTeamIncompleteLimit) return validation_error("Request too large");
  }
}

Result<TeamRequest> parse_team_request(std::string bytes) {
  const size_t end = bytes.size() < 4 ? std::string::npos : bytes.find("\r\n\r\n");
  if (end == std::string::npos) return validation_error("Invalid HTTP request");
  const std::string_view header = std::string_view(bytes).substr(0, end);
  std::string_view first;
  for_each_line(header, [&](std::string_view line) {
    first = line;
    return false;
  });
  // Tokens split at white space; a missing one is empty.
  auto next_token = [&first]() {
    first = first.substr(std::min(first.find_first_not_of(" \t"), first.size()));
    const size_t stop = std::min(first.find_first_of(" \t"), first.size());
    std::string token(first.substr(0, stop));
    first.remove_prefix(stop);
    return token;
  };
  TeamRequest request;
  request.method = next_token();
  request.path = next_token();
  if (auto origin = header_value(header, "origin")) request.origin = std::string(*origin);
  request.body = bytes.substr(end + 4);
  return request;
}

bool team_origin_allowed(std::string_view origin) {
  constexpr std::string_view kOwn = "http://127.0.0.1";
  if (!origin.starts_with(kOwn)) return false;
  std::string_view rest = origin.substr(kOwn.size());
  if (rest.empty()) return true;
  if (!rest.starts_with(':')) return false;
  rest.remove_prefix(1);
  if (rest.empty() || rest.size() > 5 || rest.front() == '0') return false;
  unsigned port = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), port);
  return ec == std::errc{} && end == rest.data() + rest.size() && port >= 1 && port <= 65535;
}

Result<std::string> route_team_request(const TeamRequest& request, const ServedContext& served) {
  if (request.method == "OPTIONS") return std::string(R"({"status":"ok"})");
  if (request.method == "GET" && request.path == "/health") return health(served);
  // Every other request works on the served company's file; the endpoint
  // table below is the only way in, and the connection closes on return.
  const db::Connection company = TRY(open_company(served));
  if (request.method == "POST") {
    if (request.path == "/session") return open_session(company, request, served);
    if (auto read = route_team_read(company, request.path, request.body, served)) return std::move(*read);
    if (request.path == "/request-status") return team_request_status(company, request.body, served);
    using Write = Result<std::string> (*)(const db::Connection&, std::string_view, const ServedContext&);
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
  const char* reason = status == 200 ? "OK" : status == 401 ? "Unauthorized" : status == 409 ? "Conflict" : "Bad Request";
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  out += "Content-Type: application/json\r\n";
  if (allowed_origin) {
    out += "Access-Control-Allow-Origin: " + *allowed_origin + "\r\n";
    out += "Vary: Origin\r\n";
  }
  out += "Access-Control-Allow-Headers: Content-Type\r\n";
  out += "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  out.append(body);
  return out;
}

TeamHandlingQueue::Turn::Turn(TeamHandlingQueue& q) : q_(q) {
  std::unique_lock lock(q_.mutex_);
  const uint64_t ticket = q_.next_ticket_++;
  q_.turn_.wait(lock, [&] { return q_.serving_ == ticket; });
}

TeamHandlingQueue::Turn::~Turn() {
  {
    std::lock_guard lock(q_.mutex_);
    ++q_.serving_;
  }
  q_.turn_.notify_all();
}

void handle_team_connection(int fd, const ServedContext& served, TeamHandlingQueue& queue,
                            const std::atomic<bool>& stop) {
  set_timeout(fd, SO_RCVTIMEO, kTeamReadTimeout);
  set_timeout(fd, SO_SNDTIMEO, kTeamSendTimeout);

  std::optional<std::string> allowed_origin;
  auto outcome = [&]() -> Result<std::string> {
    auto bytes = read_team_request_bytes(fd, stop);
    if (!bytes && stop.load()) return std::unexpected(std::move(bytes).error());
    const TeamRequest request = TRY(parse_team_request(TRY(std::move(bytes))));
    if (request.origin) {
      if (!team_origin_allowed(*request.origin)) return validation_error("Origin not allowed");
      allowed_origin = request.origin;
    }
    const TeamHandlingQueue::Turn turn(queue);
    try {
      return route_team_request(request, served);
    } catch (const std::exception& e) {
      return db_error(std::string("team request failed: ") + e.what());
    }
  }();
  // A request cut off by a stop gets no reply: the server is gone.
  if (!outcome && stop.load() && outcome.error().kind() == AppErrorKind::Io) {
    ::close(fd);
    return;
  }

  int status = 200;
  std::string body;
  if (outcome) {
    body = std::move(*outcome);
  } else {
    const std::string text = outcome.error().message();
    status = team_error_status(text);
    body = write_error_reply(text).value_or(R"({"error":"Could not serialize Team response"})");
  }
  if (send_all(fd, team_http_response(status, body, allowed_origin)))
    close_after_reply(fd);
  else
    ::close(fd);
}

TeamWriteLock::Held::Held(TeamWriteLock& lock) : lock_(lock), exceptions_at_entry_(std::uncaught_exceptions()) {
  lock_.mutex_.lock();
}

TeamWriteLock::Held::~Held() {
  if (std::uncaught_exceptions() > exceptions_at_entry_) lock_.poisoned_.store(true);
  lock_.mutex_.unlock();
}

Status TeamWriteLock::lock_or_refuse(std::optional<Held>& held) {
  if (poisoned_.load()) return validation_error("SERVER_ERROR");
  held.emplace(*this);
  if (poisoned_.load()) {
    held.reset();
    return validation_error("SERVER_ERROR");
  }
  return {};
}

TeamWriteLock& team_write_lock() {
  static TeamWriteLock lock;
  return lock;
}

}  // namespace korva::team
