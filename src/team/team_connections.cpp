#include "team/team_connections.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "team/team_exchange.h"

namespace korva::team {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Bytes read from one connection before the loop turns to the others.
constexpr size_t kReadChunk = 16 * 1024;
constexpr int kChunksPerTurn = 8;
// Connections taken from the listening queue before the loop reads again.
constexpr int kAcceptsPerTurn = 32;
// After a reply, what the client still sends (a body refused unread) is read
// and dropped this long: closing with bytes unread would reset the
// connection, and the client could lose the reply before reading it.
constexpr milliseconds kDrainAfterReply{500};
// A stop lets the replies already made go out for this long.
constexpr milliseconds kStopGrace{1000};
// The loop's longest sleep.
constexpr int kSliceMs = 100;
// Out of descriptors: the listening queue is left alone this long.
constexpr milliseconds kAcceptBackoff{100};

enum class Stage {
  Arriving,  // its request is being read
  Waiting,   // whole, waiting for its address's turn with the handler
  Handling,  // with the handler
  Sending,   // its reply is going out
  Draining,  // replied; what still comes is dropped until the close
};

struct Connection {
  int fd = -1;
  uint32_t peer = 0;  // the IPv4 address, as the socket gives it
  Stage stage = Stage::Arriving;
  Clock::time_point accepted;
  Clock::time_point last_byte;
  Clock::time_point until;  // the end of Sending or Draining
  std::string bytes;        // the request while it arrives, then the reply
  TeamRequestScan scan;
  size_t sent = 0;
  bool signs_in = false;  // a whole request that asks to sign in
  uint64_t turn = 0;      // when it was whole: waiting requests go in this order
};

// What the loop knows of one peer address while it holds connections.
struct Peer {
  size_t connections = 0;
  bool with_handler = false;  // one of its requests is with the handler
  uint64_t served = 0;        // when one of its requests last went to the handler; 0: never
};

// The failed sign-ins in a row of one address, kept after its connections.
struct SignInFailures {
  int count = 0;
  Clock::time_point last;
};

// Failures remembered before those long forgotten are dropped.
constexpr size_t kRememberedAddresses = 4096;

// When the next sign-in of an address with `f` behind it may be checked.
Clock::time_point sign_in_allowed_at(const SignInFailures& f) {
  if (f.count < kTeamFreeSignInFailures) return Clock::time_point::min();
  const int doublings = std::min(f.count - kTeamFreeSignInFailures, 16);
  const auto wait = std::min<Clock::duration>(kTeamSignInFirstWait * (int64_t{1} << doublings), kTeamSignInLongestWait);
  return f.last + wait;
}

int millis_until(Clock::time_point t) {
  const auto ms = std::chrono::ceil<milliseconds>(t - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
}

uint32_t peer_of(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.ss_family != AF_INET) return 0;
  return reinterpret_cast<const sockaddr_in&>(addr).sin_addr.s_addr;
}

// An accept error that passes: the connection went before it was taken, or
// a signal came.
bool accept_error_passes(int error) {
  return error == EINTR || error == ECONNABORTED || error == EPROTO || error == EPERM || error == ENETDOWN ||
         error == ENOPROTOOPT || error == EHOSTDOWN || error == ENONET || error == EHOSTUNREACH ||
         error == EOPNOTSUPP || error == ENETUNREACH;
}

// Out of descriptors or memory: the queue waits until some are let go.
bool accept_error_waits(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace

struct TeamConnections::State {
  int listener = -1;
  Hooks hooks;
  int wake[2] = {-1, -1};
  std::atomic<bool> stop{false};

  std::mutex mutex;  // everything below
  std::condition_variable changed;
  std::deque<std::pair<uint64_t, std::string>> jobs;
  std::vector<std::pair<uint64_t, std::string>> replies;
  bool handler_done = false;
  int threads_alive = 0;

  State(int listener_fd, Hooks h) : listener(listener_fd), hooks(std::move(h)) {}
  ~State() {
    for (int fd : {listener, wake[0], wake[1]})
      if (fd >= 0) ::close(fd);
  }

  void wake_loop() {
    const char byte = 1;
    if (wake[1] >= 0) {
      [[maybe_unused]] ssize_t n = ::write(wake[1], &byte, 1);
    }
  }

  void request_stop() {
    {
      std::lock_guard lock(mutex);
      stop.store(true);
    }
    changed.notify_all();
    wake_loop();
  }

  void thread_ended() {
    {
      std::lock_guard lock(mutex);
      --threads_alive;
    }
    changed.notify_all();
  }

  void wait_for_threads() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return threads_alive == 0; });
  }

  static void run_loop(std::shared_ptr<State> self);
  static void run_handler(std::shared_ptr<State> self);
};

