/*
 * Decides from two rows of app_settings, read under one hold of the master mutex, whether a local
 * posting must be refused.
 */
#include "auth/team_client.h"

#include "db/closed_sets.h"

namespace korva {

namespace {

constexpr std::string_view kSetting = "SELECT value FROM app_settings WHERE key = ?1";

Result<std::optional<std::string>> read_setting(const db::Connection& master, std::string_view key) {
  auto row = TRY(master.query_opt(kSetting, {key}, [](const db::Row& r) { return r.opt_text(0); }));
  // A missing row and a row holding NULL both come out as nullopt.
  return row ? *row : std::nullopt;
}

}  // namespace

Status ensure_not_team_client(AppState& state) {
  const bool client = TRY(with_master(state, [&](const db::Connection& master) -> Result<bool> {
    const auto mode = TRY(read_setting(master, "team.mode"));
    const auto server_enabled = TRY(read_setting(master, "team.server_enabled"));
    // An absent server flag also compares unequal to "1", so "TEAM" without that row counts as a
    // client.
    return mode && codec::enum_from_name<TeamMode>(*mode) == TeamMode::Team && server_enabled != "1";
  }));
  if (client) return validation_error("Server connection is required to post this voucher.");
  return {};
}

}  // namespace korva
