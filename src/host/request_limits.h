// How large a call's body may be. Most commands take a few fields; only the
// ones that carry a file's contents (an image, a backup, an import) need
// room, and only they get it. The limit is checked from the headers, before
// the body is read.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string_view>

namespace korva {

inline constexpr size_t kCallBodyLimit = 4ull * 1024 * 1024;
// Files travel as base64 inside one JSON text, and the page's browser builds
// no string longer than 536,870,888 characters: whatever the page can send
// (about 384 MB of files) fits under this, 24 bytes above it.
inline constexpr size_t kFileBodyLimit = 512ull * 1024 * 1024;

// Time for a call of those commands to arrive whole: a body of hundreds of
// megabytes needs longer than the 10 seconds of an ordinary call on a busy
// machine, and only a call that holds the run's secret is given it.
inline constexpr std::chrono::seconds kFileBodyDeadline{120};

// The commands whose arguments carry a file's contents.
std::span<const std::string_view> file_content_commands();

// The largest body a call of `command` may send.
size_t body_limit(std::string_view command);

}  // namespace korva
