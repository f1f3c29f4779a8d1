/*
 * Checks contact details and global roles and words the refusals shown to the user. Only
 * normalize_mobile_number hands back a changed value; validate_email trims just for its own test,
 * so the caller still has to trim what it stores.
 */
#include "auth/contact.h"

#include "core/text.h"

namespace korva {

namespace {

constexpr std::string_view kGlobalRoles[] = {"OWNER", "ADMIN", "ACCOUNTANT", "SALES_USER", "PURCHASE_USER", "VIEWER"};

}  // namespace

Status validate_email(std::string_view email) {
  const std::string_view t = trim_unicode_space(email);
  auto invalid = [] { return validation_error("Enter a valid email address"); };
  if (t.empty() || t.find(' ') != std::string_view::npos) return invalid();
  const size_t at = t.find('@');
  if (at == std::string_view::npos || t.find('@', at + 1) != std::string_view::npos) return invalid();
  if (at == 0 || at + 1 == t.size()) return invalid();
  const std::string_view domain = t.substr(at + 1);
  // The earlier test on at + 1 ensures the domain is not empty, so front() is valid. "a@site"
  // fails for want of a dot, "a@.site" and "a@site." for a dot at an edge.
  if (domain.find('.') == std::string_view::npos || domain.front() == '.' || t.back() == '.') return invalid();
  return {};
}

std::string keep_ascii_digits(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

Result<std::string> normalize_mobile_number(std::string_view text) {
  const std::string_view t = trim_unicode_space(text);
  const std::string d = keep_ascii_digits(t);
  std::string_view candidate = d;
  // "098200 12345" has 11 digits and loses its 0; "+91 98200 12345" has 12 and loses its 91. Both
  // become "9820012345".
  if (d.size() == 11 && d.starts_with('0')) candidate = std::string_view(d).substr(1);
  else if (d.size() == 12 && d.starts_with("91")) candidate = std::string_view(d).substr(2);
  if (candidate.size() == 10 && candidate.front() >= '6' && candidate.front() <= '9') return std::string(candidate);
  // Must come after the ten-digit test, or "+91 98200 12345" would be kept with its prefix and
  // never match the same number typed without it.
  if (t.starts_with('+') && d.size() >= 8 && d.size() <= 15) return "+" + d;
  return validation_error("Enter a valid 10-digit mobile number");
}

std::span<const std::string_view> global_roles() { return kGlobalRoles; }

Status validate_user_role(std::string_view role) {
  std::string list;
  for (std::string_view r : kGlobalRoles) {
    if (r == role) return {};
    if (!list.empty()) list += ", ";
    list += r;
  }
  return validation_error("Role must be one of: " + list);
}

Result<int64_t> count_other_active_owners(const db::Connection& master, std::optional<std::string_view> except_user_id) {
  // Without COALESCE an absent id would bind NULL, the comparison would never be true and the
  // count would be 0.
  return master.query_i64(
      "SELECT COUNT(*) FROM users WHERE role = 'OWNER' AND status = 'ACTIVE' AND id != COALESCE(?1, '')",
      {except_user_id});
}

AppError map_contact_conflict(AppError error) {
  if (db::is_constraint_violation(error))
    return AppError::validation("An account with this email or mobile number already exists");
  return error;
}

}  // namespace korva
