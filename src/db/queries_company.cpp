#include "db/queries_company.h"

namespace korva::db {

Result<int64_t> delete_active_company_setting(const Connection& master) {
  return master.execute(sql::kDeleteActiveCompanySetting);
}

Result<std::optional<std::string>> query_active_company_setting(const Connection& master) {
  return none_if_no_rows(master.query_text(sql::kActiveCompanySetting));
}

Result<std::optional<LoginUserRow>> query_login_user(const Connection& master, std::string_view identifier) {
  return none_if_no_rows(master.query_one(sql::kLoginUser, {identifier}, [](const Row& r) -> Result<LoginUserRow> {
    return LoginUserRow{TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2)), TRY(r.text(3)), TRY(r.text(4)), TRY(r.text(5))};
  }));
}

}  // namespace korva::db
