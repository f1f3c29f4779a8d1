// The update client against a local HTTPS update server: the shared fake
// HTTPS server (its throwaway test CA trusted through the CA-file setting)
// and a throwaway Ed25519 signing key, both made at run time and never
// written into the source tree.
#include "host/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "host/host_services.h"
#include "support/fake_https.h"
#include "support/signing_key.h"
#include "support/temp_dir.h"

namespace korva {
namespace {

namespace fs = std::filesystem;
using testing::FakeAnswer;
using testing::SigningKey;
using testing::TempDir;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// ---- a local HTTPS update server ----

// The update server's routes on the shared fake HTTPS server; its test CA is
// trusted through the CA-file setting, as a local test server's would be.
class UpdateServer {
 public:
  // `san`: the certificate's subject alternative names.
  UpdateServer(const fs::path& dir, const std::string& san) : fake_(san) {
    // The port is read before the routes go in, since the CA file's name, the redirect target and
    // base() are all built from it.
    port = fake_.port();
    // The port in the name keeps two servers that share a folder from overwriting each other's CA,
    // as the certificate test needs.
    ca_file = (dir / ("ca-" + std::to_string(port) + ".pem")).string();
    // The temporary stream closes at the end of this statement, so the file is complete before an
    // updater is given its path.
    std::ofstream(ca_file) << fake_.ca_pem();

    // The handlers read the fields at request time, under the mutex, so serve() can change the
    // answer between requests without registering the routes again. A manifest goes out only with
    // status 200; the other statuses have an empty body.
    fake_.on("GET", "/api/updates/*", [this](const testing::RecordedRequest&) {
      std::lock_guard lock(mutex_);
      return FakeAnswer{.status = manifest_status, .body = manifest_status == 200 ? manifest : ""};
    });
    fake_.on("GET", "/pkg/*", [this](const testing::RecordedRequest&) {
      std::lock_guard lock(mutex_);
      return FakeAnswer{.body = package, .content_type = "application/octet-stream"};
    });
    // The same package as /pkg/, sent in chunks and so without a total length. The 307217 bytes of
    // package_bytes() make 30 chunks of 10000 and a last one of 7217.
    fake_.on("GET", "/chunked/*", [this](const testing::RecordedRequest&) {
      std::lock_guard lock(mutex_);
      return FakeAnswer{.body = package, .content_type = "application/octet-stream", .chunk_size = 10000};
    });
    // Keeps the file name and changes only the folder: /moved/k.tar.gz leads to /pkg/k.tar.gz on
    // this same server, under the scheme the test chose.
    fake_.on("GET", "/moved/*", [this](const testing::RecordedRequest& req) {
      std::string rest = req.path.substr(std::string_view("/moved/").size());
      return FakeAnswer{.status = 302,
                        .headers = {{"Location", redirect_scheme + "://127.0.0.1:" + std::to_string(port) + "/pkg/" +
                                                     rest}}};
    });
  }

  std::string base() const { return "https://127.0.0.1:" + std::to_string(port); }
  // The placeholders go out unfilled; the updater puts in its platform, architecture and running
  // version, for example linux/x86_64/0.1.13.
  std::string endpoint() const { return base() + "/api/updates/{{target}}/{{arch}}/{{current_version}}"; }

  // The manifest requests only.
  std::vector<testing::RecordedRequest> requests() {
    std::vector<testing::RecordedRequest> out;
    // The fake server records package downloads and redirects as well. Leaving them out lets a
    // test count update checks however many packages were fetched.
    for (auto& r : fake_.requests())
      if (r.path.starts_with("/api/updates/")) out.push_back(std::move(r));
    return out;
  }
  // Replaces all three values under one lock, so no request sees a new status with an old
  // manifest. Leaving out `pkg` empties the package rather than keeping the one before.
  void serve(int status, std::string body, std::string pkg = {}) {
    std::lock_guard lock(mutex_);
    manifest_status = status;
    manifest = std::move(body);
    package = std::move(pkg);
  }

  int port = 0;
  std::string ca_file;
  std::string redirect_scheme = "https";

 private:
  std::mutex mutex_;
  // Until serve() is called the server answers that there is no update.
  int manifest_status = 204;
  std::string manifest;
  std::string package;
  testing::FakeHttpsGateway fake_;  // last: its server stops before the rest goes
};

// The arguments are pasted in without JSON escaping, so they must hold no quote or backslash.
std::string manifest_json(const std::string& version, const std::string& url, const std::string& signature) {
  return R"({"version":")" + version + R"(","notes":"Faster GST returns","pub_date":"2026-12-01T10:00:00Z","url":")" +
         url + R"(","signature":")" + signature + R"("})";
}

