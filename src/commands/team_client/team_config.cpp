#include "commands/team_client/team_config.h"
#include "commands/team_client/register.h"

#include <charconv>

#include "auth/access.h"
#include "auth/audit_log.h"
#include "dispatch/command_binding.h"
#include "core/text.h"
#include "core/uuid.h"

namespace korva {

namespace {

constexpr uint16_t kDefaultTeamPort = 8787;
constexpr std::string_view kDefaultServerName = "Accounting Team Server";

// Decimal digits (one leading "+" allowed, nothing else) from 0 to 65535.
std::optional<uint16_t> parse_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

Result<std::string> get_or_create_team_device_id(const db::Connection& master) {
  if (auto stored = TRY(read_app_setting(master, "team.device_id"))) return *stored;
  std::string id = new_uuid_v4();
  TRY_OK(write_app_setting(master, "team.device_id", id));
  return id;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Four decimal numbers from 0 to 255, without leading zeros.
bool is_dotted_ipv4(std::string_view host) {
  int parts = 0;
  while (true) {
    const size_t dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || part.size() > 3 || ec != std::errc() || end != part.data() + part.size() || value > 255 ||
        (part.size() > 1 && part[0] == '0'))
      return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

// Labels of letters, digits and inner hyphens, joined by dots.
bool is_dns_name(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  while (true) {
    const size_t dot = host.find('.');
    const std::string_view label = host.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!is_ascii_alnum(c) && c != '-') return false;
    if (dot == std::string_view::npos) return true;
    host.remove_prefix(dot + 1);
  }
}

}  // namespace

std::optional<std::string> team_server_origin(std::string_view address) {
  constexpr std::string_view scheme = "http://";
  if (!address.starts_with(scheme)) return std::nullopt;
  address.remove_prefix(scheme.size());
  while (address.ends_with('/')) address.remove_suffix(1);
  const size_t colon = address.find(':');
  const std::string_view host = address.substr(0, colon);
  // A host of digits and dots only is an IPv4 address or nothing.
  const bool numeric = host.find_first_not_of("0123456789.") == std::string_view::npos;
  if (numeric ? !is_dotted_ipv4(host) : !is_dns_name(host)) return std::nullopt;
  std::string origin = std::string(scheme) + std::string(host);
  if (colon == std::string_view::npos) return origin;
  const std::string_view digits = address.substr(colon + 1);
  unsigned port = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (digits.empty() || digits.size() > 5 || !is_ascii_digit(digits[0]) || ec != std::errc() ||
      end != digits.data() + digits.size() || port < 1 || port > 65535)
    return std::nullopt;
  return origin + ":" + std::to_string(port);
}

std::vector<std::string> team_connect_sources(AppState& state) {
  auto master = state.master.lock();
  const auto mode = read_app_setting(*master, "team.mode");
  if (!mode || *mode != std::optional<std::string>(codec::enum_name(TeamMode::Team))) return {};
  const auto address = read_app_setting(*master, "team.server_address");
  if (!address || !*address) return {};
  // Only the origin written anew from a well-formed address: a value stored
  // some other way never adds a directive to the policy.
  auto origin = team_server_origin(**address);
  if (!origin) return {};
  return {std::move(*origin)};
}

Result<std::optional<std::string>> read_app_setting(const db::Connection& master, std::string_view key) {
  auto row = TRY(master.query_opt("SELECT value FROM app_settings WHERE key = ?1", {key},
                                  [](const db::Row& r) { return r.opt_text(0); }));
  return row ? *row : std::nullopt;
}

Status write_app_setting(const db::Connection& master, std::string_view key, const std::optional<std::string>& value) {
  TRY(master.execute(
      "INSERT INTO app_settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      {key, value}));
  return {};
}

Result<TeamConfig> load_team_config(const db::Connection& master) {
  TeamConfig c;
  c.mode = TRY(read_app_setting(master, "team.mode")).value_or(std::string(codec::enum_name(TeamMode::Local)));
  c.server_enabled = TRY(read_app_setting(master, "team.server_enabled")) == std::optional<std::string>("1");
  const auto port = TRY(read_app_setting(master, "team.port"));
  c.port = (port ? parse_port(*port) : std::nullopt).value_or(kDefaultTeamPort);
  c.company_id = TRY(read_app_setting(master, "team.company_id"));
  c.server_name = TRY(read_app_setting(master, "team.server_name")).value_or(std::string(kDefaultServerName));
  c.server_address = TRY(read_app_setting(master, "team.server_address"));
  c.device_id = TRY(get_or_create_team_device_id(master));
  return c;
}

// Where the books of this workstation live is an installation setting: a
// wrong server address refuses every posting here, so only a user whose role
// may administer devices changes it (the grant that also starts and stops the
// team server), and the change is recorded. The address also opens the page's
// policy to that server, so only a plain origin is taken.
Status save_team_config(const db::Connection& master, const TeamConfig& config) {
  TRY_OK(require_permission(master, Grant{Module::DeviceManagement, Action::Edit}));
  const auto mode = codec::enum_from_name<TeamMode>(config.mode);
  if (!mode) return validation_error("Invalid data mode");
  if (config.port == 0) return validation_error("Team server port is required");
  if (*mode == TeamMode::Team && !config.server_enabled &&
      (!config.server_address || trim_unicode_space(*config.server_address).empty()))
    return validation_error("Team Server Address is required");
  // A blank address is the mode rule's business above; any other is checked
  // in LOCAL mode too, since the mode can change without it being typed again.
  if (config.server_address && !trim_unicode_space(*config.server_address).empty() &&
      !team_server_origin(*config.server_address))
    return validation_error("Team Server Address must be an address like http://192.168.1.10:8787");
  TRY_OK(write_app_setting(master, "team.mode", config.mode));
  TRY_OK(write_app_setting(master, "team.server_enabled", std::string(config.server_enabled ? "1" : "0")));
  TRY_OK(write_app_setting(master, "team.port", std::to_string(config.port)));
  TRY_OK(write_app_setting(master, "team.company_id", config.company_id));
  TRY_OK(write_app_setting(master, "team.server_name", config.server_name));
  TRY_OK(write_app_setting(master, "team.server_address", config.server_address));
  return write_audit_log(master, std::nullopt, "TEAM_CONFIG", std::nullopt, "UPDATED",
                         "Team Mode settings saved: mode " + config.mode);
}

bool hosts_team_server(const TeamConfig& config) {
  return codec::enum_from_name<TeamMode>(config.mode) == TeamMode::Team && config.server_enabled;
}

void register_team_config(Registry& registry) {
  // The first read also stores the workstation's device id, in one statement.
  // save_team_config is bound with the team server (team_server.cpp): a
  // configuration that hosts none stops it.
  bind_master_command(registry, "get_team_config", &load_team_config, {});
}

}  // namespace korva
