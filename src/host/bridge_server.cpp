#include "host/bridge_server.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/assets.h"
#include "commands/team_client/team_config.h"
#include "host/asset_cache.h"
#include "codec/json_depth.h"
#include "core/app_paths.h"
#include "core/fs_ops.h"
#include "dispatch/channel.h"
#include "dispatch/command_turns.h"
#include "host/guarded_server.h"
#include "host/host_permissions.h"
#include "host/request_limits.h"
#include "reports/data_integrity.h"

namespace korva {

namespace {

constexpr std::string_view kTokenHeader = "X-Korva-Token";
constexpr std::string_view kLaunchCodeHeader = "X-Korva-Launch-Code";
constexpr std::string_view kLaunchCodePath = "/launch-code";
constexpr std::string_view kIpcPrefix = "/ipc/";
// The file the page's own file input picked (browser mode), for the open
// dialog command that the page calls next: its bytes as the body, its bare
// name (percent-encoded) and its size in the headers. A file over the open
// dialog's limit is posted by name and size only, with no body.
constexpr std::string_view kPickFilePath = "/__korva/host/pick-file";
constexpr std::string_view kFileNameHeader = "X-Korva-File-Name";
constexpr std::string_view kFileSizeHeader = "X-Korva-File-Size";

std::string not_allowed_text(std::string_view name) { return "Command " + std::string(name) + " not allowed by ACL"; }

void set_common_headers(httplib::Response& res) {
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Cache-Control", "no-store");
}

// Replies name their charset. The HTTP layer compresses a body typed exactly
// "application/json" with brotli at its slowest setting: on the loopback that
// cost seconds on a year's day book and saved nothing, and a typed charset is
// left alone.
constexpr const char* kJsonReply = "application/json; charset=utf-8";

void send_json(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  set_common_headers(res);
  res.set_content(body, kJsonReply);
}

// A list's reply written while its rows are read. The executor runs the
// command and, when its reply streams, keeps running it: it writes the body
// into the sink the HTTP worker offers once the headers have gone, so the
// company's connection is held, and let go, on the thread that took it, and
// no other command runs until the last row has been written.
class BodyHandOff {
 public:
  // The worker's side: offers the reply's sink (null: the body will not be
  // sent) and waits until the body has been written. True when it was
  // written whole. Only the first offer counts.
  bool offer(httplib::DataSink* sink) {
    std::unique_lock lock(mutex_);
    if (offered_) return false;
    offered_ = true;
    sink_ = sink;
    changed_.notify_all();
    if (!sink) return false;
    changed_.wait(lock, [this] { return done_; });
    return whole_;
  }

  // The executor's side: waits for the sink, writes the body into it and
  // lets the writer (and the connection it holds) go before answering.
  void write(std::shared_ptr<BodyWriter> writer) {
    httplib::DataSink* sink = nullptr;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return offered_; });
      sink = sink_;
    }
    bool whole = false;
    if (sink) {
      try {
        ChunkSink chunks(*sink);
        whole = (*writer)(chunks).has_value();
      } catch (...) {
        whole = false;  // a bug cuts the reply short; the executor goes on
      }
    }
    writer.reset();
    std::lock_guard lock(mutex_);
    done_ = true;
    whole_ = whole;
    changed_.notify_all();
  }

 private:
  struct ChunkSink final : ByteSink {
    explicit ChunkSink(httplib::DataSink& s) : sink(s) {}
    bool write(std::string_view bytes) override { return sink.write(bytes.data(), bytes.size()); }
    httplib::DataSink& sink;
  };

  std::mutex mutex_;
  std::condition_variable changed_;
  httplib::DataSink* sink_ = nullptr;
  bool offered_ = false;
  bool done_ = false;
  bool whole_ = false;
};

std::string http_refusal_text(int status) {
  switch (status) {
    case 400: return "The request could not be read";
    case 404: return "Not found";
    case 405: return "Method not allowed";
    case 411: return "The request must state its length";
    case 413: return "The request body is too large";
    default: return "The request was refused";
  }
}

}  // namespace

std::string make_launch_token() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the launch secret");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 0xF];
  }
  return out;
}

