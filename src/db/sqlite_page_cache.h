// The page cache every connection of this program uses: SQLite's own, with
// its truncations skipped when they have nothing to drop (see
// sqlite_page_cache.cpp).
#pragma once

namespace korva::db {

// Installs the cache; must run before SQLite is initialised. False when SQLite
// was already initialised or refuses it (its own cache is then used as is).
bool install_page_cache();

}  // namespace korva::db
