// SQLite's whole-file check of the active company's file, begun beside the
// commands as soon as the company is in use and its file's verdict is not
// known (after a crash or a power cut, after another program wrote the file,
// or before its first check ever). On a large book the check reads gigabytes
// for a minute: begun here, the first close or backup finds its verdict made,
// or waits for it beside the other commands (the host's wait), instead of
// reading the whole file while no command is answered.
//
// One check at a time, on a connection of its own that reads as the
// company's connection does, at a lower scheduling priority than the
// commands; each file at most once a run (a file found damaged is not read
// again and again; a close still checks a changed file itself).
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace korva {

class BackgroundFileCheck {
 public:
  BackgroundFileCheck() = default;
  BackgroundFileCheck(const BackgroundFileCheck&) = delete;
  BackgroundFileCheck& operator=(const BackgroundFileCheck&) = delete;
  // Stops a check under way (SQLite's interrupt) and waits for its thread.
  ~BackgroundFileCheck();

  // Begins the check of `file` when its verdict is not known, no check of it
  // runs, it was not checked here before and no other check is under way.
  void consider(const std::filesystem::path& file);

 private:
  std::mutex mutex_;
  std::set<std::string> begun_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  sqlite3* reading_ = nullptr;  // the running check's connection, for the interrupt
  bool stopping_ = false;
};

}  // namespace korva