BridgeServer::BridgeServer(HostOptions options, const AppContext& ctx, const Registry& registry)
    : options_(std::move(options)),
      ctx_(ctx),
      registry_(registry),
      server_(std::make_unique<GuardedServer>(
          GuardedServer::Limits{options_.header_budget, options_.request_deadline},
          [this](const httplib::Request& head) { return admit(head); })),
      launch_code_(make_launch_token()) {
  services_ = std::make_unique<HostServices>(
      ctx_, events_, ProcessControl{[this](int code) { finish(HostExit::Exit, code); }, [this] { finish(HostExit::Restart, 0); }},
      options_.launch_opener);
  dialogs_ = std::make_shared<BrowserFileDialogs>(options_.export_dir.value_or(default_download_dir()));
  install_file_dialogs(dialogs_);
  // A command's progress goes out on the page's event stream; the page drops
  // the frames of a channel it did not create or has closed.
  install_channel_sender(
      [this](int64_t channel, const std::string& payload_json) { events_.send_to_channel(channel, payload_json); });
  // A command that runs beside the others does its part that no other
  // command may meet on the command thread.
  install_turn_taker([this](const std::function<void()>& work) {
    try {
      executor_.run(work);
      return true;
    } catch (const std::future_error&) {
      return false;  // the executor stopped before it came to the work
    }
  });

  // A reply goes out as two writes, headers then body. With Nagle's algorithm
  // on, the body waits for the headers' acknowledgement, which the page's end
  // delays by ~40 ms on a kept-alive connection: every call would pay that.
  server_->set_tcp_nodelay(true);
  // An idle kept-alive connection waits in the connection loop, holding no
  // worker, and is closed when its next request's header budget runs out;
  // the page reconnects on loopback at no cost.
  server_->set_keep_alive_max_count(1000);
  // The reply's Keep-Alive header tells clients how long an idle connection
  // stays open. It must be shorter than the header budget after which the
  // loop closes one: told the library's 5 s, clients reused connections the
  // loop had closed at 2 s and their next call failed ("other side closed").
  server_->set_keep_alive_timeout(std::max<time_t>(
      0, std::chrono::duration_cast<std::chrono::seconds>(options_.header_budget).count() - 1));
  server_->set_payload_max_length(kFileBodyLimit);

  // Refused requests are answered from their headers; their bodies stay
  // unread. A client that waits for "100 Continue" is answered the same way.
  auto refuse_unread = [](httplib::Response& res, const Refusal& refusal) {
    send_json(res, refusal.status, Reply::failure(refusal.text).body);
    res.set_header("Connection", "close");
    GuardedServer::close_after_reply();
  };
  server_->set_pre_routing_handler([this, refuse_unread](const httplib::Request& req, httplib::Response& res) {
    auto refusal = refusal_before_body(req);
    if (!refusal) return httplib::Server::HandlerResponse::Unhandled;
    refuse_unread(res, *refusal);
    return httplib::Server::HandlerResponse::Handled;
  });
  server_->set_expect_100_continue_handler([this, refuse_unread](const httplib::Request& req, httplib::Response& res) {
    auto refusal = refusal_before_body(req);
    if (!refusal) return 100;
    refuse_unread(res, *refusal);
    return refusal->status;
  });

  // An empty name is a name too: it reaches the dispatcher and is not found.
  server_->Post(R"(/ipc/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
    handle_ipc(req, res, req.matches[1]);
  });
  server_->Post(std::string(kPickFilePath),
                [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& body) {
                  handle_pick_file(req, res, body);
                });
  server_->Get("/events", [this](const httplib::Request& req, httplib::Response& res) { handle_events(req, res); });
  server_->Post(std::string(kLaunchCodePath),
                [this](const httplib::Request& req, httplib::Response& res) { handle_launch_code(req, res); });
  if (options_.test_control) {
    server_->Post("/__korva/test/close-request", [this](const httplib::Request& req, httplib::Response& res) {
      if (!request_allowed(req)) return send_json(res, 403, "\"Forbidden\"");
      request_close();
      send_json(res, 200, "null");
    });
    server_->Get("/__korva/test/opened", [this](const httplib::Request& req, httplib::Response& res) {
      if (!request_allowed(req)) return send_json(res, 403, "\"Forbidden\"");
      send_json(res, 200, nlohmann::json(services_->opened()).dump());
    });
    // How many file operations (and SQLite steps) the seam has seen.
    server_->Get("/__korva/test/fs-operations", [this](const httplib::Request& req, httplib::Response& res) {
      if (!request_allowed(req)) return send_json(res, 403, "\"Forbidden\"");
      send_json(res, 200, std::to_string(fs_operations_seen()));
    });
    // The answer of the next save dialog, {"answer": "cancel" | "fail" | a
    // file name}, or of the next open dialog, {"dialog": "open", "answer":
    // "cancel" | "fail" | the absolute path of the file picked}.
    server_->Post("/__korva/test/dialog", [this](const httplib::Request& req, httplib::Response& res) {
      if (!request_allowed(req)) return send_json(res, 403, "\"Forbidden\"");
      const auto body = nlohmann::json::parse(req.body, nullptr, false);
      if (!body.is_object() || !body.contains("answer") || !body["answer"].is_string())
        return send_json(res, 400, "\"Expected {\\\"answer\\\": text}\"");
      std::string dialog = "save";
      if (body.contains("dialog")) dialog = body["dialog"].is_string() ? body["dialog"].get<std::string>() : "";
      std::string answer = body["answer"].get<std::string>();
      if (dialog == "save") {
        dialogs_->queue_answer(std::move(answer));
      } else if (dialog == "open") {
        if (answer != "cancel" && answer != "fail" && !std::filesystem::path(answer).is_absolute())
          return send_json(res, 400, Reply::failure("An open answer is \"cancel\", \"fail\" or an absolute path").body);
        dialogs_->queue_open_answer(std::move(answer));
      } else {
        return send_json(res, 400, Reply::failure("The dialog is \"open\" or \"save\"").body);
      }
      send_json(res, 200, "null");
    });
  }
  server_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { handle_asset(req, res); });
  // Every refusal is a JSON text, also those the HTTP layer makes itself
  // (no route, another method, a body it cannot read or that is too large);
  // the refusals of the handlers already carry theirs.
  server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    send_json(res, res.status, Reply::failure(http_refusal_text(res.status)).body);
  });
}

