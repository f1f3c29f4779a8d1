// The interface's files as the bridge serves them: each file's stored brotli
// bytes, and a gzip form and the plain bytes made once, on first request.
//
// Compressing the JavaScript on every request took most of the first load;
// the stored brotli bytes go out as they are to a browser that takes them.
#pragma once

#include <string>
#include <string_view>

namespace korva {

struct CachedAsset {
  std::string path;        // the embedded file's own path, after the fallbacks
  std::string media_type;
  bool is_html = false;
  bool immutable = false;  // a content-hashed build file: its name changes with it
  std::string etag;
  std::string_view brotli;  // the stored bytes, valid for the process's life
  std::string gzip;
  std::string plain;
};

// The asset for a request path (with the interface's fallbacks), or null.
// The entry lives as long as the process.
const CachedAsset* cached_asset(std::string_view request_path);

// The form to send for an Accept-Encoding header: "br", "gzip" or "" (plain).
std::string_view pick_encoding(std::string_view accept_encoding);

}  // namespace korva
