// The installation's active company: one master setting shared by every user,
// shown to each user only when that user may open the company.
#pragma once

#include <optional>
#include <string>

#include "db/app_state.h"
#include "commands/companies/company_records.h"

namespace korva {

// Master connection.
//
// The active company when one is recorded, it is still active and the
// logged-in user is a member; otherwise none (never an access error).
Result<std::optional<Company>> get_active_company(const db::Connection& master);
// Switches to a company the user may open. Stamps `last_opened_at` on every
// call; the audit row only when the active company changes. Inside the
// caller's write transaction.
Status set_active_company(const db::Connection& master, const std::string& id);

}  // namespace korva
