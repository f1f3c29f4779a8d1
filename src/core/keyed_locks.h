// Mutual exclusion per key (a company's voucher, say) among the threads of
// one process: holding "a" never waits for "b". Keys are kept only while
// held, so the set stays as small as the work in progress.
#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace korva {

class KeyedLocks {
 public:
  // Released when it goes out of scope.
  class Hold {
   public:
    Hold(KeyedLocks& owner, std::string key) : owner_(&owner), key_(std::move(key)) {}
    Hold(Hold&& o) noexcept : owner_(o.owner_), key_(std::move(o.key_)) { o.owner_ = nullptr; }
    Hold& operator=(Hold&&) = delete;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() {
      if (owner_) owner_->release(key_);
    }

   private:
    KeyedLocks* owner_;
    std::string key_;
  };

  // Waits while another thread holds `key`.
  [[nodiscard]] Hold acquire(std::string key) {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return !held_.contains(key); });
    held_.insert(key);
    return Hold(*this, std::move(key));
  }

 private:
  void release(const std::string& key) {
    {
      std::lock_guard lock(mutex_);
      held_.erase(key);
    }
    released_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable released_;
  std::set<std::string> held_;
};

// The key of one kind of document ("EINVOICE", "EWAYBILL") of a company's
// voucher. Company ids are UUIDs and kinds fixed words, so the separator
// cannot make two keys meet.
inline std::string generation_lock_key(std::string_view kind, std::string_view company_id,
                                       std::string_view voucher_id) {
  std::string key(kind);
  key.append("\n").append(company_id).append("\n").append(voucher_id);
  return key;
}

}  // namespace korva
