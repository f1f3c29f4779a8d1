// One numbered schema change. Versions and names travel in backups and
// transfer files, so they never change once released.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace korva::db {

struct Migration {
  int64_t version;
  std::string_view name;
  std::string_view sql;  // one or more statements, run inside the migration's transaction
};

// The two migration lists, in version order.
std::span<const Migration> master_migrations();
std::span<const Migration> company_migrations();

}  // namespace korva::db
