/*
 * Keeps the Team Mode settings as key/value text rows of app_settings in the master database.
 * Loading turns the rows into a TeamConfig and fills in defaults; saving checks the session and
 * the values first, then writes six rows and an audit row. The device id stands apart: the first
 * load creates it, and a save leaves it alone. Reads and writes of the table both pass through
 * read_app_setting and write_app_setting.
 */
#include "commands/team_config.h"

#include <charconv>

#include "auth/audit_log.h"
#include "auth/session.h"
#include "dispatch/command_binding.h"
#include "core/text.h"
#include "core/uuid.h"

namespace korva {

namespace {

constexpr uint16_t kDefaultTeamPort = 8787;
constexpr std::string_view kDefaultServerName = "Accounting Team Server";

// Decimal digits (one leading "+" allowed, nothing else) from 0 to 65535.
std::optional<uint16_t> parse_port(std::string_view text) {
  // from_chars takes no "+" itself, so one is dropped here: "+8787" gives 8787, while "++80" still
  // fails.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text ("80a" stops after 80). The range check must come before
  // the cast, which would turn 65536 into 0.
  if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

// Read and write are two statements, held together by the master mutex of the caller; without it
// two first loads could each make an id and the later would replace the earlier.
Result<std::string> get_or_create_team_device_id(const db::Connection& master) {
  if (auto stored = TRY(read_app_setting(master, "team.device_id"))) return *stored;
  std::string id = new_uuid_v4();
  TRY_OK(write_app_setting(master, "team.device_id", id));
  return id;
}

}  // namespace

Result<std::optional<std::string>> read_app_setting(const db::Connection& master, std::string_view key) {
  auto row = TRY(master.query_opt("SELECT value FROM app_settings WHERE key = ?1", {key},
                                  [](const db::Row& r) { return r.opt_text(0); }));
  // The outer optional is empty without a row, the inner one for a NULL value; both come out as
  // none.
  return row ? *row : std::nullopt;
}

Status write_app_setting(const db::Connection& master, std::string_view key, const std::optional<std::string>& value) {
  // None is stored as NULL and the row stays, so clearing the company on a save reads back as
  // none.
  TRY(master.execute(
      "INSERT INTO app_settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      {key, value}));
  return {};
}

Result<TeamConfig> load_team_config(const db::Connection& master) {
  TeamConfig c;
  c.mode = TRY(read_app_setting(master, "team.mode")).value_or(std::string(codec::enum_name(TeamMode::Local)));
  // Just the exact text "1" switches it on; no row, NULL, "0" or "true" all give false.
  c.server_enabled = TRY(read_app_setting(master, "team.server_enabled")) == std::optional<std::string>("1");
  const auto port = TRY(read_app_setting(master, "team.port"));
  // A text that is no port is treated like a missing one: "abc" or "70000" gives 8787.
  c.port = (port ? parse_port(*port) : std::nullopt).value_or(kDefaultTeamPort);
  c.company_id = TRY(read_app_setting(master, "team.company_id"));
  c.server_name = TRY(read_app_setting(master, "team.server_name")).value_or(std::string(kDefaultServerName));
  c.server_address = TRY(read_app_setting(master, "team.server_address"));
  // Last because it may write: an error in an earlier read returns before any id is created.
  c.device_id = TRY(get_or_create_team_device_id(master));
  return c;
}

// Where the books of this workstation live is an installation setting: a
// wrong server address refuses every posting here, so only a signed-in Owner
// or Admin may change it, and the change is recorded.
Status save_team_config(const db::Connection& master, const TeamConfig& config) {
  const auto session = current_session();
  // The session's role is compared directly, so no permission granted to another role opens this.
  if (!session || (session->role != "OWNER" && session->role != "ADMIN"))
    return validation_error("A logged-in Owner/Admin is required to change the Team Mode settings.");
  const auto mode = codec::enum_from_name<TeamMode>(config.mode);
  if (!mode) return validation_error("Invalid data mode");
  if (config.port == 0) return validation_error("Team server port is required");
  // A workstation that hosts the server needs no address; one that only joins does, and an address
  // of blanks counts as none.
  if (*mode == TeamMode::Team && !config.server_enabled &&
      (!config.server_address || trim_unicode_space(*config.server_address).empty()))
    return validation_error("Team Server Address is required");
  // An error in any write returns at once; the caller's transaction must then undo the earlier
  // ones, or the mode could change without its address.
  TRY_OK(write_app_setting(master, "team.mode", config.mode));
  TRY_OK(write_app_setting(master, "team.server_enabled", std::string(config.server_enabled ? "1" : "0")));
  TRY_OK(write_app_setting(master, "team.port", std::to_string(config.port)));
  TRY_OK(write_app_setting(master, "team.company_id", config.company_id));
  TRY_OK(write_app_setting(master, "team.server_name", config.server_name));
  TRY_OK(write_app_setting(master, "team.server_address", config.server_address));
  return write_audit_log(master, std::nullopt, "TEAM_CONFIG", std::nullopt, "UPDATED",
                         "Team Mode settings saved: mode " + config.mode);
}

void register_team_config(Registry& registry) {
  // The first read also stores the workstation's device id, in one statement.
  bind_master_command(registry, "get_team_config", &load_team_config, {});
  bind_master_command(registry, "save_team_config", &save_team_config, {.writes = true});
}

}  // namespace korva