BridgeServer::~BridgeServer() {
  install_channel_sender({});
  install_turn_taker({});
  events_.shutdown();
  executor_.stop();
}

bool BridgeServer::bind() {
  if (!server_->bind_to_port("127.0.0.1", options_.port)) return false;
  server_->widen_accept_queue();
  return true;
}

void BridgeServer::set_state(ManagedState state) {
  state_ = state;
  if (state.startup) services_->set_data_dir(state.startup->paths.app_data_dir);
  if (state.app && !idle_) {
    idle_ = std::make_unique<IdleWork>(*state.app);
    executor_.set_idle_work([idle = idle_.get()](bool after_task) { return idle->step(after_task); });
  }
}

std::string BridgeServer::url() const {
  return "http://127.0.0.1:" + std::to_string(options_.port) + "/#token=" + options_.token;
}

std::string BridgeServer::browser_url() const {
  return "http://127.0.0.1:" + std::to_string(options_.port) + "/#code=" + launch_code_;
}

std::pair<HostExit, int> BridgeServer::run() {
  server_->listen_after_bind();
  events_.shutdown();
  executor_.stop();
  return {exit_how_, exit_code_};
}

bool BridgeServer::from_this_page(const httplib::Request& req) const {
  const std::string self = "127.0.0.1:" + std::to_string(options_.port);
  if (req.get_header_value("Host") != self) return false;
  return !req.has_header("Origin") || req.get_header_value("Origin") == "http://" + self;
}

bool BridgeServer::request_allowed(const httplib::Request& req) const {
  if (!from_this_page(req)) return false;
  const std::string token = req.get_header_value(std::string(kTokenHeader).c_str());
  return token.size() == options_.token.size() &&
         CRYPTO_memcmp(token.data(), options_.token.data(), token.size()) == 0;
}

