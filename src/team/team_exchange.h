// The Team Mode HTTP exchange: one request and one reply per connection.
//
// Reading (team_connections.h): the header ends at the first blank line and
// its Content-Length (any letter case, an optional "+", anything unreadable
// 0) says how much body completes it; past 2,000,000 buffered bytes an
// incomplete request is refused with "Request too large". The header must be
// in within kTeamHeaderBudget of the connection's accept, the whole request
// within kTeamRequestDeadline, and while it is incomplete no more than
// kTeamReadTimeout may pass without a byte; a request that misses any of
// these (a header never ended, a body shorter than its Content-Length) is
// answered with the protocol's own "Invalid HTTP request". A client that
// closes its sending side is served with what arrived. The body is
// everything after the header, not cut to its Content-Length.
//
// Browsers: only the interface's own origin, http://127.0.0.1 with any port,
// may call. A request naming any other Origin is refused before routing, so
// that no page on the office network, nor one that rebinds a name to this
// machine, can drive the server with a user's browser. Requests without an
// Origin (the core's connection test, other workstations' cores) are served.
//
// Every failure becomes a reply: 401 for exactly "AUTH_REQUIRED", 409 for
// exactly "RECORD_CHANGED", 400 for everything else, with {"error": text}.
// Each request opens its own connections to master.db and to the served
// company's file (never creating either) and closes them before replying.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.h"
#include "core/app_paths.h"

namespace korva {
struct AppState;
}

namespace korva::team {

inline constexpr size_t kTeamIncompleteLimit = 2'000'000;
inline constexpr std::chrono::seconds kTeamHeaderBudget{3};
inline constexpr std::chrono::seconds kTeamReadTimeout{3};
inline constexpr std::chrono::seconds kTeamRequestDeadline{10};
inline constexpr std::chrono::seconds kTeamSendTimeout{10};
// The protocol's answer to bytes that are no whole request.
inline constexpr std::string_view kInvalidHttpRequest = "Invalid HTTP request";

// What every request of one server is served against, fixed at start.
// The application state reaches only the compliance queue of a posted
// invoice (its per-voucher generation lock); none in tests of the exchange
// alone.
struct ServedContext {
  AppPaths paths;
  std::string company_id;
  AppState* state = nullptr;
};

struct TeamRequest {
  std::string method;
  std::string path;
  std::string body;
  std::optional<std::string> origin;  // the Origin header's value, when sent
};

// How far the bytes read so far go: still incomplete, a whole request, or
// past the limit while incomplete. `scan` carries what earlier calls on the
// same growing bytes found, so each byte is searched once.
enum class TeamRequestProgress { Incomplete, Complete, TooLarge };
struct TeamRequestScan {
  size_t searched = 0;             // bytes searched for the header's end
  std::optional<size_t> head_end;  // where its blank line starts, once found
  size_t body_length = 0;          // the header's Content-Length
};
TeamRequestProgress team_request_progress(std::string_view bytes, TeamRequestScan& scan);

// The method, path, body and Origin of the bytes read: "Invalid HTTP request"
// without a blank line or a first line.
Result<TeamRequest> parse_team_request(std::string bytes);

// Whether a whole request's bytes ask to sign in (POST /session): such a
// request is checked against a password, and an address whose sign-ins
// keep failing waits before its next one is.
bool team_request_signs_in(std::string_view bytes);

// Whether a whole reply says the request was served (status 200).
bool team_reply_succeeded(std::string_view reply);

// The interface's own origin: "http://127.0.0.1", optionally with a port
// from 1 to 65535.
bool team_origin_allowed(std::string_view origin);

// The reply's JSON text for a parsed request (the origin already checked).
Result<std::string> route_team_request(const TeamRequest& request, const ServedContext& served);

// The status of a failure's text.
int team_error_status(std::string_view text);

// The whole reply: status line, the header lines in their fixed order (the
// origin's two lines only for an allowed origin) and the body.
std::string team_http_response(int status, std::string_view body, const std::optional<std::string>& allowed_origin);

// The whole reply to a request's bytes: a complete request, or all that came
// before its client closed its sending side.
std::string team_reply(std::string bytes, const ServedContext& served);

// The whole reply to a request the reading refused ("Invalid HTTP request",
// "Request too large").
std::string team_error_response(std::string_view text);

// The process-wide lock of the write endpoints. An endpoint that leaves by
// an exception while holding it leaves the books in doubt: every later lock
// is then refused with "SERVER_ERROR".
class TeamWriteLock {
 public:
  class Held {
   public:
    explicit Held(TeamWriteLock& lock);
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    TeamWriteLock& lock_;
    int exceptions_at_entry_;
  };
  // Locks, or "SERVER_ERROR" (without holding) when poisoned.
  Status lock_or_refuse(std::optional<Held>& held);

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
};

TeamWriteLock& team_write_lock();

}  // namespace korva::team
