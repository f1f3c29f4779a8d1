// PLACEHOLDER created by the lead so the tree links before the schema lands.
// The schema developer replaces this file with the real company migration list.
#include "db/migration.h"

namespace korva::db {

std::span<const Migration> company_migrations() { return {}; }

}  // namespace korva::db
