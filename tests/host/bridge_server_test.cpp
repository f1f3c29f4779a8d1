// The loopback host against a real korva process: start-up outcomes, the
// trust boundary, command replies and the embedded assets.
#include <gtest/gtest.h>

#include <brotli/decode.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>

#include "dispatch/command_manifest.h"
#include "host/korva_process.h"
#include "host/request_limits.h"

namespace korva::testing {
namespace {

using std::chrono::milliseconds;

// A bare connection to korva, for what the HTTP client will not do: send
// headers without their body, or a request a line at a time.
class RawConnection {
 public:
  explicit RawConnection(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  RawConnection(RawConnection&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), connected_(other.connected_), received_(std::move(other.received_)) {}
  ~RawConnection() { close(); }

  bool send(std::string_view text) {
    return connected_ && ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }

  // What arrives until `needle` has, the other end closes, or `wait` passes.
  std::string read_until(std::string_view needle, milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (received_.find(needle) == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      received_.append(buf, static_cast<size_t>(n));
    }
    return received_;
  }

  // True when korva has closed its end; takes what has arrived without waiting.
  bool closed_by_peer() {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0) return true;
      if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
      received_.append(buf, static_cast<size_t>(n));
    }
  }

  // Ends this side's sending and waits up to `wait` for korva to close.
  bool closes_after_we_stop_sending(milliseconds wait) {
    ::shutdown(fd_, SHUT_WR);
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
      if (closed_by_peer()) return true;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
  }

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool connected_ = false;
  std::string received_;
};

class Host : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path data = dir / "data";
  KorvaProcess korva;

  void start() { ASSERT_TRUE(korva.start(data, dir.path())) << read_text(korva.stderr_file); }

  // Opens the page's event stream and waits until it is ready.
  void open_event_stream(RawConnection& events) {
    ASSERT_TRUE(events.send("GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(korva.port) +
                            "\r\nX-Korva-Token: " + korva.token + "\r\n\r\n"));
    ASSERT_NE(events.read_until("event: ready", milliseconds(5000)).find("event: ready"), std::string::npos);
  }
};

TEST_F(Host, FreshFolderGetsItsLayoutAndNoStartupProblem) {
  start();
  for (const char* sub : {"companies", "backups", "exports", "company_assets", "support"})
    EXPECT_TRUE(std::filesystem::is_directory(data / sub)) << sub;
  EXPECT_TRUE(std::filesystem::exists(data / "master.db"));
  EXPECT_EQ(korva.call("get_startup_recovery"), std::make_pair(200, std::string("null")));
}

TEST_F(Host, BrokenMasterDatabaseIsRecordedAndStateCommandsRefused) {
  std::filesystem::create_directories(data);
  std::ofstream(data / "master.db") << std::string(4096, '\x5a') << "not a database at all";
  start();
  EXPECT_EQ(korva.call("get_startup_recovery"),
            std::make_pair(200, std::string(R"({"category":"MASTER_DB_FAILURE","company_name":null,)"
                                            R"("message":"The master database could not be opened safely.",)"
                                            R"("audit_available":false})")));
  EXPECT_EQ(korva.call("list_companies"),
            std::make_pair(400, std::string("\"state not managed for field `state` on command `list_companies`. "
                                            "You must call `.manage()` before using this command\"")));
}

TEST_F(Host, FileInPlaceOfCompaniesFolderEndsTheStartWith101) {
  std::filesystem::create_directories(data);
  std::ofstream(data / "companies") << "x";
  EXPECT_FALSE(korva.start(data, dir.path()));
  ASSERT_TRUE(korva.finished(std::chrono::seconds(5)));
  EXPECT_EQ(korva.exit_code, 101);
  std::string err = read_text(korva.stderr_file);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("Something went wrong reading or saving a file."), std::string::npos) << err;
}

TEST_F(Host, UnknownNamesAreNotFoundExactlyAsSent) {
  start();
  for (std::string name : {"Login", "LOGIN", "logi", "login%20", "%20login", ""}) {
    auto [status, body] = korva.call(name);
    std::string sent = name == "login%20" ? "login " : name == "%20login" ? " login" : name;
    EXPECT_EQ(status, 400);
    EXPECT_EQ(body, "\"Command " + sent + " not found\"");
  }
}