namespace {

// The loop's own view of the connections; only the loop's thread touches it.
class Loop {
 public:
  explicit Loop(TeamConnections::State& s) : s_(s) {}
  ~Loop() {
    for (auto& [id, c] : conns_) ::close(c.fd);
  }

  // Returns once stopped; true when the listening socket failed for good.
  bool run() {
    bool failed = false;
    std::vector<pollfd> fds;
    std::vector<uint64_t> ids;
    while (true) {
      const bool stopping = s_.stop.load();
      if (stopping && !stopped_) begin_stop();
      collect_replies();
      if (stopped_ && handler_done()) {
        // The handler may have made its last reply after the collection
        // above; it is in by now, as the handler ends only after making it.
        collect_replies();
        // The handler is gone: requests it never took get no reply.
        for (uint64_t id : ids_in(Stage::Handling)) close(id);
        if (ids_in(Stage::Sending).empty()) break;
      }

      fds.clear();
      ids.clear();
      fds.push_back({s_.wake[0], POLLIN, 0});
      const bool listening = s_.listener >= 0 && Clock::now() >= accept_paused_until_;
      if (listening) fds.push_back({s_.listener, POLLIN, 0});
      int timeout = kSliceMs;
      if (s_.listener >= 0 && !listening) timeout = std::min(timeout, millis_until(accept_paused_until_));
      if (next_release_ != Clock::time_point::max()) timeout = std::min(timeout, millis_until(next_release_));
      for (const auto& [id, c] : conns_) {
        if (c.stage == Stage::Handling || c.stage == Stage::Waiting) continue;
        fds.push_back({c.fd, static_cast<short>(c.stage == Stage::Sending ? POLLOUT : POLLIN), 0});
        ids.push_back(id);
        timeout = std::min(timeout, millis_until(deadline_of(c)));
      }
      int n;
      do n = ::poll(fds.data(), fds.size(), timeout);
      while (n < 0 && errno == EINTR);

      if (fds[0].revents & POLLIN) {
        char scratch[64];
        while (::read(s_.wake[0], scratch, sizeof scratch) > 0) {
        }
      }
      const size_t first_conn = listening ? 2 : 1;
      // Connections already here are served before newcomers are taken, so
      // a newcomer's eviction never meets a connection whose bytes are in.
      for (size_t i = first_conn; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        auto it = conns_.find(ids[i - first_conn]);
        if (it == conns_.end()) continue;
        switch (it->second.stage) {
          case Stage::Arriving: read_from(it->first); break;
          case Stage::Sending: send_some(it->first); break;
          case Stage::Draining: drain_some(it->first); break;
          case Stage::Waiting:
          case Stage::Handling: break;
        }
      }
      if (listening && (fds[1].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) && !accept_some()) {
        failed = true;
        ::close(s_.listener);
        s_.listener = -1;
        s_.request_stop();
      }
      expire();
      if (!stopped_) release_waiting();
    }
    return failed;
  }

 private:
  TeamConnections::State& s_;
  std::unordered_map<uint64_t, Connection> conns_;
  std::unordered_map<uint32_t, Peer> peers_;
  std::unordered_map<uint32_t, SignInFailures> failures_;
  uint64_t next_id_ = 0;
  uint64_t next_turn_ = 0;
  uint64_t next_served_ = 0;
  // The earliest a waiting sign-in may go to the handler; max when none waits.
  Clock::time_point next_release_ = Clock::time_point::max();
  Clock::time_point accept_paused_until_{};
  bool stopped_ = false;

