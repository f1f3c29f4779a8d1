// SQLite's own page cache with one thing answered sooner: whether a
// truncation of the cache has anything to drop.
//
// At the end of every transaction SQLite truncates the page cache to the
// database's size. Its cache walks every hash slot (every page it holds) when
// the highest page number it has ever been given lies far beyond that size,
// and one such number comes in at nearly every posting: when a B-tree split
// puts its new pages in order, it swaps two of them through a temporary page
// number of 262,145 (the page holding the file's lock bytes, at 4 KiB pages).
// The page leaves that number at once, but the cache remembers it as its
// highest, so the next commit walked the whole cache: 10% of a posting with
// 2,000 pages cached, and more as the cache fills toward its 16,384 pages.
//
// This layer keeps, per cache, a bound on the page numbers it holds: the
// highest number a page was created under (as SQLite's cache does), and the
// few pages renumbered above that bound, each until it is renumbered again,
// discarded or truncated away. A truncation with nothing at or above its
// limit is then skipped; any other is passed on, and the bound follows it. A
// page the cache drops on its own (to make room) may stay in the list; that
// only passes on a truncation that had nothing to do.
#include "db/sqlite_page_cache.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace korva::db {

namespace {

sqlite3_pcache_methods2 system_cache{};

struct Cache {
  sqlite3_pcache* inner = nullptr;
  uint64_t created_below = 0;  // every page created had a number below this
  std::vector<std::pair<const sqlite3_pcache_page*, unsigned>> renumbered;  // pages above that bound

  void forget(const sqlite3_pcache_page* page) {
    std::erase_if(renumbered, [page](const auto& e) { return e.first == page; });
  }
};

Cache* cache_of(sqlite3_pcache* p) { return reinterpret_cast<Cache*>(p); }

int cache_init(void*) { return system_cache.xInit(system_cache.pArg); }
void cache_shutdown(void*) {
  if (system_cache.xShutdown) system_cache.xShutdown(system_cache.pArg);
}

sqlite3_pcache* cache_create(int page_size, int extra, int purgeable) {
  auto* c = new (std::nothrow) Cache{};
  if (!c) return nullptr;
  c->inner = system_cache.xCreate(page_size, extra, purgeable);
  if (!c->inner) {
    delete c;
    return nullptr;
  }
  return reinterpret_cast<sqlite3_pcache*>(c);
}

void cache_size(sqlite3_pcache* p, int pages) { system_cache.xCachesize(cache_of(p)->inner, pages); }
int cache_page_count(sqlite3_pcache* p) { return system_cache.xPagecount(cache_of(p)->inner); }

sqlite3_pcache_page* cache_fetch(sqlite3_pcache* p, unsigned key, int create) {
  Cache* c = cache_of(p);
  // Raised before the call: a page the call creates is then always covered.
  if (create != 0) c->created_below = std::max<uint64_t>(c->created_below, uint64_t{key} + 1);
  return system_cache.xFetch(c->inner, key, create);
}

void cache_unpin(sqlite3_pcache* p, sqlite3_pcache_page* page, int discard) {
  Cache* c = cache_of(p);
  if (discard) c->forget(page);
  system_cache.xUnpin(c->inner, page, discard);
}

void cache_rekey(sqlite3_pcache* p, sqlite3_pcache_page* page, unsigned old_key, unsigned new_key) {
  Cache* c = cache_of(p);
  c->forget(page);
  if (new_key >= c->created_below) {
    try {
      c->renumbered.emplace_back(page, new_key);
    } catch (const std::bad_alloc&) {
      // Without room to note it, the bound itself must cover the page.
      c->created_below = uint64_t{new_key} + 1;
    }
  }
  system_cache.xRekey(c->inner, page, old_key, new_key);
}

void cache_truncate(sqlite3_pcache* p, unsigned limit) {
  Cache* c = cache_of(p);
  const bool above = c->created_below > limit ||
                     std::any_of(c->renumbered.begin(), c->renumbered.end(),
                                 [limit](const auto& e) { return e.second >= limit; });
  if (!above) return;
  system_cache.xTruncate(c->inner, limit);
  c->created_below = std::min<uint64_t>(c->created_below, limit);
  std::erase_if(c->renumbered, [limit](const auto& e) { return e.second >= limit; });
}

void cache_destroy(sqlite3_pcache* p) {
  Cache* c = cache_of(p);
  system_cache.xDestroy(c->inner);
  delete c;
}

void cache_shrink(sqlite3_pcache* p) { system_cache.xShrink(cache_of(p)->inner); }

}  // namespace

bool install_page_cache() {
  if (sqlite3_config(SQLITE_CONFIG_GETPCACHE2, &system_cache) != SQLITE_OK || !system_cache.xCreate) return false;
  static const sqlite3_pcache_methods2 methods = {
      1,          nullptr,       cache_init,  cache_shutdown, cache_create,   cache_size,   cache_page_count,
      cache_fetch, cache_unpin, cache_rekey, cache_truncate, cache_destroy, cache_shrink,
  };
  return sqlite3_config(SQLITE_CONFIG_PCACHE2, &methods) == SQLITE_OK;
}

}  // namespace korva::db