TEST_F(Host, RequestsFailingTheTrustChecksRunNothing) {
  start();
  auto c = korva.client();
  const std::string body = "{}";
  // No secret.
  auto r1 = c.Post("/ipc/get_startup_recovery", body, "application/json");
  ASSERT_TRUE(r1);
  EXPECT_EQ(r1->status, 403);
  // A wrong secret of the right length.
  auto r2 = c.Post("/ipc/get_startup_recovery", {{"X-Korva-Token", std::string(64, '0')}}, body, "application/json");
  EXPECT_EQ(r2->status, 403);
  // A foreign page.
  auto headers = korva.headers();
  headers.emplace("Origin", "http://evil.example");
  auto r3 = c.Post("/ipc/get_startup_recovery", headers, body, "application/json");
  EXPECT_EQ(r3->status, 403);
  // A name that is not this host (DNS rebinding).
  auto h4 = korva.headers();
  h4.emplace("Host", "evil.example:" + std::to_string(korva.port));
  auto r4 = c.Post("/ipc/get_startup_recovery", h4, body, "application/json");
  EXPECT_EQ(r4->status, 403);
  // Not JSON: a cross-site form post cannot reach a command.
  auto r5 = c.Post("/ipc/get_startup_recovery", korva.headers(), "a=b", "application/x-www-form-urlencoded");
  EXPECT_EQ(r5->status, 415);
  // The page's own origin with the secret works.
  auto h6 = korva.headers();
  h6.emplace("Origin", "http://127.0.0.1:" + std::to_string(korva.port));
  auto r6 = c.Post("/ipc/get_startup_recovery", h6, body, "application/json");
  EXPECT_EQ(r6->status, 200);
}

// Calls on a kept-alive connection each waited about 40 ms: the reply's
// headers and body went out as two small writes, and the second sat behind
// the first until the browser's delayed acknowledgement. Every reply, success
// or refusal, must now come back at once.
TEST_F(Host, CallsOnAKeptAliveConnectionAnswerWithoutWaiting) {
  start();
  struct Case {
    std::string name;
    int status;
  };
  const std::vector<Case> cases = {{"get_session_info", 200}, {"get_startup_recovery", 200}, {"no_such_command", 400}};
  int connections = 0;
  auto c = korva.kept_alive_client(connections);
  // The first calls of a fresh process and connection are slow for reasons of
  // their own (and a new connection acknowledges at once, so they never
  // stalled): they are not timed.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(korva.call_on(c, "get_session_info").first, 200);
  std::vector<std::chrono::steady_clock::duration> took;
  for (int round = 0; round < 3; ++round) {
    for (const auto& [name, status] : cases) {
      const auto began = std::chrono::steady_clock::now();
      EXPECT_EQ(korva.call_on(c, name).first, status) << name;
      took.push_back(std::chrono::steady_clock::now() - began);
    }
  }
  EXPECT_EQ(connections, 1);
  // The stall held up every call by a fixed ~40 ms; a loaded machine delays
  // some calls at random. The median tells the two apart: far above a
  // loopback call (well under a millisecond), far below the stall.
  std::ranges::sort(took);
  EXPECT_LT(took[took.size() / 2], std::chrono::milliseconds(20))
      << "fastest " << std::chrono::duration<double, std::milli>(took.front()).count() << " ms, slowest "
      << std::chrono::duration<double, std::milli>(took.back()).count() << " ms";
}

// A client keeps an idle connection for the time the Keep-Alive header
// names; the bridge closes it after its two-second header budget. Naming a
// longer time made clients send calls on connections already closed.
TEST_F(Host, KeptAliveConnectionsAreAdvertisedShorterThanTheyAreKept) {
  start();
  auto c = korva.client();
  c.set_keep_alive(true);
  auto res = c.Post("/ipc/get_session_info", korva.headers(), "{}", "application/json");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  const std::string keep_alive = res->get_header_value("Keep-Alive");
  ASSERT_TRUE(keep_alive.starts_with("timeout=")) << keep_alive;
  EXPECT_LT(std::stoi(keep_alive.substr(8)), 2) << keep_alive;
}

