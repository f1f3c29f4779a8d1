#include "host/guarded_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace korva {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Workers any request may take: files for the page and the page's calls.
constexpr size_t kWorkers = 24;
// Workers kept for the page's own requests (those carrying the secret), so
// its calls go on whatever the others are doing.
constexpr size_t kKeptWorkers = 8;
// Connections whose headers are still coming: past this, the one waiting
// longest is dropped for the newcomer, so flooding the loop with slow
// connections cannot shut the page out.
constexpr size_t kMaxWaiting = 512;
// Headers larger than this are no request of the page's.
constexpr size_t kMaxHeadBytes = 64 * 1024;
// Closing a connection with bytes unread resets it, and the client may then
// lose the refusal it was sent: the unwanted body is read and dropped for a
// moment first, never kept.
constexpr auto kDrainAfterRefusal = std::chrono::seconds(1);
// Chunks of 16 KiB read from one connection before the loop turns to the others.
constexpr int kChunksPerTurn = 16;
// The loop's longest sleep, so a stop is never waited for long.
constexpr int kLoopSliceMs = 100;
// Read room a served connection keeps for its next request.
constexpr size_t kKeptReadRoom = 64 * 1024;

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

void close_connection(int fd) {
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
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

// One connection's socket as the library reads and writes it: first the
// bytes the loop already read, then the socket, never past the request's
// deadline whatever the client keeps sending.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, std::string buffered, Clock::time_point deadline, int read_timeout_ms,
                   int write_timeout_ms)
      : fd_(fd),
        buffer_(std::move(buffered)),
        deadline_(deadline),
        read_timeout_ms_(read_timeout_ms),
        write_timeout_ms_(write_timeout_ms) {}

  // A read of the request failed: the deadline passed, the client went quiet
  // or closed. The library answers such a request 400 and would go on
  // reading the connection; it must close instead.
  bool read_failed() const { return read_failed_; }
  // What was read beyond the request served: the start of the next one.
  std::string leftover() && { return std::move(buffer_).substr(begin_); }

  bool is_readable() const override { return begin_ < buffer_.size() || wait_for(fd_, POLLIN, read_wait_ms()); }
  bool is_writable() const override { return wait_for(fd_, POLLOUT, write_timeout_ms_); }

  ssize_t read(char* ptr, size_t size) override {
    if (begin_ == buffer_.size()) {
      buffer_.clear();
      begin_ = 0;
      std::array<char, 4096> chunk;
      if (size >= chunk.size()) return receive(ptr, size);
      const ssize_t n = receive(chunk.data(), chunk.size());
      if (n <= 0) return n;
      buffer_.assign(chunk.data(), static_cast<size_t>(n));
    }
    const size_t n = std::min(size, buffer_.size() - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, n);
    begin_ += n;
    // A large body the loop gathered is copied into the request as it is
    // read: once all of it has been, its room goes back before the handler
    // runs, instead of a second copy living as long as the request.
    if (begin_ == buffer_.size() && buffer_.capacity() > kKeptReadRoom) {
      std::string().swap(buffer_);
      begin_ = 0;
    }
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
  std::string buffer_;
  size_t begin_ = 0;
  Clock::time_point deadline_;
  int read_timeout_ms_;
  int write_timeout_ms_;
  bool read_failed_ = false;
};

// A fixed set of threads taking jobs in order.
class Workers {
 public:
  explicit Workers(size_t count) {
    for (size_t i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
  }
  ~Workers() { stop(); }

  void submit(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    wake_.notify_one();
  }
  // True when a job handed in now would start at once.
  bool has_idle() {
    std::lock_guard lock(mutex_);
    return idle_ > jobs_.size();
  }
  // Runs the jobs already handed in, then ends every thread.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      wake_.notify_all();
    }
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

// "%41" -> "A"; anything malformed is left as it stands.
std::string percent_decoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The request line and headers of `head` (up to its blank line); false when
// it is no request line at all.
bool parse_head(std::string_view head, httplib::Request& req) {
  size_t at = head.find('\n');
  const std::string_view line = trimmed(head.substr(0, at));
  const size_t sp1 = line.find(' ');
  const size_t sp2 = line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1) return false;
  req.method = std::string(line.substr(0, sp1));
  const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  req.path = percent_decoded(target.substr(0, target.find('?')));
  while (at != std::string_view::npos) {
    const size_t next = head.find('\n', at + 1);
    const std::string_view header = trimmed(head.substr(at + 1, next == std::string_view::npos ? next : next - at - 1));
    at = next;
    const size_t colon = header.find(':');
    if (colon == std::string_view::npos) continue;
    req.headers.emplace(std::string(trimmed(header.substr(0, colon))), std::string(trimmed(header.substr(colon + 1))));
  }
  return true;
}

// Where the headers end (just past their blank line), or npos.
size_t head_end(const std::string& buffer) {
  const size_t crlf = buffer.find("\r\n\r\n");
  const size_t lf = buffer.find("\n\n");
  if (crlf == std::string::npos && lf == std::string::npos) return std::string::npos;
  return crlf < lf ? crlf + 4 : lf + 2;
}

