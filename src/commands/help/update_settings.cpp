#include "commands/help/update_settings.h"
#include "commands/help/register.h"

#include <array>

#include "commands/team_client/team_config.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

constexpr std::string_view kStable = "stable";
constexpr std::array<std::string_view, 2> kChannels = {kStable, "beta"};

bool is_channel(std::string_view text) { return std::ranges::find(kChannels, text) != kChannels.end(); }

Result<std::string> get_or_create_updater_device_id(const db::Connection& master) {
  if (auto stored = TRY(read_app_setting(master, "updater.device_id"))) return *stored;
  std::string id = new_uuid_v4();
  TRY_OK(write_app_setting(master, "updater.device_id", id));
  return id;
}

// Exactly "stable" or "beta": no trimming and no change of case, so what is
// stored is always one of the two texts the update service knows.
Result<UpdateSettings> set_update_preferences(const db::Connection& master, const std::string& channel,
                                              bool auto_check_enabled) {
  if (!is_channel(channel)) return validation_error("Invalid update channel: " + channel);
  TRY_OK(write_app_setting(master, "updater.channel", channel));
  TRY_OK(write_app_setting(master, "updater.auto_check_enabled", std::string(auto_check_enabled ? "1" : "0")));
  return load_update_settings(master);
}

// A failed check records its time too; the version is stored as reported.
Status record_update_check(const db::Connection& master, const std::optional<std::string>& latest_known_version) {
  TRY_OK(write_app_setting(master, "updater.last_checked_at", now_rfc3339()));
  if (latest_known_version) TRY_OK(write_app_setting(master, "updater.last_known_version", latest_known_version));
  return {};
}

}  // namespace

// Stored texts other than the ones written here read as the defaults: any
// channel but the two known ones as "stable", anything but "0" as on.
Result<UpdateSettings> load_update_settings(const db::Connection& master) {
  UpdateSettings s;
  const auto channel = TRY(read_app_setting(master, "updater.channel"));
  s.channel = channel && is_channel(*channel) ? *channel : std::string(kStable);
  s.auto_check_enabled = TRY(read_app_setting(master, "updater.auto_check_enabled")) != std::optional<std::string>("0");
  s.last_checked_at = TRY(read_app_setting(master, "updater.last_checked_at"));
  s.last_known_version = TRY(read_app_setting(master, "updater.last_known_version"));
  s.device_id = TRY(get_or_create_updater_device_id(master));
  return s;
}

void register_update_settings(Registry& registry) {
  // The first read also stores the device id, in one statement.
  bind_master_command(registry, "get_update_settings", &load_update_settings, {});
  // Both preferences or neither.
  bind_master_command(registry, "set_update_preferences", &set_update_preferences, {.writes = true});
  bind_master_command(registry, "record_update_check", &record_update_check, {.writes = true});
}

}  // namespace korva
