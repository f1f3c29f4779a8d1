#include "team/team_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <system_error>
#include <thread>

#include "auth/access.h"
#include "auth/audit_log.h"
#include "dispatch/command_binding.h"
#include "team/team_exchange.h"

namespace korva::team {

namespace {

// The idle listener's wake-up, which also bounds how late it sees a stop.
constexpr int kAcceptPollMs = 20;
// Connections accepted but not yet taken by a reader; more are closed at once.
constexpr size_t kMaxWaitingConnections = 128;

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

struct TeamServerSlot::Running {
  TeamServerSlot* slot = nullptr;
  ServedContext served;
  std::string endpoint;
  uint16_t port = 0;
  int listener = -1;
  std::function<int(int)> accept;

  std::atomic<bool> stop{false};
  TeamHandlingQueue handling;
  std::mutex mutex;  // guards `waiting` and `threads_alive`
  std::condition_variable changed;
  std::deque<int> waiting;
  int threads_alive = 0;

  void request_stop() {
    {
      std::lock_guard lock(mutex);
      stop.store(true);
    }
    changed.notify_all();
  }

  // Waits until every thread is gone, then closes what none of them took.
  void wait_for_threads() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return threads_alive == 0; });
    for (int fd : waiting) ::close(fd);
    waiting.clear();
  }

  void thread_ended() {
    {
      std::lock_guard lock(mutex);
      --threads_alive;
    }
    changed.notify_all();
  }

  int accept_one() {
    if (accept) return accept(listener);
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  }

  static void accept_loop(std::shared_ptr<Running> self) {
    bool failed = false;
    while (!self->stop.load()) {
      pollfd p{self->listener, POLLIN, 0};
      const int ready = ::poll(&p, 1, kAcceptPollMs);
      if (ready < 0 && errno != EINTR) {
        failed = true;
        break;
      }
      if (ready <= 0) continue;
      const int fd = self->accept_one();
      if (fd < 0) {
        // A connection gone before it was taken is not the listener's fault.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) continue;
        failed = true;
        break;
      }
      // Read in blocking mode, whatever the listener's mode.
      if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      {
        std::lock_guard lock(self->mutex);
        if (self->waiting.size() < kMaxWaitingConnections) {
          self->waiting.push_back(fd);
          self->changed.notify_one();
          continue;
        }
      }
      ::close(fd);
    }
    close_fd(self->listener);
    if (failed) {
      self->slot->listener_ended(self.get());
      self->request_stop();
    }
    self->thread_ended();
  }

  static void reader_loop(std::shared_ptr<Running> self) {
    while (true) {
      int fd = -1;
      {
        std::unique_lock lock(self->mutex);
        self->changed.wait(lock, [&] { return self->stop.load() || !self->waiting.empty(); });
        if (self->stop.load()) break;
        fd = self->waiting.front();
        self->waiting.pop_front();
      }
      try {
        handle_team_connection(fd, self->served, self->handling, self->stop);
      } catch (...) {
        // Out of memory, say: this connection is lost, the server goes on.
        ::close(fd);
      }
    }
    self->thread_ended();
  }
};

std::optional<std::string> probe_lan_address() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(9);
  ::inet_pton(AF_INET, "192.0.2.1", &target.sin_addr);
  sockaddr_in local{};
  socklen_t len = sizeof local;
  std::optional<std::string> address;
  char text[INET_ADDRSTRLEN] = {};
  if (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
      ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text))
    address = text;
  ::close(fd);
  return address;
}

std::string endpoint_host(const std::string& bind_address,
                          const std::function<std::optional<std::string>()>& probe) {
  if (bind_address != "0.0.0.0") return bind_address;
  const std::optional<std::string> probed = probe();
  return probed && *probed != "0.0.0.0" ? *probed : "127.0.0.1";
}

bool is_ipv4_address(std::string_view text) {
  in_addr addr{};
  return ::inet_pton(AF_INET, std::string(text).c_str(), &addr) == 1;
}

TeamServerSlot::TeamServerSlot(TeamServerHooks hooks) : hooks_(std::move(hooks)) {}

TeamServerSlot::~TeamServerSlot() { (void)stop(); }

void TeamServerSlot::set_bind_address(std::string address) {
  std::lock_guard lock(mutex_);
  bind_address_ = std::move(address);
}

