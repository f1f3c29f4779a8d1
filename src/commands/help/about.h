// What the About screen shows: the product, the build's version and the
// schema version of the master database.
#pragma once

#include <cstdint>
#include <string>

#include "codec/record.h"
#include "core/app_error.h"
#include "db/app_state.h"

namespace korva {

struct AppInfo {
  std::string product_name;
  std::string version;
  int64_t master_schema_version = 0;
};
KORVA_RECORD(AppInfo, FIELD(product_name), FIELD(version), FIELD(master_schema_version))

// The highest applied master migration, 0 when none is recorded.
Result<AppInfo> get_app_info(AppState& state);

}  // namespace korva
