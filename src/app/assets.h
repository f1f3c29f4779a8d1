// The user interface's files, compiled into the program brotli-compressed.
// Nothing is read from disk at run time, so no request path can reach a file.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korva {

struct EmbeddedAsset {
  std::string_view path;  // "/index.html", "/assets/index-XXXX.js"
  const char* data;       // one brotli stream
  size_t size;
  size_t original_size;
};

std::span<const EmbeddedAsset> embedded_assets();
// "'sha256-...'" of every script, in path order.
std::span<const std::string_view> embedded_script_hashes();

struct ServedAsset {
  std::string path;
  std::string body;
  std::string media_type;
  bool is_html = false;
};

// The lookup of a request path with its fallbacks: path, path.html,
// path/index.html, then index.html (the UI has no routes of its own).
const EmbeddedAsset* find_served_asset(std::string_view request_path);
// The same, decompressed.
std::optional<ServedAsset> serve_asset(std::string_view request_path);

std::string media_type_for(std::string_view path, std::string_view content);

}  // namespace korva
