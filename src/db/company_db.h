// Company database files: opening an existing one for use, and the explicit
// path that creates one.
//
// A company's file is never created by opening it. Only company creation,
// restore and import create one (create_company_db_file); the gate reports a
// missing file as the Db error, which leads the user to the recovery screen
// instead of silently replacing the books with an empty company.
//
// Every opening for use brings the schema up to date and writes any missing
// default rows, all seeds of one opening in one transaction; a file that is
// already complete is only read, so opening a company does not take the
// write lock.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/app_paths.h"
#include "db/sqlite.h"

namespace korva {

// Opens an existing company file for use: no create, busy timeout, foreign
// keys, the company migrations, the default rows. A missing file, or one that
// carries no migration record (an empty file included), is the Db error.
Result<db::Connection> open_company_db_file(const std::filesystem::path& path, std::string_view company_id);

// Creates (or opens, when present) a company's file at its place in the
// companies folder, migrates and seeds it. Only company creation, restore and
// import call this.
Result<db::Connection> create_company_db_file(const AppPaths& paths, std::string_view company_id);

}  // namespace korva