// Only GET and HEAD may come without the checks (the page's files); every
// other request is a POST from the page with a body within its limit.
std::optional<BridgeServer::Refusal> BridgeServer::refusal_before_body(const httplib::Request& req) const {
  if (req.method == "GET" || req.method == "HEAD") return std::nullopt;
  if (req.method != "POST") return Refusal{405, http_refusal_text(405)};
  const bool is_call = req.path.starts_with(kIpcPrefix);
  const std::string name = is_call ? req.path.substr(kIpcPrefix.size()) : std::string();
  if (req.path == kLaunchCodePath) {
    // Before the trade the page has no secret: the code stands in for it.
    if (!from_this_page(req)) return Refusal{403, "Forbidden"};
  } else if (!request_allowed(req)) {
    return Refusal{403, is_call ? not_allowed_text(name) : "Forbidden"};
  }
  if (req.has_header("Transfer-Encoding")) return Refusal{411, http_refusal_text(411)};
  const std::string length_text = req.get_header_value("Content-Length");
  size_t length = 0;
  if (!length_text.empty()) {
    const auto [end, ec] = std::from_chars(length_text.data(), length_text.data() + length_text.size(), length);
    if (ec != std::errc() || end != length_text.data() + length_text.size())
      return Refusal{400, http_refusal_text(400)};
  }
  const size_t limit = is_call                      ? body_limit(name)
                       : req.path == kLaunchCodePath ? 0
                       : req.path == kPickFilePath   ? kOpenFileLimit
                                                     : kCallBodyLimit;
  if (length > limit) return Refusal{413, http_refusal_text(413)};
  return std::nullopt;
}

// The page's requests may take the kept workers, and their bodies are read
// before any worker is given; every other request is served from its
// headers alone (the files of the page, or a refusal).
GuardedServer::Admission BridgeServer::admit(const httplib::Request& head) const {
  GuardedServer::Admission admission;
  admission.privileged = request_allowed(head);
  if (!admission.privileged || head.method != "POST" || refusal_before_body(head)) return admission;
  const std::string length_text = head.get_header_value("Content-Length");
  size_t length = 0;
  std::from_chars(length_text.data(), length_text.data() + length_text.size(), length);
  admission.body_to_read = length;
  if (head.path.starts_with(kIpcPrefix) && body_limit(head.path.substr(kIpcPrefix.size())) == kFileBodyLimit)
    admission.deadline = kFileBodyDeadline;
  return admission;
}

void BridgeServer::handle_launch_code(const httplib::Request& req, httplib::Response& res) {
  const std::string code = req.get_header_value(std::string(kLaunchCodeHeader).c_str());
  std::lock_guard lock(launch_code_mutex_);
  if (launch_code_.empty() || code.size() != launch_code_.size() ||
      CRYPTO_memcmp(code.data(), launch_code_.data(), code.size()) != 0)
    return send_json(res, 403,
                     Reply::failure("This launch code is not valid (it works once). Open the address KORVA ERP "
                                    "printed at start.")
                         .body);
  launch_code_.clear();
  send_json(res, 200, nlohmann::json(options_.token).dump());
}

// The headers were checked before the body was read (the secret, the
// origin, the length within the open dialog's limit). The pick waits for the
// open dialog command, which takes it once.
void BridgeServer::handle_pick_file(const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& body) {
  if (!request_allowed(req)) return send_json(res, 403, Reply::failure("Forbidden").body);
  if (!req.get_header_value("Content-Type").starts_with("application/octet-stream"))
    return send_json(res, 415, Reply::failure("A picked file is sent as application/octet-stream").body);
  const std::string size_text = req.get_header_value(std::string(kFileSizeHeader).c_str());
  HandedFile file;
  const auto [end, ec] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), file.size);
  if (size_text.empty() || ec != std::errc() || end != size_text.data() + size_text.size())
    return send_json(res, 400, Reply::failure("The picked file's size is missing or not a number").body);
  // Only the name: a browser never tells the folder, and nothing here may.
  std::string name = httplib::detail::decode_url(req.get_header_value(std::string(kFileNameHeader).c_str()), false);
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  if (name.empty()) return send_json(res, 400, Reply::failure("The picked file's name is missing").body);
  file.name = std::move(name);
  // A file within the limit comes whole; one over it comes without its bytes.
  const uint64_t expected = file.size > kOpenFileLimit ? 0 : file.size;
  uint64_t received = 0;
  bool fits = true;
  body([&](const char* data, size_t length) {
    received += length;
    fits = fits && received <= expected;
    if (fits) file.append({data, length});
    return fits;
  });
  if (!fits || received != expected)
    return send_json(res, 400, Reply::failure("The picked file's bytes do not match its stated size").body);
  dialogs_->hand_over(std::move(file));
  send_json(res, 200, "null");
}

