// A value that may only be touched while its mutex is held.
#pragma once

#include <mutex>
#include <utility>

namespace korva {

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    friend class Guarded;
    Lock(std::mutex& m, T* v) : lock_(m), value_(v) {}
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  Lock lock() { return Lock(mutex_, &value_); }

 private:
  std::mutex mutex_;
  T value_;
};

}  // namespace korva
