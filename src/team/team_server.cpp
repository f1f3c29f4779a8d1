/*
 * Runs the Team Mode HTTP server inside this process and binds the commands that control it.
 * TeamServerSlot holds at most one running server: start opens the listening socket and gives it
 * to TeamConnections, whose handler passes each request's bytes to team_reply, and stop takes the
 * server out of the slot before shutting it down. mutex_ guards the slot's running server, bind
 * address and poisoned flag, which commands and the listener's failure callback share. pause
 * remembers what was running so that a later resume can start it again. The start and stop
 * commands check permission first and write their audit row afterwards.
 */
#include "team/team_server.h"
#include "team/register.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>

#include "auth/access.h"
#include "auth/audit_log.h"
#include "commands/team_client/team_config.h"
#include "dispatch/command_binding.h"
#include "team/team_connections.h"
#include "team/team_exchange.h"

namespace korva::team {

namespace {

// Takes the descriptor by reference and leaves -1 behind, so a second call does nothing. The catch
// block in start relies on this, as it may run before the socket exists or after it was handed on.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// What one started server consists of. Its address also serves as its identity when listener_ended
// decides whether the slot still holds the server that failed.
struct TeamServerSlot::Running {
  ServedContext served;
  std::string endpoint;
  uint16_t port = 0;
  std::unique_ptr<TeamConnections> connections;
};

// Finds the address this machine uses towards the network. Connecting a datagram socket sends no
// packet; it makes the kernel choose a route and with it a local address, which getsockname then
// reads. Without a route the connect fails and the result is none.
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
  // inet_pton needs a terminated string, hence the copy of the view. It returns 1 for four dotted
  // decimal numbers and 0 for malformed text, so a short form such as "127.1" is rejected.
  return ::inet_pton(AF_INET, std::string(text).c_str(), &addr) == 1;
}

TeamServerSlot::TeamServerSlot(TeamServerHooks hooks) : hooks_(std::move(hooks)) {}

TeamServerSlot::~TeamServerSlot() { (void)stop(); }

// Takes effect at the next start; a server already running keeps the address it was bound to.
void TeamServerSlot::set_bind_address(std::string address) {
  std::lock_guard lock(mutex_);
  bind_address_ = std::move(address);
}

Result<std::string> TeamServerSlot::start(const AppPaths& paths, const std::string& company_id, uint16_t port,
                                          AppState* state) {
  // Held through the whole start, so two callers cannot both find the slot empty and each start a
  // server.
  std::lock_guard lock(mutex_);
  if (poisoned_) return validation_error("Team server state unavailable");
  if (running_) return validation_error("Team server is already running");

  auto r = std::make_shared<Running>();
  r->served = ServedContext{paths, company_id, state};
  int listener = -1;
  try {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return io_error("team server socket failed");
    // Connections the server closed linger in TIME_WAIT; without this a
    // start on the same port right after a stop would be refused.
    const int one = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    if (::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::inet_pton(AF_INET, bind_address_.c_str(), &addr.sin_addr) != 1 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, SOMAXCONN) != 0 ||
        ::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      // Saved first, because closing the socket may overwrite errno before the message is built.
      const int e = errno;
      close_fd(listener);
      return io_error("team server listen failed: " + std::generic_category().message(e));
    }
    // getsockname has put the bound port into addr. For port 0 the system picks one: if it picks
    // 50123, the endpoint ends in ":50123" and pause later remembers 50123, not 0.
    r->port = ntohs(addr.sin_port);
    r->endpoint = "http://" + hooks_.endpoint_host(bind_address_) + ":" + std::to_string(r->port);

    // Used for comparison, not to reach the server. A listener that fails during this start waits
    // in listener_ended for the mutex, and by then running_ has been set or the start has been
    // given up.
    const Running* running = r.get();
    // std::exchange hands the socket over and leaves -1 here, so close_fd in the catch block
    // cannot close it a second time. The handler holds its own copy of the served context and so
    // does not depend on the Running that owns it.
    r->connections = std::make_unique<TeamConnections>(
        std::exchange(listener, -1),
        TeamConnections::Hooks{.accept = hooks_.accept,
                               .handle = [served = r->served](std::string request) {
                                 return team_reply(std::move(request), served);
                               },
                               .listener_failed = [this, running] { listener_ended(running); }});
    try {
      r->connections->start();
    } catch (const std::system_error&) {
      // A thread that cannot be created is an ordinary refusal: running_ was not set, the slot is
      // not poisoned, and a later start may succeed.
      return io_error("team server thread could not be started");
    }
  } catch (...) {
    // Half a start: nobody can tell what runs, so the slot says so from now on.
    poisoned_ = true;
    close_fd(listener);
    throw;
  }
  running_ = r;
  return r->endpoint;
}

