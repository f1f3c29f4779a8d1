/*
 * Answers requests for the user interface from the embedded table: the request path is normalised
 * and matched against a few candidate keys, the asset found is decompressed whole into memory, and
 * its media type is worked out from its stored path and its content. Nothing is cached, so each
 * call of serve_asset decompresses afresh.
 */
#include "app/assets.h"

#include <brotli/decode.h>

namespace korva {

namespace {

const EmbeddedAsset* find_asset(std::string_view key) {
  for (const auto& a : embedded_assets())
    if (a.path == key) return &a;
  return nullptr;
}

std::optional<std::string> decompress(const EmbeddedAsset& a) {
  std::string out(a.original_size, '\0');
  size_t size = out.size();
  auto rc = BrotliDecoderDecompress(a.size, reinterpret_cast<const uint8_t*>(a.data), &size,
                                    reinterpret_cast<uint8_t*>(out.data()));
  // size goes in as the buffer's capacity and comes back as the bytes written, so a stream that
  // ends short of original_size is refused too.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || size != a.original_size) return std::nullopt;
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

}  // namespace

std::string media_type_for(std::string_view path, std::string_view content) {
  // Content outranks the extension for everything but SVG: PNG bytes stored as "logo.jpg" give
  // image/png.
  if (ends_with(path, ".svg")) return "image/svg+xml";
  // Content sniffing is limited to the three kinds the host recognises.
  if (content.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (content.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  std::string_view head = content.substr(0, 64);
  if (head.starts_with("<!doctype html") || head.starts_with("<!DOCTYPE html") || head.starts_with("<html"))
    return "text/html";
  auto dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? "" : path.substr(dot + 1);
  if (ext == "html" || ext == "htm") return "text/html";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "json" || ext == "map") return "application/json";
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "ico") return "image/x-icon";
  if (ext == "woff2") return "font/woff2";
  if (ext == "woff") return "font/woff";
  if (ext == "txt") return "text/plain";
  return "application/octet-stream";
}

const EmbeddedAsset* find_served_asset(std::string_view request_path) {
  std::string path(request_path);
  // The query goes first, so that a slash before it becomes the trailing one: "/help/?q=1" becomes
  // "/help/", then "help".
  if (auto q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  const std::string key = "/" + path;
  const EmbeddedAsset* asset = nullptr;
  // "/help" tries "/help", "/help.html", "/help/index.html" and last "/index.html", so null comes
  // back only when index.html itself is absent.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")})
    if ((asset = find_asset(candidate))) break;
  return asset;
}

std::optional<ServedAsset> serve_asset(std::string_view request_path) {
  const EmbeddedAsset* asset = find_served_asset(request_path);
  if (!asset) return std::nullopt;
  auto body = decompress(*asset);
  if (!body) return std::nullopt;
  ServedAsset out;
  out.path = std::string(asset->path);
  // Typed by the asset found, not the path asked for, since an unknown "/x.js" falls back to
  // index.html. It reads the body, so it must come before the move below.
  out.media_type = media_type_for(asset->path, *body);
  out.is_html = out.media_type == "text/html";
  out.body = std::move(*body);
  return out;
}

}  // namespace korva