  bool handler_done() {
    std::lock_guard lock(s_.mutex);
    return s_.handler_done;
  }

  std::vector<uint64_t> ids_in(Stage stage) const {
    std::vector<uint64_t> out;
    for (const auto& [id, c] : conns_)
      if (c.stage == stage) out.push_back(id);
    return out;
  }

  // No more connections are taken or read: the listening socket closes at
  // once (the port is free again when the stop returns), and only the
  // replies in hand or being made still go out, for a short while.
  void begin_stop() {
    stopped_ = true;
    if (s_.listener >= 0) ::close(s_.listener);
    s_.listener = -1;
    const auto grace = Clock::now() + kStopGrace;
    for (auto& [id, c] : conns_)
      if (c.stage == Stage::Sending) c.until = std::min(c.until, grace);
    for (uint64_t id : ids_in(Stage::Arriving)) close(id);
    for (uint64_t id : ids_in(Stage::Waiting)) close(id);
    for (uint64_t id : ids_in(Stage::Draining)) close(id);
  }

  Clock::time_point deadline_of(const Connection& c) const {
    switch (c.stage) {
      case Stage::Arriving:
        if (!c.scan.head_end) return c.accepted + kTeamHeaderBudget;
        return std::min(c.accepted + kTeamRequestDeadline, c.last_byte + kTeamReadTimeout);
      case Stage::Sending:
      case Stage::Draining:
        return c.until;
      case Stage::Waiting:
      case Stage::Handling:
        break;
    }
    return Clock::time_point::max();
  }

  void close(uint64_t id) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    ::close(it->second.fd);
    if (auto peer = peers_.find(it->second.peer); peer != peers_.end() && --peer->second.connections == 0)
      peers_.erase(peer);
    conns_.erase(it);
  }

  // The connection that gives way to a newcomer: one replied already, else
  // the one whose request has been arriving longest, else the one whose
  // whole request has waited longest for its turn; of `peer` only when
  // named. None when every one is with the handler or sending its reply.
  std::optional<uint64_t> yielding(std::optional<uint32_t> peer) const {
    const auto rank = [](Stage stage) {
      return stage == Stage::Draining ? 0 : stage == Stage::Arriving ? 1 : stage == Stage::Waiting ? 2 : 3;
    };
    std::optional<uint64_t> found;
    const Connection* best = nullptr;
    for (const auto& [id, c] : conns_) {
      if (peer && c.peer != *peer) continue;
      if (rank(c.stage) == 3) continue;
      const bool better = !best || rank(c.stage) < rank(best->stage) ||
                          (c.stage == best->stage && c.accepted < best->accepted);
      if (better) {
        best = &c;
        found = id;
      }
    }
    return found;
  }

  bool make_room(uint32_t peer) {
    if (auto held = peers_.find(peer); held != peers_.end() && held->second.connections >= kTeamConnectionsPerPeer) {
      const auto victim = yielding(peer);
      if (!victim) return false;
      close(*victim);
    }
    if (conns_.size() >= kTeamMaxConnections) {
      const auto victim = yielding(std::nullopt);
      if (!victim) return false;
      close(*victim);
    }
    return true;
  }