Result<std::string> TeamServerSlot::start(const AppPaths& paths, const std::string& company_id, uint16_t port,
                                          AppState* state) {
  std::lock_guard lock(mutex_);
  if (poisoned_) return validation_error("Team server state unavailable");
  if (running_) return validation_error("Team server is already running");

  auto r = std::make_shared<Running>();
  r->slot = this;
  r->served = ServedContext{paths, company_id, state};
  r->accept = hooks_.accept;
  try {
    r->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (r->listener < 0) return io_error("team server socket failed");
    // Connections the server closed linger in TIME_WAIT; without this a
    // start on the same port right after a stop would be refused.
    const int one = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    if (::setsockopt(r->listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::inet_pton(AF_INET, bind_address_.c_str(), &addr.sin_addr) != 1 ||
        ::bind(r->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(r->listener, 64) != 0 ||
        ::fcntl(r->listener, F_SETFL, ::fcntl(r->listener, F_GETFL) | O_NONBLOCK) != 0 ||
        ::getsockname(r->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      const int e = errno;
      close_fd(r->listener);
      return io_error("team server listen failed: " + std::generic_category().message(e));
    }
    r->port = ntohs(addr.sin_port);
    r->endpoint = "http://" + hooks_.endpoint_host(bind_address_) + ":" + std::to_string(r->port);

    try {
      {
        std::lock_guard threads(r->mutex);
        r->threads_alive = 1 + kTeamReaderThreads;
      }
      std::thread(&Running::accept_loop, r).detach();
      for (int i = 0; i < kTeamReaderThreads; ++i) {
        try {
          std::thread(&Running::reader_loop, r).detach();
        } catch (...) {
          // The threads not made will never end themselves.
          {
            std::lock_guard threads(r->mutex);
            r->threads_alive -= kTeamReaderThreads - i;
          }
          throw;
        }
      }
    } catch (const std::system_error&) {
      r->request_stop();
      r->wait_for_threads();
      return io_error("team server thread could not be started");
    }
  } catch (...) {
    // Half a start: nobody can tell what runs, so the slot says so from now on.
    poisoned_ = true;
    close_fd(r->listener);
    throw;
  }
  running_ = r;
  return r->endpoint;
}

std::optional<TeamServerSlot::Stopped> TeamServerSlot::stop() {
  std::shared_ptr<Running> r;
  {
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::nullopt;
    r = std::move(running_);
    running_.reset();
  }
  if (!r) return std::nullopt;
  r->request_stop();
  r->wait_for_threads();
  return Stopped{r->served.company_id, r->endpoint};
}

std::optional<std::string> TeamServerSlot::endpoint() {
  std::lock_guard lock(mutex_);
  if (poisoned_ || !running_) return std::nullopt;
  return running_->endpoint;
}

void TeamServerSlot::listener_ended(const Running* running) {
  std::lock_guard lock(mutex_);
  if (running_.get() == running) running_.reset();
}

void TeamServerSlot::pause() {
  std::optional<Paused> was;
  {
    std::lock_guard lock(mutex_);
    if (poisoned_ || !running_) return;
    was = Paused{running_->served.paths, running_->served.company_id, running_->port, running_->served.state};
  }
  if (stop()) paused_ = std::move(was);
}

void TeamServerSlot::resume() {
  if (!paused_) return;
  const Paused was = std::move(*paused_);
  paused_.reset();
  (void)start(was.paths, was.company_id, was.port, was.state);
}

TeamServerSlot& team_server_slot() {
  static TeamServerSlot& slot = []() -> TeamServerSlot& {
    static TeamServerSlot made;
    register_team_writer(&made);
    return made;
  }();
  return slot;
}

// ---- the commands ----

namespace {

Result<std::string> start_team_server(AppState& state, const std::string& company_id, uint16_t port) {
  TRY_OK(with_master(state, [&](const db::Connection& master) -> Status {
    TRY_OK(require_permission(master, Grant{Module::DeviceManagement, Action::Edit}));
    const int64_t active =
        TRY(master.query_i64("SELECT COUNT(*) FROM companies WHERE id = ?1 AND is_active = 1", {company_id}));
    if (active != 1) return validation_error("Company not found");
    return require_company_access(master, company_id);
  }));
  const std::string endpoint = TRY(team_server_slot().start(state.paths, company_id, port, &state));
  auto audited = with_master(state, [&](const db::Connection& master) {
    return write_audit_log(master, company_id, "TEAM_SERVER", company_id, "TEAM_SERVER_STARTED", endpoint);
  });
  if (!audited) {
    // A start that cannot be recorded does not happen.
    (void)team_server_slot().stop();
    return std::unexpected(std::move(audited).error());
  }
  return endpoint;
}

Status stop_team_server(AppState& state) {
  TRY_OK(with_master(state, [&](const db::Connection& master) {
    return require_permission(master, Grant{Module::DeviceManagement, Action::Edit});
  }));
  const auto stopped = team_server_slot().stop();
  if (!stopped) return {};
  // The server is stopped whatever the log says: its row is written after.
  return with_master(state, [&](const db::Connection& master) {
    return write_audit_log(master, stopped->company_id, "TEAM_SERVER", stopped->company_id, "TEAM_SERVER_STOPPED",
                           stopped->endpoint);
  });
}

Result<std::optional<std::string>> get_team_server_endpoint() { return team_server_slot().endpoint(); }

}  // namespace

}  // namespace korva::team

namespace korva {

void register_team_server(Registry& registry) {
  bind_command(registry, "start_team_server", &team::start_team_server);
  bind_command(registry, "stop_team_server", &team::stop_team_server);
  bind_stateless_command(registry, "get_team_server_endpoint", &team::get_team_server_endpoint);
}

}  // namespace korva