void BridgeServer::handle_ipc(const httplib::Request& req, httplib::Response& res, const std::string& name) {
  if (!request_allowed(req)) return send_json(res, 403, Reply::failure(not_allowed_text(name)).body);
  if (finishing_) return send_json(res, 503, Reply::failure("KORVA ERP is closing").body);

  const std::string type = req.get_header_value("Content-Type");
  Payload payload;
  if (type.starts_with("application/octet-stream")) {
    payload = Payload::raw_bytes();
  } else if (type.starts_with("application/json")) {
    if (!codec::json_nesting_within(req.body))
      return send_json(res, 400, Reply::failure("The request body is nested too deeply").body);
    payload.value = nlohmann::json::parse(req.body, nullptr, false);
    if (payload.value.is_discarded()) return send_json(res, 400, Reply::failure("The request body is not valid JSON").body);
  } else {
    // JSON only: a form post from another page cannot reach a command.
    return send_json(res, 415, Reply::failure("Requests must be JSON").body);
  }

  Reply reply;
  if (name.starts_with("plugin:")) {
    if (!is_host_command_granted(name)) return send_json(res, 403, Reply::failure(not_allowed_text(name)).body);
    // The update check and download wait on the network, so they run beside
    // the executor instead of holding every other command up.
    auto call = [&] { return services_->call(name, payload.value); };
    reply = HostServices::runs_beside_commands(name) ? call() : executor_.run(call);
  } else {
    const CommandSpec* spec = find_command_spec(name);
    // The two dialog commands wait for the user, so they run beside the
    // ordinary ones instead of holding the executor.
    if (spec && spec->async) {
      auto r = dispatch_invoke(registry_, state_, name, payload);
      reply = r ? std::move(*r) : Reply::failure("Command " + name + " not found");
    } else {
      if (command_awaits_file_check(name)) await_file_checks(payload.value);
      return send_command_reply(res, name, std::move(payload));
    }
  }
  send_json(res, reply.ok ? 200 : 400, reply.body);
}

// A whole-file check under way (begun in the background when the company
// was opened) is waited for here, on the request's own thread, so the
// commands behind this one are not held up by the wait; the page is told
// each second how long it has waited ("company-file-check"), and once more
// when it is over. The command then finds the verdict made. Its company, or
// for a command of the whole installation (a backup) every company.
void BridgeServer::await_file_checks(const nlohmann::json& args) {
  AppState* app = state_.app;
  if (!app) return;
  std::vector<std::string> ids;
  if (args.is_object() && args.contains("companyId") && args["companyId"].is_string()) {
    ids.push_back(args["companyId"].get<std::string>());
  } else {
    auto all = with_master(*app, [](const db::Connection& master) {
      return master.query_all("SELECT id FROM companies", {}, [](const db::Row& r) { return r.text(0); });
    });
    if (all) ids = std::move(*all);
  }
  for (const auto& id : ids) {
    const auto file = company_db_path(app->paths, id);
    if (!file || !file_check_running(*file)) continue;
    const auto began = std::chrono::steady_clock::now();
    const auto tell = [&](bool done) {
      const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
      events_.emit(std::string(kFileCheckEvent),
                   nlohmann::json{{"companyId", id}, {"waitedSeconds", waited.count()}, {"done", done}}.dump());
    };
    tell(false);
    wait_for_file_check(*file, std::chrono::seconds(1), [&] { tell(false); });
    tell(true);
  }
}

