// One thread that runs the page's commands one at a time, in arrival order,
// and short steps of work that can wait while none is waiting.
//
// HTTP worker threads only hand calls over and wait; so the core never runs
// two ordinary commands at once, whatever the number of connections.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace korva {

class CommandExecutor {
 public:
  CommandExecutor();
  ~CommandExecutor();
  CommandExecutor(const CommandExecutor&) = delete;
  CommandExecutor& operator=(const CommandExecutor&) = delete;

  // Runs `task` after every task handed in before it and waits for its value.
  // Called from the executor's own thread (a task that asks for work in
  // turn), it runs at once.
  template <class F>
  auto run(F&& task) -> decltype(task()) {
    if (std::this_thread::get_id() == thread_.get_id()) return task();
    std::packaged_task<decltype(task())()> job(std::forward<F>(task));
    auto result = job.get_future();
    post([&job] { job(); });
    return result.get();
  }

  // Hands `task` in without waiting: it runs after every task handed in
  // before it. A task dropped by stop() is destroyed unrun.
  void submit(std::function<void()> task) { post(std::move(task)); }

  // Lets the task in flight finish, drops the queued ones and ends the thread.
  void stop();

  // Work for the thread while no task waits: called with whether a task ran
  // since its last call, it does one short step and answers whether more is
  // left. A task handed in waits at most for the step under way. Called
  // again only once it answered more, or after the next task.
  void set_idle_work(std::function<bool(bool after_task)> step);

 private:
  void post(std::function<void()> task);
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::function<bool(bool)> idle_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace korva
