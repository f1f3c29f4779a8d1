// The host's own commands that the page may call: window facts, event
// listening, process exit and restart, the system opener and the updater.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.h"
#include "dispatch/dispatcher.h"
#include "host/event_hub.h"
#include "host/updater.h"

namespace korva {

struct ProcessControl {
  std::function<void(int)> exit;  // drains the command in flight, then ends with the code
  std::function<void()> restart;  // the same, then starts the program again on the same port
};

class HostServices {
 public:
  // `launch_opener`: hand URLs and folders to the desktop (xdg-open); when
  // false they are only recorded (tests, machines without a desktop).
  HostServices(const AppContext& ctx, EventHub& events, ProcessControl process, bool launch_opener);

  // Runs a granted host command; the caller has checked the grant.
  Reply call(std::string_view full_name, const nlohmann::json& args);

  // What the opener was asked to open, in order (for tests).
  std::vector<std::string> opened();

  // Host commands that wait on the network for long (the update check and
  // download): the bridge runs them beside the command executor, not on it.
  static bool runs_beside_commands(std::string_view full_name);
  // The data folder, once the set-up step has laid it out (updates are
  // staged under it).
  void set_data_dir(const std::filesystem::path& data_dir);
  // The program is closing: transfers in flight give up.
  void cancel_transfers();

 private:
  Reply open_url(const nlohmann::json& args);
  Reply reveal_item_in_dir(const nlohmann::json& args);
  void launch(const std::string& target);

  const AppContext& ctx_;
  EventHub& events_;
  ProcessControl process_;
  bool launch_opener_;
  std::mutex opened_mutex_;
  std::vector<std::string> opened_;
  Updater updater_;
};

}  // namespace korva
