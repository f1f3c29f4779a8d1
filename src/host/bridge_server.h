// The loopback host: serves the embedded UI and carries the page's calls to
// the dispatcher.
//
// Trust boundary: only the page this process served may run commands. The
// server binds 127.0.0.1 only; every request must name this host and port
// (no DNS rebinding), may carry no foreign Origin (no cross-site calls), and
// every call and event stream must present the launch secret, compared in
// constant time. A request failing any check runs nothing and gets 403.
// These checks, and the body's size limit, are made from the headers: a
// refused body is never read. No worker serves a request until it has
// arrived, its headers within a short budget and the whole within a
// deadline; a few workers are kept for the requests that carry the secret
// (see GuardedServer).
// Calls are POST /ipc/<name> with a JSON object; the reply is 200 with the
// result JSON or 400 with the error text as a JSON string. The one other
// thing the page posts is the file its user picked in its file input
// (POST /__korva/host/pick-file), which waits for the open dialog command;
// it passes the same checks.
//
// The browser the program opens is handed a one-time code instead of the
// secret, and not on its command line (another process's command line is
// readable by every account) but in a launcher page only this account can
// read; the page trades the code once at POST /launch-code for the secret.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "app/idle_work.h"
#include "dispatch/dispatcher.h"
#include "commands/imports/file_save.h"
#include "host/command_executor.h"
#include "host/event_hub.h"
#include "host/guarded_server.h"
#include "host/host_services.h"

namespace httplib {
class Server;
class ContentReader;
struct Request;
struct Response;
}  // namespace httplib

namespace korva {

struct HostOptions {
  uint16_t port = 0;
  std::string token;          // the launch secret (hex)
  bool test_control = false;  // enables /__korva/test/* hooks
  bool launch_opener = false;  // hand URLs to xdg-open
  // Time for a request's headers to arrive, and for the whole request.
  std::chrono::milliseconds header_budget = std::chrono::seconds(2);
  std::chrono::milliseconds request_deadline = std::chrono::seconds(10);
  // Where saved files go without a native dialog (--export-dir); the user's
  // download folder when none.
  std::optional<std::filesystem::path> export_dir;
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

  // The address with the secret: printed for the user and written to the
  // ready file (owner-only).
  std::string url() const;
  // The address with the one-time code, for the browser the program opens.
  std::string browser_url() const;

 private:
  struct Refusal {
    int status;
    std::string text;
  };
  bool from_this_page(const httplib::Request& req) const;
  bool request_allowed(const httplib::Request& req) const;
  std::optional<Refusal> refusal_before_body(const httplib::Request& req) const;
  GuardedServer::Admission admit(const httplib::Request& head) const;
  void handle_launch_code(const httplib::Request& req, httplib::Response& res);
  void handle_pick_file(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& body);
  void handle_ipc(const httplib::Request& req, httplib::Response& res, const std::string& name);
  void send_command_reply(httplib::Response& res, const std::string& name, Payload payload);
  void await_file_checks(const nlohmann::json& args);
  void handle_events(const httplib::Request& req, httplib::Response& res);
  void handle_asset(const httplib::Request& req, httplib::Response& res);
  void finish(HostExit how, int code);

  HostOptions options_;
  const AppContext& ctx_;
  const Registry& registry_;
  std::unique_ptr<GuardedServer> server_;
  EventHub events_;
  std::unique_ptr<IdleWork> idle_;  // before the executor, which runs it and is stopped first
  CommandExecutor executor_;
  std::unique_ptr<HostServices> services_;
  std::shared_ptr<BrowserFileDialogs> dialogs_;
  ManagedState state_;
  std::atomic<bool> finishing_{false};
  std::mutex launch_code_mutex_;
  std::string launch_code_;  // empty once traded
  HostExit exit_how_ = HostExit::Exit;
  int exit_code_ = 0;
};

// 32 random bytes from the system's CSPRNG, as hex.
std::string make_launch_token();

}  // namespace korva
