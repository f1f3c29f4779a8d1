// A raw-socket client of the Team Mode server for tests: it sends exactly the
// bytes given (in parts, with pauses, or cut short) to 127.0.0.1 and reads
// the whole reply, so the exchange is seen byte for byte.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace korva::testing {

struct RawReply {
  std::string text;  // every byte received
  int status = 0;
  std::vector<std::string> header_lines;  // without the status line
  std::string body;
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

inline RawReply parse_raw_reply(std::string text) {
  RawReply r;
  r.text = std::move(text);
  const size_t end = r.text.find("\r\n\r\n");
  if (end == std::string::npos) return r;
  std::string_view head = std::string_view(r.text).substr(0, end);
  bool first = true;
  while (!head.empty()) {
    const size_t nl = head.find("\r\n");
    const std::string_view line = head.substr(0, nl);
    if (first) {
      if (line.size() >= 12) r.status = std::stoi(std::string(line.substr(9, 3)));
      first = false;
    } else {
      r.header_lines.emplace_back(line);
    }
    if (nl == std::string_view::npos) break;
    head.remove_prefix(nl + 2);
  }
  r.body = r.text.substr(end + 4);
  return r;
}

class RawConnection {
 public:
  // To 127.0.0.1; from another loopback address when `from` names one
  // (127.0.0.2, ...), so that the server sees several peers.
  explicit RawConnection(uint16_t port, const char* from = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (from) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      ::inet_pton(AF_INET, from, &local.sin_addr);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    timeval tv{30, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawConnection() { close(); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  void finish_sending() { ::shutdown(fd_, SHUT_WR); }
  // Everything until the server closes the connection.
  RawReply read_reply() {
    std::string text;
    char buf[8192];
    while (true) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    return parse_raw_reply(std::move(text));
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// One whole request, sent at once; the reply.
inline RawReply raw_exchange(uint16_t port, std::string_view request, const char* from = nullptr) {
  RawConnection c(port, from);
  c.send(request);
  return c.read_reply();
}

inline std::string http_post(std::string_view path, std::string_view body, std::string_view extra_headers = {}) {
  return "POST " + std::string(path) + " HTTP/1.1\r\nHost: x\r\n" + std::string(extra_headers) +
         "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         std::string(body);
}

inline std::string http_get(std::string_view path, std::string_view extra_headers = {}) {
  return "GET " + std::string(path) + " HTTP/1.1\r\nHost: x\r\n" + std::string(extra_headers) + "\r\n";
}

}  // namespace korva::testing
