#include "host/run.h"

#include <fcntl.h>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/app_config.h"
#include "core/fs_ops.h"
#include "app/app_context.h"
#include "dispatch/dispatcher.h"
#include "app/setup.h"
#include "team/team_connection.h"
#include "host/bridge_server.h"
#include "host/native_window.h"
#include "team/team_server.h"

namespace korva {

namespace fs = std::filesystem;

namespace {

constexpr int kFatalExit = 101;
constexpr size_t kContextStackBytes = 8 * 1024 * 1024;
constexpr const char* kTokenEnv = "KORVA_LAUNCH_TOKEN";
// Tests shorten the request deadline and the header budget to see slow
// clients cut off (honoured with --test-control only).
constexpr const char* kTestDeadlineEnv = "KORVA_TEST_REQUEST_DEADLINE_MS";
// "fail:N" or "crash:N": file operation N fails, or kills the process;
// "slow:MS": each waits MS milliseconds (honoured with --test-control only).
constexpr const char* kTestFaultPlanEnv = "KORVA_TEST_FAULT_PLAN";
constexpr const char* kTestHeaderBudgetEnv = "KORVA_TEST_HEADER_BUDGET_MS";
// Tests lengthen the Team Mode connection test's deadline, so that a busy
// machine does not fail a connection that works (honoured with
// --test-control only).
constexpr const char* kTestTeamConnectionEnv = "KORVA_TEST_TEAM_CONNECTION_DEADLINE_MS";

struct Options {
  uint16_t port = static_cast<uint16_t>(kDefaultPort);
  std::optional<fs::path> data_dir;
  std::optional<fs::path> ready_file;
  std::optional<fs::path> export_dir;
  // The address the Team Mode server listens on: every interface unless told.
  std::string team_bind = "0.0.0.0";
  bool test_control = false;
  bool open_browser = true;
  bool window = false;
  bool version = false;
};

// Each company kept open holds three descriptors (its file, log and shared
// memory) and the Team Mode server one a connection: the soft limit, often
// 1,024, is raised to the hard one, which the system allows the process.
void raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

[[noreturn]] void fatal(const std::string& line) {
  std::cerr << line << std::endl;
  std::_Exit(kFatalExit);
}

Options parse_options(int argc, char** argv) {
  Options o;
  auto value = [&](int& i) -> std::string {
    if (i + 1 >= argc) fatal(std::string("korva: ") + argv[i] + " needs a value");
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port") {
      std::string v = value(i);
      char* end = nullptr;
      long p = std::strtol(v.c_str(), &end, 10);
      if (*end || p < 1 || p > 65535) fatal("korva: --port needs a number from 1 to 65535");
      o.port = static_cast<uint16_t>(p);
    } else if (a == "--data-dir") {
      o.data_dir = value(i);
    } else if (a == "--ready-file") {
      o.ready_file = value(i);
    } else if (a == "--export-dir") {
      o.export_dir = value(i);
    } else if (a == "--team-bind") {
      o.team_bind = value(i);
      if (!team::is_ipv4_address(o.team_bind)) fatal("korva: --team-bind needs an IPv4 address such as 127.0.0.1");
    } else if (a == "--test-control") {
      o.test_control = true;
    } else if (a == "--no-open") {
      o.open_browser = false;
    } else if (a == "--window") {
      o.window = true;
    } else if (a == "--version") {
      o.version = true;
    } else {
      fatal("korva: unknown option " + a +
            " (options: --port N, --data-dir DIR, --ready-file FILE, --export-dir DIR, --team-bind ADDRESS, --no-open,"
            " --window, --test-control, --version)");
    }
  }
  return o;
}

// The context is built on a thread of its own with an 8 MiB stack.
AppContext build_context_on_thread() {
  struct Job {
    std::optional<AppContext> ctx;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStackBytes);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        pthread_setname_np(pthread_self(), "korva-context");
        try {
          static_cast<Job*>(p)->ctx = build_app_context();
        } catch (...) {
          fatal("korva: the generated application context panicked during creation");
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  return std::move(*job.ctx);
}

// The address carries the run's secret: the file is made for this account's
// eyes only before the secret is written into it.
void write_ready_file(const fs::path& file, uint16_t port, const std::string& url) {
  fs::path tmp = file;
  tmp += ".tmp";
  ::unlink(tmp.c_str());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = "{\"port\":" + std::to_string(port) + ",\"url\":\"" + url + "\"}\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (written) fs::rename(tmp, file);
}

// The browser is opened on a small page in the data folder, which only its
// owner may enter, that carries the address with the one-time code and
// replaces itself with that address on load: the opener's command line,
// which every account on the machine may read, names only the file. Empty
// when the page cannot be written.
fs::path write_launcher(const fs::path& data_dir, const std::string& url) {
  const fs::path file = data_dir / "launch.html";
  fs::path tmp = file;
  tmp += ".tmp";
  ::unlink(tmp.c_str());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  // The address holds digits, hex and punctuation only: safe as a quoted text.
  const std::string page = "<!doctype html>\n<meta charset=\"utf-8\">\n<title>KORVA ERP</title>\n"
                           "<script>location.replace(\"" + url + "\");</script>\n";
  const bool written = ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
  ::close(fd);
  std::error_code ec;
  if (written) fs::rename(tmp, file, ec);
  if (!written || ec) {
    fs::remove(tmp, ec);
    return {};
  }
  return file;
}

void open_in_browser(const std::string& url) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return;
  std::thread([url] {
    pid_t pid = fork();
    if (pid == 0) {
      execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid > 0) waitpid(pid, nullptr, 0);
  }).detach();
}

int g_close_signal_pipe[2] = {-1, -1};

void note_close_signal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_close_signal_pipe[1], &byte, 1);
}

