#include "host/guarded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

namespace korva {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Each open page holds one worker with its event stream and one or two with
// kept-alive connections; the rest is room for clients that take their whole
// deadline.
constexpr size_t kWorkers = 32;
// Closing a connection with bytes unread resets it, and the client may then
// lose the refusal it was sent: the unwanted body is read and dropped for a
// moment first, never kept.
constexpr auto kDrainAfterRefusal = std::chrono::seconds(1);
// How often a connection waiting for its next request looks whether the
// server is stopping.
constexpr int kIdleSliceMs = 100;

thread_local int t_connection = -1;
thread_local bool t_close_after_reply = false;

int millis_until(Clock::time_point t) {
  const auto ms = std::chrono::duration_cast<milliseconds>(t - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
}

int millis(time_t sec, time_t usec) { return static_cast<int>(sec * 1000 + usec / 1000); }

// True once `fd` is ready for `events`, false when `timeout_ms` passed first.
bool wait_for(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int n;
  do n = ::poll(&p, 1, timeout_ms);
  while (n < 0 && errno == EINTR);
  return n > 0;
}

void address_of(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                      : ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (rc != 0 || addr.ss_family != AF_INET) return;
  const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
  ip = text;
  port = ntohs(in.sin_port);
}

// One connection's socket as the library reads and writes it. Reads are
// buffered (the library reads header lines a byte at a time) and end at the
// current request's deadline whatever the client keeps sending.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, int read_timeout_ms, int write_timeout_ms)
      : fd_(fd), read_timeout_ms_(read_timeout_ms), write_timeout_ms_(write_timeout_ms) {}

  void start_request(Clock::time_point deadline) { deadline_ = deadline; }
  // A read of the request failed: the deadline passed, the client went quiet
  // or closed. The library answers such a request 400 and would go on
  // reading the connection; it must close instead.
  bool read_failed() const { return read_failed_; }

  // Waits up to `idle_ms` for the next request's first bytes, giving up
  // early when `stopping` says so.
  template <class Stopping>
  bool wait_for_request(int idle_ms, Stopping stopping) {
    if (begin_ < end_) return true;
    const auto until = Clock::now() + milliseconds(idle_ms);
    while (!stopping()) {
      const int left = millis_until(until);
      if (wait_for(fd_, POLLIN, std::min(left, kIdleSliceMs))) return true;
      if (left == 0) return false;
    }
    return false;
  }

  bool is_readable() const override { return begin_ < end_ || wait_for(fd_, POLLIN, read_wait_ms()); }
  bool is_writable() const override { return wait_for(fd_, POLLOUT, write_timeout_ms_); }

  ssize_t read(char* ptr, size_t size) override {
    if (begin_ == end_) {
      if (size >= buffer_.size()) return receive(ptr, size);
      const ssize_t n = receive(buffer_.data(), buffer_.size());
      if (n <= 0) return n;
      begin_ = 0;
      end_ = static_cast<size_t>(n);
    }
    const size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, false, ip, port); }
  socket_t socket() const override { return fd_; }

 private:
  int read_wait_ms() const { return std::min(read_timeout_ms_, millis_until(deadline_)); }

  ssize_t receive(char* ptr, size_t size) {
    ssize_t n = -1;
    if (Clock::now() < deadline_ && wait_for(fd_, POLLIN, read_wait_ms())) {
      do n = ::recv(fd_, ptr, size, 0);
      while (n < 0 && errno == EINTR);
    }
    if (n <= 0) read_failed_ = true;
    return n;
  }

  int fd_;
  int read_timeout_ms_;
  int write_timeout_ms_;
  Clock::time_point deadline_ = Clock::time_point::max();
  bool read_failed_ = false;
  std::array<char, 4096> buffer_{};
  size_t begin_ = 0;
  size_t end_ = 0;
};

// Stops sending, then reads and drops what the client still sends for a
// moment, so the refusal already sent is not lost to a reset.
void drain(int fd) {
  ::shutdown(fd, SHUT_WR);
  const auto until = Clock::now() + kDrainAfterRefusal;
  std::array<char, 16384> scratch;
  while (wait_for(fd, POLLIN, millis_until(until))) {
    if (::recv(fd, scratch.data(), scratch.size(), 0) <= 0) return;
  }
}

}  // namespace

GuardedServer::GuardedServer(std::chrono::milliseconds request_deadline) : request_deadline_(request_deadline) {
  new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
}

int GuardedServer::current_connection() { return t_connection; }

void GuardedServer::close_after_reply() { t_close_after_reply = true; }

bool GuardedServer::peer_still_connected(int connection) {
  pollfd p{connection, POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, 0) <= 0) return true;
  if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return false;
  char byte;
  return ::recv(connection, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0;
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  t_connection = sock;
  ConnectionStream stream(sock, millis(read_timeout_sec_, read_timeout_usec_),
                          millis(write_timeout_sec_, write_timeout_usec_));
  bool ok = false;
  for (size_t left = keep_alive_max_count_; left > 0; --left) {
    if (!stream.wait_for_request(static_cast<int>(keep_alive_timeout_sec_ * 1000),
                                 [this] { return svr_sock_ == INVALID_SOCKET; }))
      break;
    stream.start_request(std::chrono::steady_clock::now() + request_deadline_);
    t_close_after_reply = false;
    bool connection_closed = false;
    ok = process_request(stream, left == 1, connection_closed, nullptr);
    if (t_close_after_reply) {
      drain(sock);
      break;
    }
    if (!ok || connection_closed || stream.read_failed()) break;
  }
  t_connection = -1;
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace korva
