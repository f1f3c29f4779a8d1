// The rules for a user's contact details and global role, shared by the
// first-owner set-up and the account commands.
//
// A stored mobile number is either ten ASCII digits starting 6-9 (an Indian
// mobile without prefix) or "+" and 8-15 digits. E-mail addresses are checked
// loosely (one "@", a dot in the domain, no space) and stored trimmed and
// lower-cased by the callers.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/app_error.h"
#include "db/sqlite.h"

namespace korva {

Status validate_email(std::string_view email);

// The ASCII digits of `text`, in order; everything else (non-ASCII digits
// too) is dropped.
std::string keep_ascii_digits(std::string_view text);

// The stored form of a typed mobile number, or "Enter a valid 10-digit
// mobile number".
Result<std::string> normalize_mobile_number(std::string_view text);

// The six global roles, in their fixed order.
std::span<const std::string_view> global_roles();
// Passes exactly one of the six ids (case-sensitive, untrimmed).
Status validate_user_role(std::string_view role);

// ACTIVE owners other than `except_user_id` (every ACTIVE owner when none).
Result<int64_t> count_other_active_owners(const db::Connection& master, std::optional<std::string_view> except_user_id);

// The error of inserting a user: any constraint violation (a taken username,
// e-mail or mobile) becomes "An account with this email or mobile number
// already exists"; every other error stays as it is.
AppError map_contact_conflict(AppError error);

}  // namespace korva
