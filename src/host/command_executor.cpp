#include "host/command_executor.h"

namespace korva {

CommandExecutor::CommandExecutor() : thread_([this] { loop(); }) {}

CommandExecutor::~CommandExecutor() { stop(); }

void CommandExecutor::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void CommandExecutor::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && !thread_.joinable()) return;
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void CommandExecutor::set_idle_work(std::function<bool(bool after_task)> step) {
  {
    std::lock_guard lock(mutex_);
    idle_ = std::move(step);
  }
  wake_.notify_one();
}

void CommandExecutor::loop() {
  bool idle_due = true;  // the idle work has not yet said it is done
  bool after_task = true;
  for (;;) {
    std::function<void()> task;
    std::function<bool(bool)> idle;
    {
      std::unique_lock lock(mutex_);
      // Work that can wait goes on between commands from the first one on
      // (the login's): a command waits at most for the short step under
      // way, and the kept figures a screen after a login or an import needs
      // are made as soon as they can be.
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty() || (idle_due && idle_); });
      if (stopping_) {
        // Waiting callers get a broken promise rather than hanging forever.
        queue_.clear();
        return;
      }
      if (!queue_.empty()) {
        task = std::move(queue_.front());
        queue_.pop_front();
      } else {
        idle = idle_;
      }
    }
    if (task) {
      task();
      idle_due = after_task = true;
      continue;
    }
    try {
      idle_due = idle(after_task);
    } catch (...) {
      idle_due = false;  // work that can wait never stops the commands
    }
    after_task = false;
  }
}

}  // namespace korva
