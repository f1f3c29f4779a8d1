// Starts a real korva on a free loopback port with its own data folder.
// The host tests and the bridge benchmark share it.
#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace korva::testing {

inline uint16_t free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// An update endpoint where nothing listens.
inline constexpr const char* kClosedUpdateEndpoint =
    "https://127.0.0.1:1/api/updates/{{target}}/{{arch}}/{{current_version}}";

struct KorvaProcess {
  std::filesystem::path data_dir;
  uint16_t port = 0;
  std::string token;
  pid_t pid = -1;
  std::filesystem::path stderr_file;
  int exit_code = -1;
  // Set before start(): variables added to korva's environment ("NAME=value"),
  // and whether it may open the browser (through the xdg-open on its PATH).
  std::vector<std::string> extra_env;
  bool open_browser = false;
  // Set before start(): more command-line options.
  std::vector<std::string> extra_args;
  // Set before start(): a program that starts korva with these arguments
  // before korva's own, and becomes it ("/usr/bin/prlimit", "--nofile=1024").
  std::vector<std::string> launcher;

  // Starts korva and waits for its ready file; false when it ended first.
  bool start(const std::filesystem::path& data, std::filesystem::path scratch) {
    data_dir = data;
    port = free_port();
    auto ready = scratch / "ready.json";
    stderr_file = scratch / "stderr.txt";
    // The Team Mode server of a test listens on loopback only.
    std::vector<std::string> args = {KORVA_BINARY,  "--port",       std::to_string(port), "--data-dir",
                                     data.string(), "--ready-file", ready.string(),       "--test-control",
                                     "--team-bind", "127.0.0.1"};
    if (!open_browser) args.push_back("--no-open");
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    args.insert(args.begin(), launcher.begin(), launcher.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = extra_env;
    // No test reaches the real update service: unless the test names its own,
    // the page's update checks go to a closed loopback port.
    if (std::ranges::none_of(extra_env, [](const std::string& e) { return e.starts_with("KORVA_UPDATE_ENDPOINT="); }))
      env_text.push_back(std::string("KORVA_UPDATE_ENDPOINT=") + kClosedUpdateEndpoint);
    for (char** e = environ; *e; ++e) {
      const std::string_view entry(*e);
      const auto named = [&](const std::string& added) {
        return added.substr(0, added.find('=') + 1) == entry.substr(0, entry.find('=') + 1);
      };
      if (std::ranges::none_of(env_text, named)) env_text.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 400; ++i) {
      if (std::filesystem::exists(ready)) {
        auto info = nlohmann::json::parse(read_text(ready));
        std::string url = info.at("url");
        token = url.substr(url.find("#token=") + 7);
        return true;
      }
      if (finished(std::chrono::milliseconds(25))) return false;
    }
    return false;
  }

  // True once the process has ended (its code in exit_code).
  bool finished(std::chrono::milliseconds wait) {
    if (pid <= 0) return true;
    auto deadline = std::chrono::steady_clock::now() + wait;
    do {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(10, 0);
    return c;
  }

  httplib::Headers headers() const { return {{"X-Korva-Token", token}}; }

  // One connection kept open across calls, as the page's browser holds it.
  // Browsers send with TCP_NODELAY, so any wait seen here is the server's.
  // Every socket the client opens is counted in `connections`: a caller can
  // tell that all its calls really shared one.
  httplib::Client kept_alive_client(int& connections) const {
    auto c = client();
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);
    c.set_socket_options([&connections](socket_t) { ++connections; });
    return c;
  }

  // Calls a command as the page does on the given connection; returns
  // (HTTP status, body).
  std::pair<int, std::string> call_on(httplib::Client& c, const std::string& name,
                                      const std::string& body = "{}") const {
    auto res = c.Post(("/ipc/" + name).c_str(), headers(), body, "application/json");
    if (!res) return {0, ""};
    return {res->status, res->body};
  }

  // The same on a fresh connection.
  std::pair<int, std::string> call(const std::string& name, const std::string& body = "{}") const {
    auto c = client();
    return call_on(c, name, body);
  }

  ~KorvaProcess() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

}  // namespace korva::testing