// A package big enough for several progress reports.
std::string package_bytes() {
  std::string p(300 * 1024 + 17, '\0');
  // The pattern starts 7, 138, 18 and repeats only every 251 bytes, so a block of 10000 or 4096
  // bytes lost, doubled or out of place changes the content and fails the comparison.
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<char>((i * 131 + 7) % 251);
  return p;
}

// The members are built in the order they are declared, and the order matters: the server writes
// its CA file into `dir`, and the updater takes its settings from the server and the signer and
// keeps company with an event hub that must exist first.
class UpdaterTest : public ::testing::Test {
 protected:
  TempDir dir;
  UpdateServer server{dir.path(), "IP:127.0.0.1,DNS:localhost"};
  // The argument is the key's id, not the key: a second SigningKey with the same id still signs
  // with a different key, which the signature test relies on.
  SigningKey signer{"\x11\x22\x33\x44\x55\x66\x77\x88"};
  EventHub events;
  // Opened before any test starts a download, so the events from the first one on can be read
  // back.
  uint64_t stream = events.open_stream();
  Updater updater{{server.endpoint(), signer.public_key_setting(), server.ca_file}, "0.1.13", events};
  fs::path data = dir / "data";

  void SetUp() override {
    ASSERT_TRUE(signer.valid());
    fs::create_directories(data);
    // Packages are staged in the `updates` folder below this one; without a data folder a download
    // fails.
    updater.set_data_dir(data);
  }

  // Serves a newer release whose package is `pkg` at `path`, checks, and
  // returns the resource id.
  int64_t offer(const std::string& pkg, const std::string& signature, const std::string& path = "/pkg/korva-erp.tar.gz",
                const std::string& url_base = "") {
    // 0.2.0 is newer than the running 0.1.13, so the check has something to offer. The signature
    // is passed apart from the package so that a test can pair a package with one that does not
    // match it.
    server.serve(200, manifest_json("0.2.0", (url_base.empty() ? server.base() : url_base) + path, signature), pkg);
    Reply r = updater.check(nlohmann::json::object());
    EXPECT_TRUE(r.ok) << r.body;
    // If nothing was offered the body is null and at() throws, which ends the test here instead of
    // going on with a made-up id.
    return nlohmann::json::parse(r.body).at("rid").get<int64_t>();
  }

  // The channel id must be the one channel_messages() expects.
  Reply download(int64_t rid) { return updater.download_and_install({{"rid", rid}, {"onEvent", 42}}); }

  // The payloads sent on channel 42 so far.
  std::vector<nlohmann::json> channel_messages() {
    std::vector<nlohmann::json> out;
    // With no waiting time this takes only what is already queued, so it is called after the
    // download has returned. Reading consumes the messages: a second call gives only newer ones,
    // and a call whose result is dropped clears the stream.
    while (auto frame = events.next_message(stream, std::chrono::milliseconds(0))) {
      if (frame->empty()) break;
      // The first six characters of a frame stand before its JSON text.
      auto msg = nlohmann::json::parse(frame->substr(6));
      EXPECT_EQ(msg.at("channel"), 42);
      out.push_back(msg.at("payload"));
    }
    return out;
  }