TEST_F(Host, HostCommandsOutsideTheGrantAreRefused) {
  start();
  for (std::string name : {"plugin:window|close", "plugin:window|set_title", "plugin:opener|open_path"})
    EXPECT_EQ(korva.call(name), std::make_pair(403, "\"Command " + name + " not allowed by ACL\""));
  EXPECT_EQ(korva.call("plugin:window|title"), std::make_pair(200, std::string("\"KORVA ERP\"")));
}

TEST_F(Host, OpenerAcceptsOnlyWebAndMailAddresses) {
  start();
  EXPECT_EQ(korva.call("plugin:opener|open_url", R"({"url":"https://korva-erp.in/support"})").first, 200);
  EXPECT_EQ(korva.call("plugin:opener|open_url", R"({"url":"mailto:help@korva-erp.in"})").first, 200);
  EXPECT_EQ(korva.call("plugin:opener|open_url", R"({"url":"file:///etc/passwd"})").first, 400);
  EXPECT_EQ(korva.call("plugin:opener|open_url", R"({"url":"calc"})").first, 400);
  EXPECT_EQ(korva.call("plugin:opener|reveal_item_in_dir", R"({"paths":["/no/such/file"]})").first, 400);
  auto c = korva.client();
  auto opened = c.Get("/__korva/test/opened", korva.headers());
  EXPECT_EQ(opened->body, R"(["https://korva-erp.in/support","mailto:help@korva-erp.in"])");
}

TEST_F(Host, SavedFilesGoToTheExportFolderAndTheTestHookAnswersTheDialog) {
  const auto out = dir.path() / "exports";
  korva.extra_args = {"--export-dir", out.string()};
  start();
  auto answer = [&](const std::string& text) {
    auto c = korva.client();
    auto r = c.Post("/__korva/test/dialog", korva.headers(), R"({"answer":")" + text + R"("})", "application/json");
    return r ? r->status : 0;
  };
  const std::string save = R"({"defaultName":"../Invoice_1.pdf","filterName":"PDF Document","filterExtensions":["pdf"],"contentBase64":"JVBERg=="})";
  EXPECT_EQ(korva.call("save_file_as", save), std::make_pair(200, "\"" + (out / "Invoice_1.pdf").string() + "\""));
  EXPECT_EQ(read_text(out / "Invoice_1.pdf"), "%PDF");
  EXPECT_EQ(answer("cancel"), 200);
  EXPECT_EQ(korva.call("save_file_as", save), std::make_pair(200, std::string("null")));
  EXPECT_EQ(answer("fail"), 200);
  EXPECT_EQ(korva.call("save_file_as", save),
            std::make_pair(400, std::string("\"Something went wrong reading or saving a file. Please try again.\"")));
  EXPECT_EQ(answer("chosen.pdf"), 200);
  EXPECT_EQ(korva.call("save_file_as", save), std::make_pair(200, "\"" + (out / "chosen.pdf").string() + "\""));
  // The hook is for this page only.
  auto c = korva.client();
  EXPECT_EQ(c.Post("/__korva/test/dialog", R"({"answer":"cancel"})", "application/json")->status, 403);
}

TEST_F(Host, DocumentsCarryThePolicyOtherFilesDoNot) {
  start();
  auto c = korva.client();
  std::string index;
  for (const char* path : {"/", "/reports", "/index.html"}) {
    auto r = c.Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 200) << path;
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/html") << path;
    std::string csp = r->get_header_value("Content-Security-Policy");
    EXPECT_TRUE(csp.starts_with("default-src 'self'; script-src 'self' 'sha256-")) << csp;
    EXPECT_NE(csp.find("connect-src 'self' ipc: http://127.0.0.1:"), std::string::npos) << csp;
    index = r->body;
  }
  auto find_asset = [&](const std::string& ext) {
    auto end = index.find(ext + "\"");
    auto start = index.rfind("/assets/", end);
    return index.substr(start, end + ext.size() - start);
  };
  auto css = c.Get(find_asset(".css").c_str());
  EXPECT_EQ(css->get_header_value("Content-Type"), "text/css");
  EXPECT_FALSE(css->has_header("Content-Security-Policy"));
  auto js = c.Get(find_asset(".js").c_str());
  EXPECT_EQ(js->get_header_value("Content-Type"), "text/javascript");
  auto icon = c.Get("/korva-icon.png");
  EXPECT_EQ(icon->get_header_value("Content-Type"), "image/png");
  auto logo = c.Get("/korva-logo.jpg");
  EXPECT_EQ(logo->get_header_value("Content-Type"), "image/jpeg");
}

// The first load once spent most of its time compressing the JavaScript again
// on every request. The stored brotli bytes now go out as they are, gzip and
// plain bytes are made once, and build files are cached for good.
TEST_F(Host, FilesGoOutInTheEncodingTheBrowserTakesWithCacheHeaders) {
  start();
  auto c = korva.client();
  c.set_decompress(false);
  const std::string index = c.Get("/")->body;
  const auto end = index.find(".js\"");
  const auto from = index.rfind("/assets/", end);
  const std::string js = index.substr(from, end + 3 - from);

  auto get = [&](const std::string& path, const std::string& accept) {
    auto r = c.Get(path.c_str(), {{"Accept-Encoding", accept}});
    EXPECT_TRUE(r) << path;
    return r;
  };
  auto plain = get(js, "identity");
  EXPECT_EQ(plain->get_header_value("Content-Encoding"), "");
  EXPECT_EQ(plain->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
  const std::string etag = plain->get_header_value("ETag");
  EXPECT_FALSE(etag.empty());

  auto br = get(js, "gzip, deflate, br");
  EXPECT_EQ(br->get_header_value("Content-Encoding"), "br");
  std::string unpacked(plain->body.size(), '\0');
  size_t size = unpacked.size();
  ASSERT_EQ(BrotliDecoderDecompress(br->body.size(), reinterpret_cast<const uint8_t*>(br->body.data()), &size,
                                    reinterpret_cast<uint8_t*>(unpacked.data())),
            BROTLI_DECODER_RESULT_SUCCESS);
  EXPECT_EQ(unpacked.substr(0, size), plain->body);

  auto gz = get(js, "gzip, deflate, br;q=0");
  EXPECT_EQ(gz->get_header_value("Content-Encoding"), "gzip");
  EXPECT_TRUE(gz->body.starts_with("\x1f\x8b")) << "a gzip stream";

  auto again = c.Get(js.c_str(), {{"If-None-Match", etag}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);

  auto html = get("/", "br");
  EXPECT_EQ(html->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(html->get_header_value("Content-Encoding"), "br");
}

TEST_F(Host, ProcessExitEndsWithTheRequestedCode) {
  start();
  korva.call("plugin:process|exit", R"({"code":0})");
  ASSERT_TRUE(korva.finished(std::chrono::seconds(5)));
  EXPECT_EQ(korva.exit_code, 0);
}

// A long call's progress reaches the page on its event stream, each frame
// tagged with the channel the page passed.
TEST_F(Host, ImportProgressGoesOutOnThePagesChannel) {
  start();
  RawConnection events(korva.port);
  open_event_stream(events);
  if (HasFatalFailure()) return;
  ASSERT_EQ(korva.call("bootstrap_owner", R"({"fullName":"Asha Rao","email":"asha@example.in",)"
                                          R"("phone":"9876543210","password":"secret123"})")
                .first,
            200);
  const auto reply = korva.call("import_full_tally_company_as_new_company",
                                R"({"xml":"<ENVELOPE/>","newCompanyName":"Empty Books","progress":9})");
  ASSERT_EQ(reply.first, 200) << reply.second;
  const std::string frames = events.read_until("RECONCILIATION", milliseconds(5000));
  EXPECT_NE(frames.find(R"(data: {"channel":9,"payload":{"stage":"PARSING","stage_label":"Parsing XML")"),
            std::string::npos)
      << frames;
  EXPECT_NE(frames.find(R"({"channel":9,"payload":{"stage":"RECONCILIATION")"), std::string::npos) << frames;
  events.close();
}

// After the page had gone (its event stream closed, unnoticed until the
// stream's next write), a SIGTERM was handed to the page's close listener and
// nothing happened: a second one was needed. With no page left to run the
// exit flow, the first close request now ends the program.
TEST_F(Host, CloseRequestAfterThePageHasGoneEndsTheProgram) {
  start();
  RawConnection events(korva.port);
  open_event_stream(events);
  if (HasFatalFailure()) return;
  ASSERT_EQ(korva.call("plugin:event|listen",
                       R"({"event":"close-requested","target":{"kind":"Window","label":"main"},"handler":7})")
                .first,
            200);
  // While the page is there, the close request is its to handle.
  auto c = korva.client();
  auto asked = c.Post("/__korva/test/close-request", korva.headers(), "{}", "application/json");
  ASSERT_TRUE(asked);
  EXPECT_NE(events.read_until("\"handler\":7", milliseconds(5000)).find("\"event\":\"close-requested\""),
            std::string::npos);
  EXPECT_FALSE(korva.finished(milliseconds(200)));

  events.close();
  ::kill(korva.pid, SIGTERM);
  ASSERT_TRUE(korva.finished(std::chrono::seconds(5)));
  EXPECT_EQ(korva.exit_code, 0);
}

TEST_F(Host, CloseRequestWithoutAListeningPageExits) {
  start();
  auto c = korva.client();
  c.Post("/__korva/test/close-request", korva.headers(), "{}", "application/json");
  ASSERT_TRUE(korva.finished(std::chrono::seconds(5)));
  EXPECT_EQ(korva.exit_code, 0);
}

// Two processes on one data folder once both started: a user demoted or
// signed out in one kept their rights in the other. The second now stops.
TEST_F(Host, SecondProcessOnTheSameDataFolderIsRefused) {
  start();
  TempDir other;
  KorvaProcess second;
  EXPECT_FALSE(second.start(data, other.path()));
  ASSERT_TRUE(second.finished(std::chrono::seconds(5)));
  EXPECT_EQ(second.exit_code, 101);
  EXPECT_NE(read_text(second.stderr_file).find("already using the data folder"), std::string::npos)
      << read_text(second.stderr_file);
  EXPECT_EQ(korva.call("get_startup_recovery"), std::make_pair(200, std::string("null")));

  // Deleting a lock file once let the second process in: the folder itself
  // is what is locked.
  std::filesystem::remove(data / "korva.lock");
  KorvaProcess third;
  EXPECT_FALSE(third.start(data, other.path()));
  ASSERT_TRUE(third.finished(std::chrono::seconds(5)));
  EXPECT_EQ(third.exit_code, 101);
  EXPECT_NE(read_text(third.stderr_file).find("already using the data folder"), std::string::npos)
      << read_text(third.stderr_file);
  EXPECT_EQ(korva.call("get_startup_recovery"), std::make_pair(200, std::string("null")));
}

// Under the usual umask the data folder was world-readable (0755) and the
// databases 0644: any account on the machine could copy every password hash
// and every company's books. A folder an older version left open is closed.
TEST_F(Host, DataFolderAndFilesAreTheOwnersOnlyWhateverTheUmask) {
  std::filesystem::create_directories(data / "companies");
  std::filesystem::permissions(data, std::filesystem::perms(0755));
  const mode_t before = ::umask(022);
  start();
  ::umask(before);
  auto mode = [](const std::filesystem::path& p) {
    return static_cast<unsigned>(std::filesystem::status(p).permissions()) & 0777u;
  };
  for (const char* sub : {"", "companies", "backups", "exports", "company_assets", "support"})
    EXPECT_EQ(mode(data / sub), 0700u) << sub;
  EXPECT_EQ(mode(data / "master.db"), 0600u);
  EXPECT_EQ(mode(dir / "ready.json"), 0600u);
}

// Refusals made by the HTTP layer itself once answered with an empty body;
// the page reads every refusal as a JSON text.
TEST_F(Host, RefusalsOfTheHttpLayerAreJsonTexts) {
  start();
  auto c = korva.client();
  auto multipart = c.Post("/ipc/login", korva.headers(), "--x\r\nnot a form", "multipart/form-data; boundary=x");
  ASSERT_TRUE(multipart);
  EXPECT_GE(multipart->status, 400);
  EXPECT_TRUE(nlohmann::json::parse(multipart->body, nullptr, false).is_string()) << multipart->body;
  auto put = c.Put("/ipc/login", korva.headers(), "{}", "application/json");
  ASSERT_TRUE(put);
  EXPECT_GE(put->status, 400);
  EXPECT_TRUE(nlohmann::json::parse(put->body, nullptr, false).is_string()) << put->body;
}

// A field nested thousands of arrays deep once took the process down while a
// flattened record copied its leftover keys; such a body is now refused
// before it is parsed, and the process goes on answering.
TEST_F(Host, DeeplyNestedBodyIsRefusedAndTheProcessLivesOn) {
  start();
  for (size_t depth : {size_t{11000}, size_t{100000}}) {
    const std::string body = R"({"companyId":"c","input":{"id":"x","city":)" + std::string(depth, '[') +
                             std::string(depth, ']') + "}}";
    EXPECT_EQ(korva.call("update_ledger", body),
              std::make_pair(400, std::string("\"The request body is nested too deeply\"")))
        << depth;
  }
  EXPECT_EQ(korva.call("get_startup_recovery"), std::make_pair(200, std::string("null")));
}

}  // namespace
}  // namespace korva::testing


namespace korva::testing {
namespace {

// Eight clients sending a header line every two seconds once held every
// worker, and the page's calls waited for as long as they dripped. A request
// now has a deadline for its headers and body, and workers to spare.
TEST_F(Host, ClientsDrippingHeadersNeitherHoldUpCallsNorOutstayTheDeadline) {
  korva.extra_env = {"KORVA_TEST_REQUEST_DEADLINE_MS=1000"};
  start();
  std::vector<RawConnection> slow;
  for (int i = 0; i < 12; ++i) {
    slow.emplace_back(korva.port);
    ASSERT_TRUE(slow.back().send("POST /ipc/get_startup_recovery HTTP/1.1\r\nHost: 127.0.0.1:" +
                                 std::to_string(korva.port) + "\r\n"));
  }
  // Each keeps sending a header line until korva closes it (or 20 s pass, on
  // a machine too busy to keep the deadline).
  std::vector<char> cut(slow.size(), 0);
  std::thread drip([&] {
    for (int round = 0; round < 200 && std::ranges::count(cut, 0) > 0; ++round) {
      for (size_t i = 0; i < slow.size(); ++i)
        if (!cut[i] && (slow[i].closed_by_peer() || !slow[i].send("X-Drip: 1\r\n"))) cut[i] = 1;
      std::this_thread::sleep_for(milliseconds(100));
    }
  });
  // A call made while they drip is answered, long before they would stop.
  auto c = korva.client();
  c.set_read_timeout(4, 0);
  auto res = c.Post("/ipc/get_startup_recovery", korva.headers(), "{}", "application/json");
  drip.join();
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  for (size_t i = 0; i < slow.size(); ++i) EXPECT_TRUE(cut[i]) << "slow client " << i << " still connected";
}

// Sixty-four clients dripping header lines and reconnecting whenever cut,
// beside sixty-four of the page's own requests sending their bodies a byte
// at a time, once took every worker: the page's calls waited 14-19 s. No
// worker is given to a request now until it is in, and a few are kept for
// the page. (Budgets and rates are scaled down alike for the test.)
TEST_F(Host, SlowClientsOfBothKindsTogetherCannotHoldUpThePagesCalls) {
  korva.extra_env = {"KORVA_TEST_HEADER_BUDGET_MS=1000", "KORVA_TEST_REQUEST_DEADLINE_MS=3000"};
  start();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(korva.port) + "\r\n";
  std::atomic<bool> stop{false};
  std::atomic<int> cut{0};
  std::atomic<int> attacking{0};  // sides with all their connections open
  // Keeps 64 connections sending: each starts with `opening`, then sends
  // `drop` every `every`, and is opened again whenever korva cuts it.
  auto attack = [&](const std::string& opening, const std::string& drop, milliseconds every) {
    std::vector<std::unique_ptr<RawConnection>> conns(64);
    auto open = [&](std::unique_ptr<RawConnection>& c) {
      c = std::make_unique<RawConnection>(korva.port);
      c->send(opening);
    };
    for (auto& c : conns) open(c);
    ++attacking;
    while (!stop) {
      for (auto& c : conns)
        if (c->closed_by_peer() || !c->send(drop)) {
          ++cut;
          open(c);
        }
      std::this_thread::sleep_for(every);
    }
  };
  std::thread drippers(attack, "POST /ipc/get_startup_recovery HTTP/1.1\r\n" + host, "X-Drip: 1\r\n",
                       milliseconds(400));
  std::thread slow_bodies(attack,
                          "POST /ipc/get_startup_recovery HTTP/1.1\r\n" + host + "X-Korva-Token: " + korva.token +
                              "\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n",
                          " ", milliseconds(250));
  // Under the old scheme every worker was taken by now.
  while (attacking < 2) std::this_thread::sleep_for(milliseconds(20));
  std::this_thread::sleep_for(milliseconds(1500));
  std::vector<milliseconds> took;
  for (int i = 0; i < 8; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(korva.call("get_startup_recovery"), std::make_pair(200, std::string("null")));
    took.push_back(std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - t0));
    std::this_thread::sleep_for(milliseconds(300));
  }
  stop = true;
  drippers.join();
  slow_bodies.join();
  // The page's goal is a second; the test allows more because ctest runs it
  // beside every other test, and the fault it guards against took ~10 s.
  EXPECT_LT(std::ranges::max(took), milliseconds(2500)) << "slowest call " << std::ranges::max(took).count() << " ms";
  EXPECT_GT(cut.load(), 0);  // the slow clients were cut off, and came back
}

// Bodies were read whole, up to 256 MiB, before the secret was looked at:
// eight tokenless uploads took 1.8 GB. A body is now refused from the
// headers, unread, and its connection closed; only the commands that carry a
// file may send a large one.
TEST_F(Host, BodiesAreRefusedFromTheHeadersWithoutBeingRead) {
  start();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(korva.port) + "\r\n";
  const std::string token = "X-Korva-Token: " + korva.token + "\r\n";
  const std::string json = "Content-Type: application/json\r\n";
  auto post = [&](const std::string& name, const std::string& headers) {
    return "POST /ipc/" + name + " HTTP/1.1\r\n" + host + json + headers + "\r\n";
  };
  struct Case {
    std::string what;
    std::string request;
    std::string status_line;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"no secret", post("restore_backup_file", "Content-Length: 250000000\r\n"), "HTTP/1.1 403",
       R"("Command restore_backup_file not allowed by ACL")"},
      {"no secret, waiting to send",
       post("restore_backup_file", "Content-Length: 250000000\r\nExpect: 100-continue\r\n"), "HTTP/1.1 403",
       R"("Command restore_backup_file not allowed by ACL")"},
      {"foreign page",
       post("restore_backup_file", token + "Origin: http://evil.example\r\nContent-Length: 250000000\r\n"),
       "HTTP/1.1 403", R"("Command restore_backup_file not allowed by ACL")"},
      {"ordinary command, large body", post("get_startup_recovery", token + "Content-Length: 5000000\r\n"),
       "HTTP/1.1 413", R"("The request body is too large")"},
      {"file command, body past its limit", post("restore_backup_file", token + "Content-Length: 536870913\r\n"),
       "HTTP/1.1 413", R"("The request body is too large")"},
      {"length not stated", post("get_startup_recovery", token + "Transfer-Encoding: chunked\r\n"), "HTTP/1.1 411",
       R"("The request must state its length")"},
      {"not a POST", "PUT /ipc/login HTTP/1.1\r\n" + host + token + json + "Content-Length: 250000000\r\n\r\n",
       "HTTP/1.1 405", R"("Method not allowed")"},
  };
  for (const auto& [what, request, status_line, body] : cases) {
    RawConnection conn(korva.port);
    ASSERT_TRUE(conn.send(request)) << what;
    const std::string reply = conn.read_until(body, milliseconds(5000));
    EXPECT_TRUE(reply.starts_with(status_line)) << what << ": " << reply;
    EXPECT_TRUE(reply.ends_with("\r\n\r\n" + body)) << what << ": " << reply;
    // The unread body is never taken for a next request.
    EXPECT_TRUE(conn.closes_after_we_stop_sending(milliseconds(5000))) << what;
  }
  // The page's own large file is let through: korva asks for the body.
  RawConnection upload(korva.port);
  ASSERT_TRUE(
      upload.send(post("restore_backup_file", token + "Content-Length: 100000000\r\nExpect: 100-continue\r\n")));
  EXPECT_TRUE(upload.read_until("\r\n\r\n", milliseconds(5000)).starts_with("HTTP/1.1 100 Continue"));
  EXPECT_EQ(korva.call("get_startup_recovery"), std::make_pair(200, std::string("null")));
}

// A name in the list that is no command would leave that command's files
// refused as too large.
TEST(RequestLimits, FileCarryingCommandsAreRegisteredCommands) {
  for (std::string_view name : file_content_commands()) {
    EXPECT_NE(find_command_spec(name), nullptr) << name;
    EXPECT_EQ(body_limit(name), kFileBodyLimit) << name;
  }
  EXPECT_EQ(body_limit("create_ledger"), kCallBodyLimit);
}

// The browser was opened with the secret in its address, so in the opener's
// command line, which every account on the machine may read; then with a
// one-time code there, which a watcher of the process list traded before the
// browser started. The opener now names only a launcher page that its owner
// alone can read; the page carries the code and the code works once.
TEST_F(Host, NothingInTheOpenersCommandLineCanBeTradedForTheSecret) {
  const auto bin = dir / "bin";
  const auto opened = dir / "opened.txt";
  std::filesystem::create_directories(bin);
  {
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" << opened.string() << ".part' && mv '" << opened.string()
           << ".part' '" << opened.string() << "'\n";
  }
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  korva.open_browser = true;
  korva.extra_env = {"PATH=" + bin.string() + ":" + std::getenv("PATH"), "DISPLAY=:0"};
  start();
  for (int i = 0; i < 250 && !std::filesystem::exists(opened); ++i) std::this_thread::sleep_for(milliseconds(20));
  std::vector<std::string> argv;
  {
    std::ifstream in(opened);
    for (std::string word; std::getline(in, word);) argv.push_back(word);
  }
  ASSERT_EQ(argv.size(), 2u) << read_text(opened);

  auto trade = [&](httplib::Headers headers) {
    auto c = korva.client();
    auto r = c.Post("/launch-code", headers, "", "text/plain");
    return r ? std::make_pair(r->status, r->body) : std::make_pair(0, std::string());
  };
  const std::string self = "http://127.0.0.1:" + std::to_string(korva.port);
  const std::string refused =
      R"("This launch code is not valid (it works once). Open the address KORVA ERP printed at start.")";
  // The watcher tries every word it saw, and every run of hex digits in it,
  // as a code and as the secret.
  for (const std::string& word : argv) {
    std::vector<std::string> guesses = {word};
    for (size_t at = 0; at < word.size();) {
      const size_t from = word.find_first_of("0123456789abcdef", at);
      if (from == std::string::npos) break;
      const size_t to = std::min(word.find_first_not_of("0123456789abcdef", from), word.size());
      if (to - from >= 16) guesses.push_back(word.substr(from, to - from));
      at = to;
    }
    for (const std::string& guess : guesses) {
      EXPECT_EQ(trade({{"X-Korva-Launch-Code", guess}, {"Origin", self}}), std::make_pair(403, refused)) << guess;
      auto c = korva.client();
      auto r = c.Post("/ipc/get_startup_recovery", {{"X-Korva-Token", guess}}, "{}", "application/json");
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 403) << guess;
    }
  }

  // The launcher is in the data folder, for its owner's eyes only.
  const std::filesystem::path launcher = argv[1];
  EXPECT_TRUE(std::filesystem::equivalent(launcher.parent_path(), data)) << launcher;
  auto mode = [](const std::filesystem::path& p) {
    return static_cast<unsigned>(std::filesystem::status(p).permissions()) & 0777u;
  };
  EXPECT_EQ(mode(launcher), 0600u);
  EXPECT_EQ(mode(data), 0700u);
  const std::string page = read_text(launcher);
  EXPECT_EQ(page.find(korva.token), std::string::npos) << page;
  EXPECT_NE(page.find("location.replace(\"" + self + "/#code="), std::string::npos) << page;
  const size_t at = page.find("#code=") + 6;
  const std::string code = page.substr(at, page.find('"', at) - at);

  // A foreign page cannot trade the code, and trying does not spend it; the
  // page the launcher opens trades it once.
  EXPECT_EQ(trade({{"X-Korva-Launch-Code", code}, {"Origin", "http://evil.example"}}).first, 403);
  EXPECT_EQ(trade({{"X-Korva-Launch-Code", std::string(64, '0')}}), std::make_pair(403, refused));
  EXPECT_EQ(trade({{"X-Korva-Launch-Code", code}, {"Origin", self}}), std::make_pair(200, "\"" + korva.token + "\""));
  EXPECT_EQ(trade({{"X-Korva-Launch-Code", code}, {"Origin", self}}), std::make_pair(403, refused));
}

}  // namespace
}  // namespace korva::testing
