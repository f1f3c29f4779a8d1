// Compile-time checks shared by the two migration lists.
#pragma once

#include <cstddef>

#include "db/migration.h"

namespace korva::db::migrations {

// Versions are identifiers recorded in every file: strictly ascending means
// each appears once and the runner applies them in order.
template <std::size_t N>
constexpr bool versions_ascend(const Migration (&list)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (list[i].version <= 0) return false;
    if (i > 0 && list[i].version <= list[i - 1].version) return false;
    if (list[i].name.empty() || list[i].sql.empty()) return false;
  }
  return true;
}

}  // namespace korva::db::migrations
