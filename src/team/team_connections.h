// The Team Mode server's connections, read and written by one loop.
//
// Clients on the office network may be slow or hostile: one sends its header
// a line a second, another its body a byte at a time, a third never reads its
// reply, and each reconnects when cut. No thread of the server ever waits on
// a client, so none of them holds up the others:
//   - one loop accepts every connection and reads every request without
//     blocking. A request's header must be in within kTeamHeaderBudget of
//     the accept, the whole request within kTeamRequestDeadline, and while
//     it is incomplete no more than kTeamReadTimeout may pass without a
//     byte; a request that misses a limit is answered "Invalid HTTP request";
//   - only a complete request goes to the handler: one thread that answers
//     the requests one at a time. Each peer address has at most one request
//     with it; the others of that address wait their turn in the order they
//     were completed, and a request goes in behind those of every address
//     already waiting. So the addresses take turns, one whole request each:
//     however many requests one address sends, /health and another
//     workstation's post wait for at most one request of each other address;
//   - a sign-in (POST /session) is checked against a password, which costs
//     the handler dearly. After kTeamFreeSignInFailures failed sign-ins in a
//     row from one address, its next sign-in waits before it reaches the
//     handler: kTeamSignInFirstWait after the last failure, doubling with
//     each further one up to kTeamSignInLongestWait. A sign-in that
//     succeeds clears the count, and so does kTeamSignInFailuresForgotten
//     without a failure. The address's other requests do not wait for it;
//   - the loop sends the handler's reply, then closes the connection once
//     the client has had a moment to read it (kTeamSendTimeout at most for
//     the sending);
//   - one peer address holds at most kTeamConnectionsPerPeer connections,
//     and the server kTeamMaxConnections in all. A newcomer past either cap
//     takes the place of the longest-waiting connection whose request is
//     still arriving (of that peer, or of anyone), else of the one whose
//     whole request has waited for its turn longest, so a peer that floods
//     the server competes only with itself and its own whole requests still
//     get through; when none is arriving or waiting, the newcomer is closed.
//
// Stopping closes the listening socket and every connection still arriving,
// lets the request being handled be answered (its reply gets a second to go
// out), and returns once both threads are gone.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace korva::team {

inline constexpr size_t kTeamConnectionsPerPeer = 16;
inline constexpr size_t kTeamMaxConnections = 512;
// A user who mistypes a password a few times is never kept waiting; a
// client that tries password after password gets one try per wait.
inline constexpr int kTeamFreeSignInFailures = 5;
inline constexpr std::chrono::seconds kTeamSignInFirstWait{1};
inline constexpr std::chrono::seconds kTeamSignInLongestWait{30};
inline constexpr std::chrono::minutes kTeamSignInFailuresForgotten{15};

class TeamConnections {
 public:
  struct Hooks {
    // Replaces accept4 (tests): the accepted socket, or -1 with errno set.
    std::function<int(int listener)> accept;
    // The whole reply to a request's bytes; empty closes without a reply.
    std::function<std::string(std::string request)> handle;
    // The listening socket failed for good (an accept error other than a
    // passing one): called once on the loop's thread, which then stops.
    std::function<void()> listener_failed;
  };

  // Takes the listening socket (non-blocking), closing it whatever happens.
  TeamConnections(int listener, Hooks hooks);
  // Asks the threads to stop without waiting for them.
  ~TeamConnections();
  TeamConnections(const TeamConnections&) = delete;
  TeamConnections& operator=(const TeamConnections&) = delete;

  // Starts the loop and the handler. Throws std::system_error when a thread
  // cannot be made, after everything made is stopped and waited for.
  void start();
  // Stops, and returns once both threads are gone and every socket is closed.
  void stop();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace korva::team
