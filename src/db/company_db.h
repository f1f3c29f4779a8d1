// Company database files: the gate every company command goes through, and
// the explicit path that creates a company's file.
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

#include "app/app_state.h"
#include "db/sqlite.h"

namespace korva {

// The gate. In this order: the company must be registered and active
// (NotFound "Company <id> not found", even when nobody is logged in); someone
// must be logged in (Validation "Authentication required."); the session's
// user must have an ACTIVE membership of the company (Validation "You do not
// have access to this company."). The master mutex is held only for those two
// master reads. Then the company's existing file is opened, migrated and
// seeded; the connection belongs to the caller.
Result<db::Connection> open_company_db(AppState& state, std::string_view company_id);

// The gate, then the user's (module, action) grant in the company: what a
// guarded company write needs before it begins.
Result<db::Connection> open_company_db_with_permission(AppState& state, std::string_view company_id,
                                                       std::string_view module, std::string_view action);

// The registration test of the gate, on the master connection (the caller
// holds the master mutex): NotFound "Company <id> not found" when the id is
// not a registered, active company or the test cannot run.
Status ensure_company_active(const db::Connection& master, std::string_view company_id);

// Opens an existing company file for use: no create, busy timeout, foreign
// keys, the company migrations, the default rows. A missing file, or one that
// carries no migration record (an empty file included), is the Db error.
Result<db::Connection> open_company_db_file(const std::filesystem::path& path, std::string_view company_id);

// Creates (or opens, when present) a company's file at its place in the
// companies folder, migrates and seeds it. Only company creation, restore and
// import call this.
Result<db::Connection> create_company_db_file(const AppPaths& paths, std::string_view company_id);

}  // namespace korva
