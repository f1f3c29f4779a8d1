// The installation's Team Mode configuration and the post guard that makes a
// team client refuse local postings (its team server keeps the only books).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/app_state.h"
#include "db/closed_sets.h"
#include "codec/record.h"

namespace korva {

// Where the books are kept: here, or (on a team client) on the team server.

struct TeamConfig {
  std::string mode;  // a TeamMode name
  bool server_enabled = false;
  uint16_t port = 0;
  std::optional<std::string> company_id;
  std::string server_name;
  std::optional<std::string> server_address;
  std::string device_id;
};
KORVA_RECORD(TeamConfig, FIELD(mode), FIELD(server_enabled), FIELD(port), FIELD_OPTIONAL(company_id), FIELD(server_name),
             FIELD_OPTIONAL(server_address), FIELD(device_id))

// One per-installation setting: none for no row or a NULL value.
Result<std::optional<std::string>> read_app_setting(const db::Connection& master, std::string_view key);
Status write_app_setting(const db::Connection& master, std::string_view key, const std::optional<std::string>& value);

// The stored configuration with its defaults; the first read also creates
// the workstation's device id. The caller holds the master mutex.
Result<TeamConfig> load_team_config(const db::Connection& master);

// The origin ("http://host" or "http://host:port") of a Team Server Address
// of the one accepted form: "http://", a dotted IPv4 address or a DNS name,
// an optional port from 1 to 65535 and nothing else but trailing "/". The
// origin is written anew from the parts, so nothing else of the text reaches
// the page's policy. None for any other text.
std::optional<std::string> team_server_origin(std::string_view address);

// The page's run-time connect sources: the Team Mode server's origin, in TEAM
// mode with a usable server address, so the page's requests and their
// pre-flight reach that server; none otherwise, or when the settings cannot
// be read. Read afresh for each document; takes the master lock.
std::vector<std::string> team_connect_sources(AppState& state);

// The six settings together, in the caller's transaction.
Status save_team_config(const db::Connection& master, const TeamConfig& config);

// Whether the configuration has this workstation host the team server: mode
// "TEAM" with `server_enabled`.
bool hosts_team_server(const TeamConfig& config);

}  // namespace korva
