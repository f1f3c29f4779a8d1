/*
 * Runs fixed statements on the caller's master connection; for the two reads, a missing row
 * becomes none instead of an error.
 */
#include "db/queries_company.h"

namespace korva::db {

Result<int64_t> delete_active_company_setting(const Connection& master) {
  return master.execute(sql::kDeleteActiveCompanySetting);
}

Result<std::optional<std::string>> query_active_company_setting(const Connection& master) {
  return none_if_no_rows(master.query_text(sql::kActiveCompanySetting));
}

Result<std::optional<LoginUserRow>> query_login_user(const Connection& master, std::string_view identifier) {
  // The single bound value fills every ?1, in the matching and the ordering alike.
  return master.query_opt<LoginUserRow>(sql::kLoginUser, {identifier});
}

}  // namespace korva::db