// Takes out the "Expect: 100-continue" line once the loop has answered it,
// so the library does not answer it a second time.
void drop_expect_line(std::string& buffer, size_t& end) {
  size_t at = 0;
  while (at < end) {
    const size_t next = buffer.find('\n', at);
    if (next == std::string::npos || next >= end) break;
    const std::string_view line(buffer.data() + at, next - at);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && trimmed(line.substr(0, colon)).size() == 6 &&
        strncasecmp(line.data(), "expect", 6) == 0) {
      buffer.erase(at, next + 1 - at);
      end -= next + 1 - at;
      return;
    }
    at = next + 1;
  }
}

}  // namespace

// The one thread that watches every connection between requests.
class ConnectionLoop final : public httplib::TaskQueue {
 public:
  explicit ConnectionLoop(GuardedServer& server) : server_(server), workers_(kWorkers), kept_(kKeptWorkers) {
    if (::pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe_[0] = wake_pipe_[1] = -1;
    thread_ = std::thread([this] { run(); });
  }
  ~ConnectionLoop() override { shutdown(); }

  // The library's accepting thread hands each connection over here; it is
  // taken in at once, never waited on.
  void enqueue(std::function<void()> fn) override { fn(); }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      stopped_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
    workers_.stop();
    kept_.stop();
    std::lock_guard lock(mutex_);
    for (auto& c : arriving_) close_connection(c.fd);
    arriving_.clear();
    if (wake_pipe_[0] >= 0) ::close(wake_pipe_[0]);
    if (wake_pipe_[1] >= 0) ::close(wake_pipe_[1]);
  }