  // False when the listening socket failed for good.
  bool accept_some() {
    for (int i = 0; i < kAcceptsPerTurn; ++i) {
      const int fd = s_.hooks.accept ? s_.hooks.accept(s_.listener)
                                     : ::accept4(s_.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) return true;
        if (accept_error_passes(error)) continue;
        if (accept_error_waits(error)) {
          accept_paused_until_ = Clock::now() + kAcceptBackoff;
          return true;
        }
        return false;
      }
      if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(fd);
        continue;
      }
      const uint32_t peer = peer_of(fd);
      if (!make_room(peer)) {
        ::close(fd);
        continue;
      }
      const uint64_t id = next_id_++;
      Connection& c = conns_[id];
      c.fd = fd;
      c.peer = peer;
      c.accepted = c.last_byte = Clock::now();
      ++peers_[peer].connections;
      // A request that came with the connection goes on at once, before a
      // later newcomer of its peer could take its place.
      read_from(id);
    }
    return true;
  }

  void read_from(uint64_t id) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    Connection& c = it->second;
    char chunk[kReadChunk];
    for (int round = 0; round < kChunksPerTurn; ++round) {
      const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) close(id);
        return;
      }
      if (n == 0) return whole(c);  // the client closed its side: served with what came
      c.bytes.append(chunk, static_cast<size_t>(n));
      c.last_byte = Clock::now();
      switch (team_request_progress(c.bytes, c.scan)) {
        case TeamRequestProgress::Complete: return whole(c);
        case TeamRequestProgress::TooLarge: return reply(id, c, team_error_response("Request too large"));
        case TeamRequestProgress::Incomplete: break;
      }
    }
  }

  // A whole request waits for its address's turn (release_waiting).
  void whole(Connection& c) {
    c.stage = Stage::Waiting;
    c.signs_in = team_request_signs_in(c.bytes);
    c.turn = next_turn_++;
  }

  // Each address without a request at the handler sends its longest-waiting
  // one that may go: any but a sign-in held back by its failures. Behind
  // those already with the handler, the address served least lately goes
  // first, so that addresses freed together still take turns.
  void release_waiting() {
    const auto now = Clock::now();
    next_release_ = Clock::time_point::max();
    std::unordered_map<uint32_t, uint64_t> first;  // address -> its connection that goes
    for (const auto& [id, c] : conns_) {
      if (c.stage != Stage::Waiting || peers_[c.peer].with_handler) continue;
      if (c.signs_in) {
        const auto failures = failures_.find(c.peer);
        if (failures != failures_.end()) {
          const auto allowed = sign_in_allowed_at(failures->second);
          if (allowed > now) {
            next_release_ = std::min(next_release_, allowed);
            continue;
          }
        }
      }
      auto [at, added] = first.emplace(c.peer, id);
      if (!added && c.turn < conns_.at(at->second).turn) at->second = id;
    }
    std::vector<uint64_t> going;
    for (const auto& [peer, id] : first) going.push_back(id);
    const auto order = [&](uint64_t id) {
    const Connection& c = conns_.at(id);
    return std::pair{peers_[c.peer].served, c.turn};
  };
  std::ranges::sort(going, {}, order);
    for (uint64_t id : going) hand_over(id, conns_.at(id));
  }

  // Counts a sign-in's outcome against its address.
  void note_sign_in(uint32_t peer, bool succeeded) {
    if (succeeded) {
      failures_.erase(peer);
      return;
    }
    const auto now = Clock::now();
    if (failures_.size() >= kRememberedAddresses && !failures_.contains(peer))
      std::erase_if(failures_, [&](const auto& f) { return now - f.second.last > kTeamSignInFailuresForgotten; });
    SignInFailures& f = failures_[peer];
    if (f.count > 0 && now - f.last > kTeamSignInFailuresForgotten) f.count = 0;
    ++f.count;
    f.last = now;
  }

  void hand_over(uint64_t id, Connection& c) {
    c.stage = Stage::Handling;
    peers_[c.peer].with_handler = true;
    peers_[c.peer].served = ++next_served_;
    {
      std::lock_guard lock(s_.mutex);
      s_.jobs.emplace_back(id, std::move(c.bytes));
    }
    c.bytes = {};
    s_.changed.notify_all();
  }

  void collect_replies() {
    std::vector<std::pair<uint64_t, std::string>> made;
    {
      std::lock_guard lock(s_.mutex);
      made.swap(s_.replies);
    }
    for (auto& [id, bytes] : made) {
      auto it = conns_.find(id);
      if (it == conns_.end()) continue;
      Connection& c = it->second;
      peers_[c.peer].with_handler = false;
      if (c.signs_in) note_sign_in(c.peer, team_reply_succeeded(bytes));
      reply(id, c, std::move(bytes));
    }
  }

  void reply(uint64_t id, Connection& c, std::string bytes) {
    if (bytes.empty()) return close(id);
    c.stage = Stage::Sending;
    c.bytes = std::move(bytes);
    c.sent = 0;
    c.until = Clock::now() + (stopped_ ? std::chrono::duration_cast<Clock::duration>(kStopGrace)
                                       : std::chrono::duration_cast<Clock::duration>(kTeamSendTimeout));
    send_some(id);
  }

  void send_some(uint64_t id) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    Connection& c = it->second;
    while (c.sent < c.bytes.size()) {
      const ssize_t n = ::send(c.fd, c.bytes.data() + c.sent, c.bytes.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) close(id);
        return;
      }
      c.sent += static_cast<size_t>(n);
    }
    if (stopped_) return close(id);
    ::shutdown(c.fd, SHUT_WR);
    c.stage = Stage::Draining;
    c.bytes = {};
    c.until = Clock::now() + kDrainAfterReply;
    drain_some(id);
  }

  void drain_some(uint64_t id) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    char sink[kReadChunk];
    for (int round = 0; round < kChunksPerTurn; ++round) {
      const ssize_t n = ::recv(it->second.fd, sink, sizeof sink, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) return close(id);
    }
  }

  // Requests past a limit get the protocol's answer; replies that could not
  // go out in time, and drains that are over, are closed.
  void expire() {
    const auto now = Clock::now();
    std::vector<uint64_t> due;
    for (const auto& [id, c] : conns_)
      if (c.stage != Stage::Handling && now >= deadline_of(c)) due.push_back(id);
    for (uint64_t id : due) {
      Connection& c = conns_.at(id);
      if (c.stage == Stage::Arriving)
        reply(id, c, team_error_response(kInvalidHttpRequest));
      else
        close(id);
    }
  }
};

}  // namespace

