// The host commands ("plugin:<group>|<command>") that the main window's own
// pages may call. Everything else is refused before any host code runs.
#pragma once

#include <span>
#include <string_view>

namespace korva {

// The full names granted to the main window, sorted.
std::span<const std::string_view> granted_host_commands();
bool is_host_command_granted(std::string_view full_name);

// The opener's URL scope: mailto:, tel:, http:// and https:// only.
bool is_url_in_opener_scope(std::string_view url);

}  // namespace korva
