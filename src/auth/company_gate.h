// The company gate every company command goes through: the company is
// registered and active, someone is logged in, and that user is a member;
// then the company's existing file is opened for use.
#pragma once

#include <string_view>

#include "db/app_state.h"
#include "db/company_db.h"
#include "db/permission_catalogue.h"
#include "db/sqlite.h"

namespace korva {

// The gate. In this order: the company must be registered and active
// (NotFound "Company <id> not found", even when nobody is logged in); someone
// must be logged in (Validation "Authentication required."); the session's
// user must have an ACTIVE membership of the company (Validation "You do not
// have access to this company."). The master mutex is held only for those two
// master reads. Then the company's kept connection is taken for the caller's
// use (its file opened, migrated and seeded at its first use, and compared
// with the file at the path before every use); destroying the returned
// connection ends the use.
Result<db::Connection> open_company_db(AppState& state, std::string_view company_id);

// The user's grant in the company, taking the master mutex for the check
// (the caller must not hold it).
Status require_company_permission(AppState& state, std::string_view company_id, Grant grant);

// The registration test of the gate, on the master connection (the caller
// holds the master mutex): NotFound "Company <id> not found" when the id is
// not a registered, active company or the test cannot run.
Status ensure_company_active(const db::Connection& master, std::string_view company_id);

// The same for a company registered whether active or not.
Status ensure_company_registered(const db::Connection& master, std::string_view company_id);

}  // namespace korva
