// The update check's preferences and the outcome of the last check, kept as
// installation settings in the master database. The check, the download and
// the signature verification belong to the host's update client; the page
// drives it and records here what it found.
#pragma once

#include <optional>
#include <string>

#include "codec/record.h"
#include "core/app_error.h"
#include "db/app_state.h"

namespace korva {

struct UpdateSettings {
  std::string channel;  // "stable" or "beta"
  bool auto_check_enabled = true;
  std::optional<std::string> last_checked_at;
  std::optional<std::string> last_known_version;
  std::string device_id;
};
KORVA_RECORD(UpdateSettings, FIELD(channel), FIELD(auto_check_enabled), FIELD_OPTIONAL(last_checked_at),
             FIELD_OPTIONAL(last_known_version), FIELD(device_id))

// The stored settings with their defaults; the first read also stores the
// installation's update device id. The caller holds the master mutex.
Result<UpdateSettings> load_update_settings(const db::Connection& master);

}  // namespace korva
