// The Team Mode server's life: one per process, serving one company.
//
// One loop reads every connection's request and writes every reply, and one
// handler answers the complete requests one at a time (team_connections.h).
// A stop closes the listening socket and waits until both threads are gone
// (a request being handled is answered first), so the same port can be
// bound again at once. A listener that ends by itself (an accept error)
// clears the slot, so the endpoint is no longer reported and a new start
// succeeds.
//
// The server runs only while the saved configuration hosts it: saving one
// that does not (mode "LOCAL", or a team client) stops it, and a pause (a
// restore, which may bring back another configuration) resumes it only when
// the configuration then in place still hosts. Nothing starts it at launch.
//
// The slot remembers a failure in the middle of a start or stop ("Team
// server state unavailable" from then on) instead of guessing what state the
// server was left in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>

#include "core/app_error.h"
#include "core/app_paths.h"
#include "db/app_state.h"
#include "db/writer_pause.h"

namespace korva::team {

// The local address a UDP socket would send from towards a documentation
// address (connecting a UDP socket sends nothing); none when there is no
// route.
std::optional<std::string> probe_lan_address();

// The host an endpoint names: the address listened on, or when that is every
// interface ("0.0.0.0"), the probed LAN address, "127.0.0.1" when the probe
// finds none.
std::string endpoint_host(const std::string& bind_address,
                          const std::function<std::optional<std::string>()>& probe = probe_lan_address);

// What tests replace: the endpoint's host, and the accepting of a connection.
struct TeamServerHooks {
  std::function<std::string(const std::string& bind_address)> endpoint_host = [](const std::string& bind) {
    return team::endpoint_host(bind);
  };
  std::function<int(int listener)> accept;  // none: accept4
};

class TeamServerSlot : public PausableWriter {
 public:
  explicit TeamServerSlot(TeamServerHooks hooks = {});
  ~TeamServerSlot() override;
  TeamServerSlot(const TeamServerSlot&) = delete;
  TeamServerSlot& operator=(const TeamServerSlot&) = delete;

  // The IPv4 address to listen on ("0.0.0.0", every interface, by default).
  // Any other address is also the one the endpoint names.
  void set_bind_address(std::string address);

  // Serves the company's file on the port (0: one the system picks) and
  // returns the endpoint "http://<address>:<bound port>". "Team server is
  // already running" while one runs; Io when the port cannot be had.
  Result<std::string> start(const AppPaths& paths, const std::string& company_id, uint16_t port,
                            AppState* state = nullptr);

  // Stops the running server, if any, and waits for it. Returns the stopped
  // server's company and endpoint.
  struct Stopped {
    std::string company_id;
    std::string endpoint;
  };
  std::optional<Stopped> stop();

  std::optional<std::string> endpoint();

  // For work that replaces a company's file (a restore, a company import or
  // export): stops the server (and waits), and later starts it again with the
  // same company and port. Nothing of the server holds a file meanwhile.
  void pause() override;
  void resume() override;

  struct Running;

 private:
  friend struct Running;
  void listener_ended(const Running* running);

  TeamServerHooks hooks_;
  std::mutex mutex_;
  bool poisoned_ = false;
  std::string bind_address_ = "0.0.0.0";
  std::shared_ptr<Running> running_;
  struct Paused {
    AppPaths paths;
    std::string company_id;
    uint16_t port;
    AppState* state;
  };
  std::optional<Paused> paused_;
};

// The process's server, registered as the writer that a restore, a company
// import or export pauses.
TeamServerSlot& team_server_slot();

// A valid dotted IPv4 address text.
bool is_ipv4_address(std::string_view text);

}  // namespace korva::team

namespace korva {
}  // namespace korva
