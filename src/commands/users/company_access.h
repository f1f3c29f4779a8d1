// Company access: who may open which company, with what role.
//
// One membership row per (user, company), ACTIVE or INACTIVE; revoking keeps
// the row and a later grant reactivates it. Administration checks the acting
// user's global role (USER_MANAGEMENT), not a role in the company concerned.
//
// A company must always keep an active Owner (an ACTIVE OWNER membership of
// an ACTIVE user). Changing a role away from OWNER, whether through
// change_company_access_role or through a grant over an existing membership,
// needs at least two active Owners counting the user concerned; revoking an
// Owner needs at least one other active Owner. The two counts differ on
// purpose for a disabled Owner, who is not an active Owner of their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/app_state.h"
#include "auth/user_records.h"

namespace korva {

// Master connection, through the company gate of the master file with the
// acting user's global role (USER_MANAGEMENT); the changes run in a write
// transaction of their own.
Result<std::vector<CompanyAccessRecord>> query_company_access(const db::Connection& master,
                                                              std::string_view company_id);
Status grant_company_access(const db::Connection& master, std::string_view company_id, const std::string& user_id,
                            const std::string& role_id);
Status change_company_access_role(const db::Connection& master, std::string_view company_id,
                                  const std::string& user_id, const std::string& role_id);
Status revoke_company_access(const db::Connection& master, std::string_view company_id,
                             const std::string& user_id);
Result<std::vector<MyCompanyAccess>> query_my_company_access(const db::Connection& master);

// The active Owners of the company other than `user_id` (all of them when
// none is given). Master connection.
Result<int64_t> count_other_company_owners(const db::Connection& master, std::string_view company_id,
                                           std::optional<std::string_view> user_id);

}  // namespace korva