  std::vector<std::string> staged_files() {
    std::vector<std::string> names;
    // A missing folder counts as nothing staged, so a test need not care whether a failed download
    // got as far as creating it.
    if (!fs::exists(data / "updates")) return names;
    for (const auto& e : fs::directory_iterator(data / "updates")) names.push_back(e.path().filename().string());
    // A directory is listed in no particular order; sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(UpdaterTest, OnlyAStrictlyNewerVersionIsOffered) {
  struct Case {
    int status;
    std::string version;
    bool offered;
  };
  // 0.1.100 is newer because 100 > 13 as numbers. Build metadata after a plus sign does not make a
  // version newer, a pre-release of 0.1.14 is still above 0.1.13, and a leading v is accepted.
  const std::vector<Case> cases = {
      {204, "", false},
      {200, "0.1.13", false},
      {200, "0.1.12", false},        // no downgrade
      {200, "0.1.9", false},         // numeric order, not text order
      {200, "0.1.13-rc.1", false},   // a pre-release of the running version is older
      {200, "0.1.13+build.7", false},
      {200, "0.1.100", true},
      {200, "0.1.14-beta.1", true},
      {200, "v0.2.0", true},
      {200, "1.0.0", true},
  };
  for (const auto& c : cases) {
    // Any signature text will do here: the check offers a release without verifying it, and the
    // download does that later.
    server.serve(c.status, c.status == 200 ? manifest_json(c.version, server.base() + "/pkg/x", "c2ln") : "");
    Reply r = updater.check(nlohmann::json::object());
    ASSERT_TRUE(r.ok) << c.version << ": " << r.body;
    // Having no update is a success with the body null, not an error.
    EXPECT_EQ(r.body != "null", c.offered) << c.version << ": " << r.body;
  }
}

TEST_F(UpdaterTest, NewerReleaseAnswersTheUpdateRecordWithTheManifestAsServed) {
  // The unsorted keys and the unknown `extra` object are deliberate: parsing and writing the
  // manifest out again with sorted keys would change its text, and the comparison below is on the
  // exact text.
  const std::string manifest =
      R"({"version":"0.2.0","url":"https://updates.example/korva-erp-0.2.0.tar.gz","signature":"c2ln",)"
      R"("notes":"Faster GST returns\nand fixes","pub_date":"2026-12-01T10:00:00Z","extra":{"z":1,"a":[true,null]}})";
  server.serve(200, manifest);
  Reply first = updater.check(nlohmann::json::object());
  ASSERT_TRUE(first.ok) << first.body;
  EXPECT_EQ(first.body, R"({"rid":1,"currentVersion":"0.1.13","version":"0.2.0","date":"2026-12-01T10:00:00Z",)"
                        R"("body":"Faster GST returns\nand fixes","rawJson":)" +
                            manifest + "}");
  // Each check names its own resource; notes and date may be absent.
  server.serve(200, R"({"version":"0.2.1","url":"https://u.example/p","signature":"c2ln"})");
  // The id goes up to 2 although the first update was never downloaded.
  Reply second = updater.check(nlohmann::json::object());
  EXPECT_EQ(second.body, R"({"rid":2,"currentVersion":"0.1.13","version":"0.2.1","date":null,"body":null,)"
                         R"("rawJson":{"version":"0.2.1","url":"https://u.example/p","signature":"c2ln"}})");
}

TEST_F(UpdaterTest, BadManifestsAndServerErrorsFailPlainly) {
  // Besides server errors and text that is no JSON object, these cover a missing field, a version
  // given as a number and a version with two parts instead of three.
  const std::vector<std::pair<int, std::string>> cases = {
      {500, ""},
      {200, "not json"},
      {200, "[1,2]"},
      {200, R"({"version":"0.2.0","url":"https://u.example/p"})"},  // no signature
      {200, R"({"version":2,"url":"https://u.example/p","signature":"c2ln"})"},
      {200, R"({"version":"0.2","url":"https://u.example/p","signature":"c2ln"})"},
  };
  for (const auto& [status, body] : cases) {
    server.serve(status, body);
    Reply r = updater.check(nlohmann::json::object());
    EXPECT_FALSE(r.ok) << body;
    EXPECT_TRUE(contains(r.body, "Could not check for updates")) << r.body;
  }
}

TEST_F(UpdaterTest, OnlyTheChannelHeaderReachesTheServerOnThePathOfThisBuild) {
  server.serve(204, "");
  Reply r = updater.check(nlohmann::json::parse(
      R"({"headers":[["x-korva-update-channel","beta"],["authorization","Bearer secret"],["cookie","a=b"]]})"));
  ASSERT_TRUE(r.ok) << r.body;
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/api/updates/linux/x86_64/0.1.13");
  // The header was passed in lower case and is looked up in another: header names do not depend on
  // case.
  EXPECT_EQ(reqs[0].get_header_value("X-Korva-Update-Channel"), "beta");
  EXPECT_FALSE(reqs[0].has_header("Authorization"));
  EXPECT_FALSE(reqs[0].has_header("Cookie"));

  // A header value that could split the request is refused before sending.
  Reply bad = updater.check(nlohmann::json::parse(R"({"headers":[["X-Korva-Update-Channel","beta\r\nX-Evil: 1"]]})"));
  // JSON parsing has turned the escapes into a real carriage return and line feed, which would
  // begin a second header line.
  EXPECT_EQ(bad.body, R"("The update channel header is not valid")");
  for (const char* malformed : {R"({"headers":{"x-korva-update-channel":"beta"}})", R"({"headers":[["a"]]})"}) {
    Reply r2 = updater.check(nlohmann::json::parse(malformed));
    EXPECT_EQ(r2.body, R"("headers must be a list of [name, value] pairs")") << malformed;
  }
  // Still the one request from the first check: the refused calls ended before anything was sent.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(UpdaterTest, DownloadReportsProgressThenStagesTheVerifiedPackage) {
  struct Case {
    std::string name;
    std::string path;
    bool prehashed;
    std::optional<uint64_t> length;
  };
  const std::string pkg = package_bytes();
  const std::vector<Case> cases = {
      {"with length, prehashed signature", "/pkg/korva-erp-0.2.0.tar.gz", true, pkg.size()},
      {"chunked, legacy signature", "/chunked/korva-erp-0.2.0.tar.gz", false, std::nullopt},
      {"after a redirect", "/moved/korva-erp-0.2.0.tar.gz", true, pkg.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the package of the case before, so the file found below was staged by this one.
    fs::remove_all(data / "updates");
    // Drops messages left unread, so that `msgs` begins with this download's Started.
    channel_messages();
    int64_t rid = offer(pkg, signer.sign_package(pkg, c.prehashed), c.path);
    Reply r = download(rid);
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(r.body, "null");

    auto msgs = channel_messages();
    ASSERT_GE(msgs.size(), 3u);
    nlohmann::json started = {{"event", "Started"}, {"data", {{"contentLength", nullptr}}}};
    // Only a reply with a Content-Length can announce the size; the chunked one reports null.
    // After a redirect the length is that of the final reply.
    if (c.length) started["data"]["contentLength"] = *c.length;
    EXPECT_EQ(msgs.front(), started);
    EXPECT_EQ(msgs.back(), nlohmann::json({{"event", "Finished"}}));
    uint64_t sum = 0;
    // Skips the first and last messages, Started and Finished. The chunk lengths are increments,
    // not running totals, so they must add up to the whole package.
    for (size_t i = 1; i + 1 < msgs.size(); ++i) {
      EXPECT_EQ(msgs[i].at("event"), "Progress");
      sum += msgs[i].at("data").at("chunkLength").get<uint64_t>();
    }
    EXPECT_EQ(sum, pkg.size());
    EXPECT_GT(msgs.size(), 3u);  // more than one progress report

    ASSERT_EQ(staged_files(), std::vector<std::string>{"korva-erp-0.2.0.tar.gz"});
    std::ifstream in(data / "updates" / "korva-erp-0.2.0.tar.gz", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), pkg);
    struct stat st {};
    ASSERT_EQ(::stat((data / "updates").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((data / "updates" / "korva-erp-0.2.0.tar.gz").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // never executable
  }
}

TEST_F(UpdaterTest, PackageThatFailsTheSignatureCheckIsNotStaged) {
  const std::string pkg = package_bytes();
  std::string tampered = pkg;
  // Flips one bit and leaves the length as it was, so only a check of the content can notice.
  tampered[1000] ^= 0x01;
  // With the same id, this key cannot be turned away by comparing ids; the signature itself has to
  // fail.
  SigningKey other_same_id{"\x11\x22\x33\x44\x55\x66\x77\x88"};
  SigningKey other_id{"\x99\x22\x33\x44\x55\x66\x77\x88"};
  struct Case {
    std::string name;
    std::string served;
    std::string signature;
  };
  const std::vector<Case> cases = {
      {"tampered package", tampered, signer.sign_package(pkg)},
      {"tampered package, legacy signature", tampered, signer.sign_package(pkg, false)},
      {"another key with the same id", pkg, other_same_id.sign_package(pkg)},
      {"another key id", pkg, other_id.sign_package(pkg)},
      {"altered trusted comment", pkg, signer.sign_package(pkg, true, "timestamp:2\tfile:x", "timestamp:1\tfile:x")},
      {"not a signature", pkg, testing::base64_of("hello")},
      {"not base64", pkg, "%%%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t rid = offer(c.served, c.signature);
    Reply r = download(rid);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(contains(r.body, "signature")) << r.body;
    EXPECT_TRUE(staged_files().empty());
    // Started and Progress may already have been sent, since the signature covers the whole
    // package; Finished must not be. Reading here also empties the stream for the next case.
    for (const auto& m : channel_messages()) EXPECT_NE(m.at("event"), "Finished");
  }
}

TEST_F(UpdaterTest, PlainHttpIsRefusedForTheEndpointThePackageAndRedirects) {
  const std::string pkg = package_bytes();
  // The package address.
  int64_t rid = offer(pkg, signer.sign_package(pkg), "/pkg/korva-erp.tar.gz",
                      "http://127.0.0.1:" + std::to_string(server.port));
  Reply r = download(rid);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(contains(r.body, "only https addresses are allowed")) << r.body;
  EXPECT_TRUE(channel_messages().empty());  // nothing was fetched

  // A redirect from https to http.
  server.redirect_scheme = "http";
  // The offered address is https and passes, so the refusal has to come from checking the address
  // the redirect names.
  rid = offer(pkg, signer.sign_package(pkg), "/moved/korva-erp.tar.gz");
  r = download(rid);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(contains(r.body, "only https addresses are allowed")) << r.body;
  EXPECT_TRUE(staged_files().empty());

  // The endpoint.
  Updater plain{{"http://127.0.0.1:" + std::to_string(server.port) + "/api/updates/{{target}}",
                 signer.public_key_setting(), server.ca_file},
                "0.1.13", events};
  Reply c = plain.check(nlohmann::json::object());
  EXPECT_FALSE(c.ok);
  EXPECT_TRUE(contains(c.body, "only https addresses are allowed")) << c.body;
  EXPECT_TRUE(server.requests().size() == 2u);  // only the two offers above
}

TEST_F(UpdaterTest, ServerCertificateIsVerified) {
  // The system's trust store does not know the test certificate.
  Updater untrusted{{server.endpoint(), signer.public_key_setting(), ""}, "0.1.13", events};
  // A trusted certificate that names another host.
  UpdateServer elsewhere{dir.path(), "DNS:updates.elsewhere.invalid"};
  Updater wrong_name{{elsewhere.endpoint(), signer.public_key_setting(), elsewhere.ca_file}, "0.1.13", events};
  for (Updater* u : {&untrusted, &wrong_name}) {
    Reply r = u->check(nlohmann::json::object());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(contains(r.body, "certificate could not be verified")) << r.body;
  }
  // The connection fails while it is being set up, before any request is sent over it.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(UpdaterTest, DownloadNeedsAKnownUpdateAndAChannel) {
  // No check has been made, so no id has been given out.
  EXPECT_EQ(download(7).body, R"("The update was not found; check for updates again")");
  // Update 1 is unknown too, yet the complaint is about the channel: the arguments are checked
  // before the update is looked up.
  EXPECT_EQ(updater.download_and_install({{"rid", 1}}).body, R"("onEvent must be a channel id")");
  EXPECT_EQ(updater.download_and_install({{"onEvent", 1}}).body, R"("rid is required")");
}

TEST(UpdaterHost, HostServicesRouteTheUpdaterWithTheEnvironmentOverrides) {
  TempDir dir;
  UpdateServer server{dir.path(), "IP:127.0.0.1"};
  SigningKey signer{"12345678"};
  // The variables must be set before the services are built and are removed right after, so they
  // do not leak into other tests of this process. The calls below still reach the test server, so
  // the values are kept from construction.
  setenv("KORVA_UPDATE_ENDPOINT", server.endpoint().c_str(), 1);
  setenv("KORVA_UPDATE_PUBKEY", signer.public_key_setting().c_str(), 1);
  setenv("KORVA_UPDATE_CA_FILE", server.ca_file.c_str(), 1);
  AppContext ctx = build_app_context();
  EventHub events;
  // The process callbacks do nothing, so no call can act on the test process itself.
  HostServices services(ctx, events, ProcessControl{[](int) {}, [] {}}, false);
  unsetenv("KORVA_UPDATE_ENDPOINT");
  unsetenv("KORVA_UPDATE_PUBKEY");
  unsetenv("KORVA_UPDATE_CA_FILE");

  EXPECT_TRUE(HostServices::runs_beside_commands("plugin:updater|check"));
  EXPECT_TRUE(HostServices::runs_beside_commands("plugin:updater|download_and_install"));
  EXPECT_FALSE(HostServices::runs_beside_commands("plugin:window|title"));

  const std::string pkg = "package";
  // The running version is the build's own here, not a fixed one, so the offer has to lie well
  // above it.
  server.serve(200, manifest_json("9.0.0", server.base() + "/pkg/k.tar.gz", signer.sign_package(pkg)), pkg);
  Reply r = services.call("plugin:updater|check",
                          nlohmann::json::parse(R"({"headers":[["x-korva-update-channel","stable"]]})"));
  ASSERT_TRUE(r.ok) << r.body;
  EXPECT_EQ(server.requests().at(0).path, "/api/updates/linux/x86_64/" + ctx.version_text);
  int64_t rid = nlohmann::json::parse(r.body).at("rid").get<int64_t>();

  // Nothing is staged before the data folder is known.
  Reply early = services.call("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", 1}});
  EXPECT_FALSE(early.ok);
  services.set_data_dir(dir / "data");
  fs::create_directories(dir / "data");
  // The same id works again: the attempt that failed for want of a data folder did not use up the
  // offer.
  Reply done = services.call("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", 1}});
  EXPECT_TRUE(done.ok) << done.body;
  EXPECT_TRUE(fs::exists(dir / "data" / "updates" / "k.tar.gz"));
}

}  // namespace
}  // namespace korva
