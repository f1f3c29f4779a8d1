#include "app/background_file_check.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "db/company_file_reading.h"
#include "reports/data_integrity.h"

namespace korva {

BackgroundFileCheck::~BackgroundFileCheck() {
  {
    std::lock_guard held(mutex_);
    stopping_ = true;
    if (reading_) sqlite3_interrupt(reading_);
  }
  if (thread_.joinable()) thread_.join();
}

void BackgroundFileCheck::consider(const std::filesystem::path& file) {
  std::lock_guard held(mutex_);
  if (stopping_ || running_ || begun_.contains(file.string())) return;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec) || file_known_sound(file) || file_check_running(file)) return;
  begun_.insert(file.string());
  if (thread_.joinable()) thread_.join();  // the last check's thread has finished (running_ is false)
  running_ = true;
  thread_ = std::thread([this, file] {
    // Below the commands: the check may take the time, they may not.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
    auto conn = open_company_file_to_read_whole(file, true);
    if (conn) {
      bool go = false;
      {
        std::lock_guard held(mutex_);
        go = !stopping_;
        if (go) reading_ = conn->raw();
      }
      // Its verdict is what it is for: kept with the file by the check
      // itself. A failure leaves it unknown, as before.
      if (go) (void)run_sqlite_integrity_check(*conn);
      std::lock_guard held(mutex_);
      reading_ = nullptr;
    }
    running_ = false;
  });
}

}  // namespace korva
