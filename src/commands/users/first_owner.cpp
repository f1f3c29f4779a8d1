#include "commands/users/first_owner.h"
#include "commands/users/register.h"

#include "dispatch/command_binding.h"
#include "auth/contact.h"
#include "auth/login.h"
#include "auth/password.h"
#include "core/text.h"
#include "core/decimal.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "auth/audit_log.h"

namespace korva {

namespace {

// Checks in this order, the first failure answering: set-up not done yet,
// name, e-mail, mobile, password. Runs in the caller's transaction: the
// owner row, its audit row and its memberships are written together or not
// at all, so a failure leaves the installation as it was and the wizard can
// simply try again.
Result<UserRecord> insert_first_owner(const db::Connection& master, const std::string& full_name,
                                      const std::string& email, const std::string& phone, const std::string& password,
                                      const std::optional<std::string>& designation) {
  if (TRY(master.query_i64("SELECT COUNT(*) FROM users")) > 0)
    return validation_error("Setup already completed — an Owner account already exists");
  const std::string name(trim_unicode_space(full_name));
  if (name.empty()) return validation_error("Full name is required");
  TRY_OK(validate_email(email));
  const std::string address = to_unicode_lower(trim_unicode_space(email));  // the username and the e-mail
  const std::string mobile = TRY(normalize_mobile_number(phone));
  TRY_OK(validate_password_policy(password));
  std::optional<std::string> title;
  if (designation && !trim_unicode_space(*designation).empty()) title = std::string(trim_unicode_space(*designation));

  const std::string id = new_uuid_v4();
  const std::string created_at = now_rfc3339();
  const std::string hash = TRY(hash_password(password));
  auto inserted = master.execute(
      "INSERT INTO users (id, username, display_name, role, password_hash, status, email, phone, designation,"
      " created_at, updated_at)\n"
      "VALUES (?1, ?2, ?3, 'OWNER', ?4, 'ACTIVE', ?5, ?6, ?7, ?8, ?8)",
      {id, address, name, hash, address, mobile, title, created_at});
  if (!inserted) return std::unexpected(map_contact_conflict(std::move(inserted).error()));
  TRY_OK(write_audit_log(master, std::nullopt, "USER", id, "CREATED", "Owner account created for " + address));
  // Owner of every company already registered, active or not.
  const std::string granted_at = now_rfc3339();
  const auto companies =
      TRY(master.query_all("SELECT id FROM companies ORDER BY id", {}, [](const db::Row& r) { return r.text(0); }));
  for (const std::string& company_id : companies)
    TRY(master.execute(
        "INSERT OR IGNORE INTO user_company_roles (id, user_id, company_id, role_id, status, created_at, updated_at)\n"
        "VALUES (?1, ?2, ?3, 'OWNER', 'ACTIVE', ?4, ?4)",
        {new_uuid_v4(), id, company_id, granted_at}));

  return UserRecord{.id = id,
                    .username = address,
                    .display_name = name,
                    .role = std::string(codec::enum_name(UserRole::Owner)),
                    .status = std::string(codec::enum_name(UserStatus::Active)),
                    .email = address,
                    .phone = mobile,
                    .designation = title,
                    .created_at = created_at};
}

}  // namespace

// Hand-written: the owner is logged in after the commit, with the master
// mutex still held.
Result<UserRecord> bootstrap_owner(AppState& state, const std::string& full_name, const std::string& email,
                                   const std::string& phone, const std::string& password,
                                   const std::optional<std::string>& designation) {
  return with_master(state, [&](const db::Connection& master) -> Result<UserRecord> {
    UserRecord owner = TRY(db::in_transaction(
        master, [&] { return insert_first_owner(master, full_name, email, phone, password, designation); }));
    // The wizard's next step needs the Owner logged in; should this login
    // fail, the owner still exists and the login screen takes over.
    (void)authenticate_and_start_session(master, owner.username, password);
    return owner;
  });
}

void register_first_owner(Registry& registry) { bind_command(registry, "bootstrap_owner", &bootstrap_owner); }

}  // namespace korva
