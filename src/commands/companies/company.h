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
#include "commands/companies/company_records.h"

namespace korva {

// Master. The active companies, by name.
Result<std::vector<Company>> query_companies(const db::Connection& master);
// The command body.
Result<Company> create_company(AppState& state, const NewCompanyInput& input);

// A company to be made: its input as checked (the name trimmed), its ids,
// its first year and the place of its file. plan_new_company runs every
// check of create_company but the session's and writes nothing.
struct NewCompanyPlan {
  NewCompanyInput input;
  std::string company_id;
  std::string year_id;
  std::string year_start;
  std::string year_end;
  std::filesystem::path file;
  // Years after the first that the caller adds (an import of several years),
  // in order; the last of them is then the current year.
  struct Year {
    std::string id;
    std::string start;
    std::string end;
  };
  std::vector<Year> later_years;
};
Result<NewCompanyPlan> plan_new_company(AppState& state, const NewCompanyInput& input);

// Registers a planned company whose file a caller has already made and
// filled (an import that makes a company registers it only once it is
// whole): the rows create_company writes, in one master transaction. On a
// refusal nothing is registered and the file is the caller's to remove.
Result<Company> register_new_company(AppState& state, const NewCompanyPlan& plan);

// "A logged-in Owner/Admin is required to create a company." unless the
// session's role may create one.
Status require_company_creator();
// Master, inside the caller's write transaction.
Result<Company> update_company(const db::Connection& master, const UpdateCompanyInput& input);
Status deactivate_company(const db::Connection& master, const std::string& id);

// Removes a company file that a command made and is not keeping, with
// SQLite's side files ("-journal", "-wal", "-shm"); errors are ignored.
void remove_company_files(const std::filesystem::path& path);

}  // namespace korva
