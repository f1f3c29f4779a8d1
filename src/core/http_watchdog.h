// Stops an HTTP client's exchange once an overall deadline passes. The
// library's timeouts are per phase, so a reply trickling in a byte at a time
// would otherwise never end. Included only by the two clients' sources.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace korva {

class HttpWatchdog {
 public:
  using Clock = std::chrono::steady_clock;

  // Without a deadline nothing is ever stopped.
  explicit HttpWatchdog(std::optional<Clock::time_point> deadline) {
    if (!deadline) return;
    thread_ = std::thread([this, at = *deadline] {
      std::unique_lock lock(mutex_);
      if (cv_.wait_until(lock, at, [this] { return done_; })) return;
      fired_ = true;
      if (client_) client_->stop();
    });
  }
  ~HttpWatchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  HttpWatchdog(const HttpWatchdog&) = delete;
  HttpWatchdog& operator=(const HttpWatchdog&) = delete;

  // The client to stop when the deadline passes; null while none is busy.
  void watch(httplib::ClientImpl* client) {
    std::lock_guard lock(mutex_);
    client_ = client;
  }
  bool fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::atomic<bool> fired_{false};
  httplib::ClientImpl* client_ = nullptr;
  std::thread thread_;
};

}  // namespace korva
