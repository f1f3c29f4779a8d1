/*
 * Turns an embedded file into the forms a reply can carry and picks between them. A request path
 * is first resolved to its stored file, whose entry is then looked up under a mutex; on a miss the
 * file is unpacked, compressed again as gzip and kept. Entries are not changed or removed once
 * inserted, so callers read them without the lock.
 */
#include "host/asset_cache.h"

#include <zlib.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "app/assets.h"

namespace korva {

namespace {

std::string gzip_of(std::string_view plain) {
  z_stream z{};
  // Adding 16 to the window bits 15 makes zlib write a gzip header and trailer instead of its own.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, plain.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  // Empty stands for failure; the asset handler then sends the plain bytes.
  return rc == Z_STREAM_END ? out : std::string();
}

// Whether the header offers `coding` with a weight above zero.
bool offers(std::string_view header, std::string_view coding) {
  while (!header.empty()) {
    const size_t comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    // Without the npos test, npos + 1 would wrap to 0 and the last item would be read forever.
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    const size_t semi = item.find(';');
    std::string_view name = item.substr(0, semi);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name != coding) continue;
    if (semi == std::string_view::npos) return true;
    std::string_view params = item.substr(semi + 1);
    const size_t q = params.find("q=");
    if (q == std::string_view::npos) return true;
    std::string_view weight = params.substr(q + 2);
    // q=0, q=0.0, q=0.000: refused; anything else is some preference.
    for (char c : weight) {
      // "0.5" skips 0 and the dot, then returns true at 5; "0.000" runs out of characters and is
      // refused.
      if (c == '0' || c == '.') continue;
      return c == ' ' || c == ';' ? false : true;
    }
    return false;
  }
  return false;
}

}  // namespace

std::string_view pick_encoding(std::string_view accept_encoding) {
  if (offers(accept_encoding, "br")) return "br";
  if (offers(accept_encoding, "gzip")) return "gzip";
  return "";
}

const CachedAsset* cached_asset(std::string_view request_path) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<CachedAsset>, std::less<>> by_path;

  // Found without decompressing: only a file's first request pays for that.
  const EmbeddedAsset* stored = find_served_asset(request_path);
  if (!stored) return nullptr;
  // Held while the entry is built, so simultaneous first requests compress a file once.
  std::lock_guard lock(mutex);
  if (auto it = by_path.find(stored->path); it != by_path.end()) return it->second.get();

  auto served = serve_asset(stored->path);
  if (!served) return nullptr;
  auto entry = std::make_unique<CachedAsset>();
  entry->brotli = std::string_view(stored->data, stored->size);
  entry->path = served->path;
  entry->media_type = served->media_type;
  entry->is_html = served->is_html;
  entry->immutable = !served->is_html && served->path.starts_with("/assets/");
  char tag[32];
  std::snprintf(tag, sizeof tag, "\"%016zx\"", std::hash<std::string_view>{}(entry->brotli));
  entry->etag = tag;
  // Must come before the next line, which moves the body away.
  entry->gzip = gzip_of(served->body);
  entry->plain = std::move(served->body);
  return by_path.emplace(entry->path, std::move(entry)).first->second.get();
}

}  // namespace korva
