// The loopback host: serves the embedded UI and carries the page's calls to
// the dispatcher.
//
// Trust boundary: only the page this process served may run commands. The
// server binds 127.0.0.1 only; every request must name this host and port
// (no DNS rebinding), may carry no foreign Origin (no cross-site calls), and
// every call and event stream must present the launch secret, compared in
// constant time. A request failing any check runs nothing and gets 403.
// Calls are POST /ipc/<name> with a JSON object; the reply is 200 with the
// result JSON or 400 with the error text as a JSON string.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "dispatch/dispatcher.h"
#include "host/command_executor.h"
#include "host/event_hub.h"
#include "host/host_services.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace korva {

struct HostOptions {
  uint16_t port = 0;
  std::string token;          // the launch secret (hex)
  bool test_control = false;  // enables /__korva/test/* hooks
  bool launch_opener = false;  // hand URLs to xdg-open
};

enum class HostExit { Exit, Restart };

class BridgeServer {
 public:
  BridgeServer(HostOptions options, const AppContext& ctx, const Registry& registry);
  ~BridgeServer();

  // Binds 127.0.0.1:port; false when the port cannot be taken.
  bool bind();
  // The state the set-up step registered; calls wait until it is set.
  void set_state(ManagedState state);
  // Serves until exit or restart is requested; returns which and the code.
  std::pair<HostExit, int> run();

  // A close request from outside the page (SIGTERM, SIGINT, the test hook):
  // handed to the page when it listens for it, else the program exits 0.
  void request_close();

  std::string url() const;

 private:
  bool request_allowed(const httplib::Request& req) const;
  void handle_ipc(const httplib::Request& req, httplib::Response& res, const std::string& name);
  void handle_events(const httplib::Request& req, httplib::Response& res);
  void handle_asset(const httplib::Request& req, httplib::Response& res);
  void finish(HostExit how, int code);

  HostOptions options_;
  const AppContext& ctx_;
  const Registry& registry_;
  std::unique_ptr<httplib::Server> server_;
  EventHub events_;
  CommandExecutor executor_;
  std::unique_ptr<HostServices> services_;
  ManagedState state_;
  std::atomic<bool> finishing_{false};
  HostExit exit_how_ = HostExit::Exit;
  int exit_code_ = 0;
};

// 32 random bytes from the system's CSPRNG, as hex.
std::string make_launch_token();

}  // namespace korva