// SIGTERM and SIGINT are the window's close button of browser mode: they are
// handled on a thread of their own; the handler only wakes it. (A handler,
// not sigwait: threads that libraries start before main keep the signals
// unblocked, and one of them would otherwise be killed by the signal.)
void watch_close_signals(std::function<void()> request_close) {
  if (::pipe2(g_close_signal_pipe, O_CLOEXEC) != 0) fatal("korva: cannot watch for close signals");
  struct sigaction action {};
  action.sa_handler = note_close_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  std::thread([request_close = std::move(request_close)] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    int seen = 0;
    for (;;) {
      char byte = 0;
      const ssize_t n = ::read(g_close_signal_pipe[0], &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n != 1) return;
      // A second signal while the page's exit flow is pending ends the program.
      if (++seen > 1) std::_Exit(0);
      request_close();
    }
  }).detach();
}

[[noreturn]] void restart_process(char** argv, const std::string& token) {
  // Same arguments (same port), same secret: the open page keeps working and
  // its local storage (per origin) survives.
  setenv(kTokenEnv, token.c_str(), 1);
  sigset_t set;
  sigemptyset(&set);
  pthread_sigmask(SIG_SETMASK, &set, nullptr);
  execv("/proc/self/exe", argv);
  fatal(std::string("korva: restart failed: ") + std::strerror(errno));
}

// The bridge serves on a thread of its own while GTK runs on this one; the
// window's close button is the close request, and the bridge's end (exit or
// restart, from the page's exit flow) closes the window.
std::pair<HostExit, int> run_with_window(BridgeServer& server, const Options& opts, const std::string& token,
                                         const fs::path& data_dir, const WindowConfig& config) {
  const std::string origin = "http://127.0.0.1:" + std::to_string(opts.port);
  NativeWindowOptions window_options{origin, token, data_dir / "webview", config.title,
                                     static_cast<int>(config.width), static_cast<int>(config.height)};
  // Web automation (WebKitWebDriver) drives a test's window only.
  window_options.automation = opts.test_control;
  window_options.native_dialogs = !opts.test_control;
  auto window = open_native_window(std::move(window_options));
  if (!window) fatal("korva: cannot open the window: " + window.error());
  std::pair<HostExit, int> outcome;
  std::thread serving([&] {
    outcome = server.run();
    (*window)->quit();
  });
  (*window)->run([&server] { server.request_close(); });
  serving.join();
  return outcome;
}

}  // namespace

