// Checks of a role id against the built-in global roles.
#pragma once

#include <string_view>

#include "auth/user_records.h"

namespace korva {

// Whether a role id (as stored or held by the session) is OWNER or ADMIN,
// the two who may move the lock date, create a company or delete an item for
// good. A custom role is neither, whatever it is called.
inline bool is_owner_or_admin(std::string_view role) {
  const auto r = codec::enum_from_name<UserRole>(role);
  return r == UserRole::Owner || r == UserRole::Admin;
}

}  // namespace korva
