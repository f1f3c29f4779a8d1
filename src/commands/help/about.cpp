/*
 * Combines two build constants with the highest migration version from the master database; MAX
 * over an empty table is NULL, which COALESCE turns into 0, while a failed query fails the
 * command.
 */
#include "commands/help/about.h"
#include "commands/help/register.h"

#include "core/app_config.h"
#include "dispatch/command_binding.h"

namespace korva {

Result<AppInfo> get_app_info(AppState& state) {
  const int64_t schema = TRY(with_master(state, [](const db::Connection& m) {
    return m.query_one("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {},
                       [](const db::Row& r) { return r.i64(0); });
  }));
  return AppInfo{std::string(kProductName), std::string(kAppVersion), schema};
}

void register_about(Registry& registry) { bind_command(registry, "get_app_info", &get_app_info); }

}  // namespace korva