  // A new connection, or one whose last reply has gone out.
  void take(int fd, std::string buffered, size_t served) {
    Waiting w{fd, std::move(buffered), Clock::now(), served};
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return close_connection(fd);
      arriving_.push_back(std::move(w));
    }
    wake();
  }
  // A connection to close once the refusal sent on it has had its moment.
  void drain(int fd) {
    ::shutdown(fd, SHUT_WR);
    Waiting w{fd, {}, Clock::now(), 0};
    w.draining = true;
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return close_connection(fd);
      arriving_.push_back(std::move(w));
    }
    wake();
  }

 private:
  struct Waiting {
    int fd;
    std::string buffer;
    Clock::time_point since;  // accepted, or its last reply sent
    size_t served = 0;        // requests served on it so far
    bool draining = false;
    size_t end = std::string::npos;  // end of the headers, once in
    size_t need = 0;                 // bytes to hold before a worker serves it
    bool privileged = false;
    std::chrono::milliseconds deadline{0};  // the admission's own, when longer
  };

  void wake() {
    const char byte = 1;
    if (wake_pipe_[1] >= 0) {
      [[maybe_unused]] ssize_t n = ::write(wake_pipe_[1], &byte, 1);
    }
  }

  bool stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

  Clock::time_point deadline_of(const Waiting& w) const {
    if (w.draining) return w.since + kDrainAfterRefusal;
    if (w.end == std::string::npos) return w.since + server_.limits_.header_budget;
    return request_deadline_of(w);
  }

  Clock::time_point request_deadline_of(const Waiting& w) const {
    return w.since + std::max(server_.limits_.request_deadline, w.deadline);
  }

  void run() {
    std::list<Waiting> waiting;
    std::vector<pollfd> fds;
    std::vector<std::list<Waiting>::iterator> owners;
    while (!stopped()) {
      {
        std::lock_guard lock(mutex_);
        for (auto& w : arriving_) waiting.push_back(std::move(w));
        arriving_.clear();
      }
      // Too many still sending their headers: the longest waiting goes.
      size_t heads = 0;
      for (const auto& w : waiting) heads += w.end == std::string::npos && !w.draining;
      for (auto it = waiting.begin(); heads > kMaxWaiting && it != waiting.end();) {
        if (it->end == std::string::npos && !it->draining) {
          close_connection(it->fd);
          it = waiting.erase(it);
          --heads;
        } else {
          ++it;
        }
      }
      // Whatever is already in (the start of a kept-alive connection's next
      // request) is looked at before waiting for more.
      for (auto it = waiting.begin(); it != waiting.end();) it = advance(waiting, it);

      fds.clear();
      owners.clear();
      fds.push_back({wake_pipe_[0], POLLIN, 0});
      int timeout = kLoopSliceMs;
      for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        fds.push_back({it->fd, POLLIN, 0});
        owners.push_back(it);
        timeout = std::min(timeout, millis_until(deadline_of(*it)));
      }
      int n;
      do n = ::poll(fds.data(), fds.size(), timeout);
      while (n < 0 && errno == EINTR);
      if (fds[0].revents & POLLIN) {
        char scratch[64];
        while (::read(wake_pipe_[0], scratch, sizeof scratch) > 0) {
        }
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        auto it = owners[i - 1];
        if (!fds[i].revents) continue;
        if (receive(*it))
          advance(waiting, it);
        else {
          close_connection(it->fd);
          waiting.erase(it);
        }
      }
      const auto now = Clock::now();
      for (auto it = waiting.begin(); it != waiting.end();) {
        if (now >= deadline_of(*it)) {
          close_connection(it->fd);
          it = waiting.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& w : waiting) close_connection(w.fd);
  }

  // Reads what the connection has, a few chunks at a time so that no client
  // keeps the loop to itself; false when it is done with (closed by the
  // client, or headers too large).
  bool receive(Waiting& w) {
    std::array<char, 16384> chunk;
    for (int round = 0; round < kChunksPerTurn; ++round) {
      ssize_t n;
      do n = ::recv(w.fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
      while (n < 0 && errno == EINTR);
      if (n == 0) return false;
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
      if (w.draining) continue;
      w.buffer.append(chunk.data(), static_cast<size_t>(n));
      if (w.end == std::string::npos) {
        if (head_end(w.buffer) != std::string::npos) return true;
        if (w.buffer.size() > kMaxHeadBytes) return false;
      } else if (w.buffer.size() >= w.need) {
        return true;
      }
    }
    return true;
  }

  // Looks whether the connection's request is in and, when it is, hands it
  // to a worker. Returns the next connection to look at.
  std::list<Waiting>::iterator advance(std::list<Waiting>& waiting, std::list<Waiting>::iterator it) {
    Waiting& w = *it;
    if (w.draining) return ++it;
    if (w.end == std::string::npos) {
      w.end = head_end(w.buffer);
      if (w.end == std::string::npos) return ++it;
      httplib::Request head;
      if (!parse_head(std::string_view(w.buffer).substr(0, w.end), head)) {
        close_connection(w.fd);
        return waiting.erase(it);
      }
      const GuardedServer::Admission admission = server_.admit_(head);
      w.privileged = admission.privileged;
      w.deadline = admission.deadline;
      if (admission.body_to_read > 0 && head.get_header_value("Expect") == "100-continue") {
        // The page's client waits to be asked for its body: the loop asks,
        // and reads it like any other.
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        if (::send(w.fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
            static_cast<ssize_t>(kContinue.size())) {
          close_connection(w.fd);
          return waiting.erase(it);
        }
        drop_expect_line(w.buffer, w.end);
      }
      w.need = w.end + admission.body_to_read;
      // The body's room at once: a buffer doubling its way up to a large
      // file (an open dialog's pick, a backup) held its old and new copy.
      w.buffer.reserve(w.need);
    }
    if (w.buffer.size() < w.need) return ++it;
    dispatch(std::move(w));
    return waiting.erase(it);
  }

  void dispatch(Waiting w) {
    const Clock::time_point deadline = request_deadline_of(w);
    const bool last = w.served + 1 >= server_.keep_alive_max_count_;
    auto job = [this, fd = w.fd, buffer = std::move(w.buffer), deadline, last, served = w.served]() mutable {
      GuardedServer::Served s = server_.serve(fd, std::move(buffer), deadline, last);
      if (s.drain) return drain(fd);
      if (!s.keep) return close_connection(fd);
      take(fd, std::move(s.leftover), served + 1);
    };
    if (w.privileged && !workers_.has_idle())
      kept_.submit(std::move(job));
    else
      workers_.submit(std::move(job));
  }

  GuardedServer& server_;
  Workers workers_;
  Workers kept_;
  std::thread thread_;
  int wake_pipe_[2] = {-1, -1};
  std::mutex mutex_;
  std::vector<Waiting> arriving_;
  bool stopped_ = false;
};

GuardedServer::GuardedServer(Limits limits, Admit admit) : limits_(limits), admit_(std::move(admit)) {
  new_task_queue = [this] {
    loop_ = new ConnectionLoop(*this);
    return loop_;
  };
}

GuardedServer::~GuardedServer() = default;

void GuardedServer::widen_accept_queue() {
  if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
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
  loop_->take(sock, {}, 0);
  return true;
}

GuardedServer::Served GuardedServer::serve(int fd, std::string buffered, Clock::time_point deadline, bool last) {
  t_connection = fd;
  t_close_after_reply = false;
  ConnectionStream stream(fd, std::move(buffered), deadline, millis(read_timeout_sec_, read_timeout_usec_),
                          millis(write_timeout_sec_, write_timeout_usec_));
  bool connection_closed = false;
  const bool ok = process_request(stream, last, connection_closed, nullptr);
  t_connection = -1;
  Served s;
  if (t_close_after_reply) {
    s.drain = true;
    return s;
  }
  s.keep = ok && !connection_closed && !last && !stream.read_failed() && svr_sock_ != INVALID_SOCKET;
  if (s.keep) s.leftover = std::move(stream).leftover();
  return s;
}

}  // namespace korva