// Every ordinary command runs on the executor. A reply that streams is
// settled (status and all) before anything is sent; its body then goes out
// chunked while the executor writes it. A database error after the first
// rows ends the reply short, which the page sees as a failed call.
void BridgeServer::send_command_reply(httplib::Response& res, const std::string& name, Payload payload) {
  struct Head {
    Reply reply;  // without its writer, which stays on the executor
    bool streams = false;
  };
  auto head = std::make_shared<std::promise<Head>>();
  auto answer = head->get_future();
  auto hand_off = std::make_shared<BodyHandOff>();
  executor_.submit([this, name, payload = std::move(payload), head, hand_off]() mutable {
    Reply reply;
    try {
      auto r = dispatch_invoke_streamed(registry_, state_, name, payload);
      reply = r ? std::move(*r) : Reply::failure("Command " + name + " not found");
    } catch (...) {
      return head->set_exception(std::current_exception());
    }
    auto writer = std::move(reply.writer);
    const bool streams = writer != nullptr;
    head->set_value(Head{std::move(reply), streams});
    if (streams) hand_off->write(std::move(writer));
  });
  Head h = answer.get();
  if (!h.streams) return send_json(res, h.reply.ok ? 200 : 400, h.reply.body);
  // The releaser runs when the response ends, sent or not: a body never
  // asked for still frees the executor.
  res.set_chunked_content_provider(
      kJsonReply,
      [hand_off](size_t, httplib::DataSink& sink) {
        if (!hand_off->offer(&sink)) return false;
        sink.done();
        return true;
      },
      [hand_off](bool) { hand_off->offer(nullptr); });
  res.status = 200;
  set_common_headers(res);
}

void BridgeServer::handle_events(const httplib::Request& req, httplib::Response& res) {
  if (!request_allowed(req)) return send_json(res, 403, "\"Forbidden\"");
  // The stream's connection tells whether the page is still there: a close
  // request must not wait on a page that has gone.
  const int connection = GuardedServer::current_connection();
  uint64_t stream = events_.open_stream([connection] { return GuardedServer::peer_still_connected(connection); });
  set_common_headers(res);
  res.set_chunked_content_provider(
      "text/event-stream",
      [this, stream, first = true](size_t, httplib::DataSink& sink) mutable {
        if (first) {
          first = false;
          const std::string hello = "event: ready\ndata: {}\n\n";
          return sink.write(hello.data(), hello.size());
        }
        auto msg = events_.next_message(stream, std::chrono::seconds(15));
        if (msg && msg->empty()) {
          sink.done();
          return false;
        }
        const std::string frame = msg ? *msg : std::string(": keep-alive\n\n");
        return sink.write(frame.data(), frame.size());
      },
      [this, stream](bool) { events_.close_stream(stream); });
}

void BridgeServer::handle_asset(const httplib::Request& req, httplib::Response& res) {
  const std::string self = "127.0.0.1:" + std::to_string(options_.port);
  if (req.get_header_value("Host") != self) {
    res.status = 403;
    return;
  }
  const CachedAsset* asset = cached_asset(req.path);
  if (!asset) {
    res.status = 404;
    return;
  }
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Vary", "Accept-Encoding");
  if (asset->is_html) {
    const auto team = state_.app ? team_connect_sources(*state_.app) : std::vector<std::string>{};
    res.set_header("Content-Security-Policy", document_policy(ctx_, "http://" + self, team));
    res.set_header("Cache-Control", "no-store");
  } else {
    res.set_header("ETag", asset->etag);
    res.set_header("Cache-Control", asset->immutable ? "public, max-age=31536000, immutable" : "no-cache");
    if (req.get_header_value("If-None-Match") == asset->etag) {
      res.status = 304;
      return;
    }
  }
  // The bytes go out through a provider of known length: the HTTP layer
  // compresses bodies it is handed, and these are compressed already.
  const std::string_view encoding = pick_encoding(req.get_header_value("Accept-Encoding"));
  std::string_view body = asset->plain;
  if (encoding == "br" && !asset->brotli.empty()) {
    body = asset->brotli;
    res.set_header("Content-Encoding", "br");
  } else if (encoding == "gzip" && !asset->gzip.empty()) {
    body = asset->gzip;
    res.set_header("Content-Encoding", "gzip");
  }
  res.set_content_provider(body.size(), asset->media_type,
                           [body](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(body.data() + offset, length);
                           });
}

void BridgeServer::request_close() {
  if (events_.has_listener(std::string(kCloseRequestedEvent))) {
    events_.emit(std::string(kCloseRequestedEvent), "null");
    return;
  }
  finish(HostExit::Exit, 0);
}

void BridgeServer::finish(HostExit how, int code) {
  if (finishing_.exchange(true)) return;
  exit_how_ = how;
  exit_code_ = code;
  services_->cancel_transfers();
  // Stopping from another thread lets the current reply go out; run() then
  // returns on the main thread after the command in flight has finished.
  std::thread([this] {
    events_.shutdown();
    server_->stop();
  }).detach();
}

}  // namespace korva
