// One workstation of the Team Mode load test and its benchmark: signs in as
// its own user and device, then posts sales invoices and receipts to a
// server on 127.0.0.1 under its own idempotency keys, each on a connection
// of its own as a workstation's core does.
//
//   korva_team_load JOB_JSON
//
// JOB_JSON: {"port", "company_id", "username", "password", "device_id",
// "posts" (how many), "key_prefix" (key i is prefix + i) or "key" (one key
// for every post), "paths" (cycled, e.g. ["/sales", "/receipt"]), "inputs"
// (an input per path, by path), and optionally "go_file" (posting starts
// once that file exists, so that several tools start together)}.
//
// Prints one JSON line per post: {"path", "key", "status", "micros", "body"}
// (status 0 when no reply came). Exits 2 when the job is unreadable or the
// sign-in is refused. Every request goes to 127.0.0.1 only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Reply {
  int status = 0;
  std::string body;
};

// One request on a new connection, the whole reply read until the server closes.
Reply exchange(uint16_t port, const std::string& path, const std::string& body) {
  Reply reply;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return reply;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  timeval tv{120, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return reply;
  }
  const std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                              "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  std::string_view rest = request;
  while (!rest.empty()) {
    const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  std::string text;
  char buf[16384];
  while (true) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  const size_t end = text.find("\r\n\r\n");
  if (text.size() < 12 || end == std::string::npos) return reply;
  reply.status = std::atoi(text.substr(9, 3).c_str());
  reply.body = text.substr(end + 4);
  return reply;
}

int run(const json& job) {
  const auto port = job.at("port").get<uint16_t>();
  const std::string company_id = job.at("company_id");
  const Reply session = exchange(port, "/session",
                                 json{{"company_id", company_id},
                                      {"device_id", job.at("device_id")},
                                      {"device_name", "Load " + job.at("device_id").get<std::string>()},
                                      {"app_version", "0.1.13"},
                                      {"username", job.at("username")},
                                      {"password", job.at("password")}}
                                     .dump());
  const json granted = json::parse(session.body, nullptr, false);
  if (session.status != 200 || !granted.is_object() || !granted.contains("token")) {
    std::fprintf(stderr, "sign-in refused: %d %s\n", session.status, session.body.c_str());
    return 2;
  }
  const std::string token = granted["token"];

  if (job.contains("go_file")) {
    const std::filesystem::path go = job["go_file"].get<std::string>();
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(go) && Clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  const json& paths = job.at("paths");
  const int posts = job.at("posts");
  for (int i = 0; i < posts; ++i) {
    const std::string path = paths.at(static_cast<size_t>(i) % paths.size());
    const std::string key =
        job.contains("key") ? job["key"].get<std::string>() : job.at("key_prefix").get<std::string>() + std::to_string(i);
    const json body = {{"company_id", company_id}, {"token", token}, {"idempotency_key", key},
                       {"input", job.at("inputs").at(path)}};
    const auto started = Clock::now();
    const Reply reply = exchange(port, path, body.dump());
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
    std::printf("%s\n", json{{"path", path}, {"key", key}, {"status", reply.status}, {"micros", micros},
                              {"body", reply.body}}
                            .dump()
                            .c_str());
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korva_team_load JOB_JSON\n");
    return 2;
  }
  const json job = json::parse(argv[1], nullptr, false);
  if (!job.is_object()) {
    std::fprintf(stderr, "the job is not a JSON object\n");
    return 2;
  }
  try {
    return run(job);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "unreadable job: %s\n", e.what());
    return 2;
  }
}