int run(int argc, char** argv) {
  std::set_terminate([] {
    std::cerr << "korva: fatal error, the program must close" << std::endl;
    std::_Exit(kFatalExit);
  });
  Options opts = parse_options(argc, argv);
  if (opts.version) {
    std::cout << kProductName << ' ' << kAppVersion << std::endl;
    return 0;
  }

  raise_open_file_limit();

  // Block the close signals before any thread starts, so only the watcher sees them.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);

  team::team_server_slot().set_bind_address(opts.team_bind);
  AppContext ctx = build_context_on_thread();
  const Registry& registry = command_registry();

  std::string token;
  if (const char* t = std::getenv(kTokenEnv); t && std::strlen(t) == 64) token = t;
  unsetenv(kTokenEnv);
  if (token.empty()) token = make_launch_token();

  HostOptions host{opts.port, token, opts.test_control, opts.open_browser};
  host.export_dir = opts.export_dir;
  if (const char* ms = std::getenv(kTestDeadlineEnv); ms && opts.test_control)
    host.request_deadline = std::chrono::milliseconds(std::strtol(ms, nullptr, 10));
  if (const char* ms = std::getenv(kTestHeaderBudgetEnv); ms && opts.test_control)
    host.header_budget = std::chrono::milliseconds(std::strtol(ms, nullptr, 10));
  if (const char* ms = std::getenv(kTestTeamConnectionEnv); ms && opts.test_control)
    set_team_connection_deadline(std::chrono::milliseconds(std::strtol(ms, nullptr, 10)));
  BridgeServer server(std::move(host), ctx, registry);
  if (!server.bind())
    fatal("korva: port " + std::to_string(opts.port) +
          " on 127.0.0.1 is already in use (is KORVA ERP already running?); use --port to choose another");

  // A test's fault plan for the file-operation seam, from the start on.
  if (const char* plan = std::getenv(kTestFaultPlanEnv); plan && opts.test_control) {
    auto parsed = parse_fault_plan(plan);
    if (!parsed) fatal(std::string("korva: ") + kTestFaultPlanEnv + " must be fail:N, crash:N or slow:MS");
    install_fault_plan(parsed);
  }
  auto setup = setup_app(opts.data_dir);
  if (!setup) fatal("korva: could not start: " + setup.error().message());
  server.set_state(setup->managed());

  const std::string url = server.url();
  std::cout << "KORVA ERP is running at " << url << std::endl;
  if (opts.ready_file) write_ready_file(*opts.ready_file, opts.port, url);
  std::pair<HostExit, int> outcome;
  if (opts.window) {
    outcome = run_with_window(server, opts, token, setup->startup->paths.app_data_dir, ctx.window);
  } else {
    fs::path launcher;
    if (opts.open_browser) {
      launcher = write_launcher(setup->startup->paths.app_data_dir, server.browser_url());
      if (!launcher.empty()) open_in_browser(launcher.string());
    }
    watch_close_signals([&server] { server.request_close(); });
    outcome = server.run();
    std::error_code ec;
    if (!launcher.empty()) fs::remove(launcher, ec);
  }
  auto [how, code] = outcome;
  // The team server posts with the application state: it stops before the
  // state goes.
  (void)team::team_server_slot().stop();
  setup->app.reset();  // closes the master connection before exit or re-exec
  if (how == HostExit::Restart) restart_process(argv, token);
  return code;
}

}  // namespace korva