std::optional<TeamServerSlot::Stopped> TeamServerSlot::stop() {
  std::shared_ptr<Running> r;
  {
    // The lock covers just taking the server out of the slot. Shutting it down happens after
    // release, because listener_ended needs the same mutex and a shutdown waiting for that
    // callback would block for good. Of two concurrent stops one gets the server and the other
    // none, so a stop is reported once.
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::nullopt;
    r = std::move(running_);
    running_.reset();
  }
  if (!r) return std::nullopt;
  r->connections->stop();
  return Stopped{r->served.company_id, r->endpoint};
}

std::optional<std::string> TeamServerSlot::endpoint() {
  std::lock_guard lock(mutex_);
  if (poisoned_ || !running_) return std::nullopt;
  return running_->endpoint;
}

void TeamServerSlot::listener_ended(const Running* running) {
  std::lock_guard lock(mutex_);
  // If stop has emptied the slot, or another server has started since, the pointers differ and the
  // late report changes nothing.
  if (running_.get() == running) running_.reset();
}

void TeamServerSlot::pause() {
  std::optional<Paused> was;
  {
    std::lock_guard lock(mutex_);
    if (poisoned_ || !running_) return;
    // Copied before stopping, since stop gives back just the company and the endpoint.
    was = Paused{running_->served.paths, running_->served.company_id, running_->port, running_->served.state};
  }
  // Remembered only if this call did the stopping; a server that ended in between is not brought
  // back by resume.
  if (stop()) paused_ = std::move(was);
}

void TeamServerSlot::resume() {
  if (!paused_) return;
  // Cleared before the start is tried, so one pause allows one attempt: after a failed start or a
  // configuration that hosts no server, another resume does nothing.
  const Paused was = std::move(*paused_);
  paused_.reset();
  // A restore may have brought back a configuration that hosts no server.
  if (was.state) {
    const auto config = with_master(*was.state, [](const db::Connection& master) { return load_team_config(master); });
    if (!config || !hosts_team_server(*config)) return;
  }
  (void)start(was.paths, was.company_id, was.port, was.state);
}

TeamServerSlot& team_server_slot() {
  // The initialiser of a function-local static runs once even when several threads arrive
  // together, so the slot is built and registered as team writer a single time.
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
  // Reached once the permission, the active company and the user's access to it have been
  // confirmed, so a refused start opens no socket.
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

// Stops the running server, if any, and records the stop.
Status stop_and_record(AppState& state) {
  const auto stopped = team_server_slot().stop();
  // With nothing running the command succeeds and writes no audit row.
  if (!stopped) return {};
  // The server is stopped whatever the log says: its row is written after.
  return with_master(state, [&](const db::Connection& master) {
    return write_audit_log(master, stopped->company_id, "TEAM_SERVER", stopped->company_id, "TEAM_SERVER_STOPPED",
                           stopped->endpoint);
  });
}

Status stop_team_server(AppState& state) {
  // Checked before the slot is touched, so a user without the permission leaves the server
  // running.
  TRY_OK(with_master(state, [&](const db::Connection& master) {
    return require_permission(master, Grant{Module::DeviceManagement, Action::Edit});
  }));
  return stop_and_record(state);
}

// Hand-written: a configuration that hosts no server (Team Mode switched
// off, or this workstation made a client) stops the running one, once the
// configuration is committed; a refused save leaves the server as it was.
Status save_team_config_command(AppState& state, const TeamConfig& config) {
  TRY_OK(in_master_transaction(state, [&](const db::Connection& master) { return save_team_config(master, config); }));
  // Saving a configuration that does host a server neither starts nor restarts one here.
  if (hosts_team_server(config)) return {};
  return stop_and_record(state);
}

Result<std::optional<std::string>> get_team_server_endpoint() { return team_server_slot().endpoint(); }

}  // namespace

}  // namespace korva::team

namespace korva {

void register_team_server(Registry& registry) {
  bind_command(registry, "start_team_server", &team::start_team_server);
  bind_command(registry, "stop_team_server", &team::stop_team_server);
  bind_command(registry, "save_team_config", &team::save_team_config_command);
  bind_stateless_command(registry, "get_team_server_endpoint", &team::get_team_server_endpoint);
}

}  // namespace korva
