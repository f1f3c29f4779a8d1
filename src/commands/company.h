// Company records: listing, creating, editing and deactivating companies.
//
// A company is a row of the master database plus a database file of its own.
// Creation writes the row, the first financial year, the creator's OWNER
// membership, the active-company setting (only when none is recorded) and the
// audit row in one master transaction, and makes the company's file before
// that transaction commits: either both exist afterwards or neither does, and
// no failure is ever reported for a company that was in fact created.
//
// Who may do what: creating needs a logged-in Owner or Admin; editing needs
// COMPANY_SETTINGS EDIT in the company; deactivating needs membership and a
// global role holding COMPANY_SETTINGS EDIT (only Owner and Admin do);
// listing needs a session.
#pragma once

#include <filesystem>
#include <vector>

#include "db/app_state.h"
#include "commands/company_records.h"

namespace korva {

// Master. The active companies, by name.
Result<std::vector<Company>> query_companies(const db::Connection& master);
// The command body; the Tally company import calls it too.
Result<Company> create_company(AppState& state, const NewCompanyInput& input);
// Master, inside the caller's write transaction.
Result<Company> update_company(const db::Connection& master, const UpdateCompanyInput& input);
Status deactivate_company(const db::Connection& master, const std::string& id);

// Removes a company file that a command made and is not keeping, with
// SQLite's side files ("-journal", "-wal", "-shm"); errors are ignored.
void remove_company_files(const std::filesystem::path& path);

class Registry;
void register_company(Registry& registry);

}  // namespace korva