void TeamConnections::State::run_loop(std::shared_ptr<State> self) {
  bool failed = false;
  try {
    failed = Loop(*self).run();
  } catch (...) {
    // Out of memory, say: the server ends, as an accept that failed would.
    failed = true;
  }
  if (self->listener >= 0) ::close(self->listener);
  self->listener = -1;
  self->request_stop();
  if (failed && self->hooks.listener_failed) self->hooks.listener_failed();
  self->thread_ended();
}

void TeamConnections::State::run_handler(std::shared_ptr<State> self) {
  while (true) {
    std::pair<uint64_t, std::string> job;
    {
      std::unique_lock lock(self->mutex);
      self->changed.wait(lock, [&] { return self->stop.load() || !self->jobs.empty(); });
      if (self->stop.load()) break;
      job = std::move(self->jobs.front());
      self->jobs.pop_front();
    }
    std::string reply;
    try {
      reply = self->hooks.handle(std::move(job.second));
    } catch (...) {
      // This request is lost (closed without a reply); the server goes on.
      reply.clear();
    }
    {
      std::lock_guard lock(self->mutex);
      self->replies.emplace_back(job.first, std::move(reply));
    }
    self->wake_loop();
  }
  {
    std::lock_guard lock(self->mutex);
    self->handler_done = true;
    self->jobs.clear();
  }
  self->wake_loop();
  self->thread_ended();
}

TeamConnections::TeamConnections(int listener, Hooks hooks)
    : state_(std::make_shared<State>(listener, std::move(hooks))) {}

TeamConnections::~TeamConnections() { state_->request_stop(); }

void TeamConnections::start() {
  if (::pipe2(state_->wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category());
  {
    std::lock_guard lock(state_->mutex);
    state_->threads_alive = 1;
  }
  try {
    std::thread(&State::run_handler, state_).detach();
  } catch (...) {
    std::lock_guard lock(state_->mutex);
    state_->threads_alive = 0;
    throw;
  }
  {
    std::lock_guard lock(state_->mutex);
    ++state_->threads_alive;
  }
  try {
    std::thread(&State::run_loop, state_).detach();
  } catch (...) {
    state_->thread_ended();  // the loop that never ran
    state_->request_stop();
    state_->wait_for_threads();
    throw;
  }
}

void TeamConnections::stop() {
  state_->request_stop();
  state_->wait_for_threads();
}

}  // namespace korva::team
