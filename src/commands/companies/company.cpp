#include "commands/companies/company.h"
#include "commands/companies/register.h"

#include <filesystem>
#include <system_error>

#include "dispatch/command_binding.h"
#include "auth/access.h"
#include "auth/role_checks.h"
#include "core/date.h"
#include "core/text.h"
#include "core/tax_ids.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "auth/audit_log.h"
#include "auth/company_gate.h"
#include "db/books_beginning.h"
#include "db/queries_company.h"

namespace korva {

namespace {

namespace fs = std::filesystem;

bool given_and_not_blank(const std::optional<std::string>& text) {
  return text && !trim_unicode_space(*text).empty();
}

// The checks create and update share, in their fixed order. GSTIN and PAN
// are checked trimmed but stored as sent.
Status check_tax_ids(const std::optional<std::string>& gstin, const std::optional<std::string>& pan) {
  if (given_and_not_blank(gstin) && !is_valid_gstin(*gstin)) return validation_error("Invalid GSTIN format");
  if (given_and_not_blank(pan) && !is_valid_pan(*pan)) return validation_error("Invalid PAN format");
  return {};
}

// The books' beginning date is stored and compared as text like every other
// date, so it must be a real date when one is given.
Status check_books_beginning_date(const std::optional<std::string>& date) {
  if (given_and_not_blank(date) && !Date::parse(*date))
    return validation_error("Books beginning date must be a valid date (YYYY-MM-DD)");
  return {};
}

struct YearSpan {
  std::string start, end;
};

// The first financial year: the first of the start month of the start year to
// the day before the same date a year on. Only years the four-digit date form
// can hold, both ends included, are taken.
Result<YearSpan> first_financial_year(int64_t year, int64_t month) {
  std::optional<Date> start;
  if (year >= 1 && year <= 9999) start = Date::from_ymd(static_cast<int>(year), static_cast<unsigned>(month), 1);
  const auto end = start ? financial_year_end(*start) : std::nullopt;
  if (!end) return validation_error("fy_start_year must be between 1 and 9998");
  return YearSpan{start->to_string(), end->to_string()};
}

// Makes the new company's file, with the date its books begin. A file
// already at that place is never ours to reuse or remove.
Status make_company_file(const AppPaths& paths, std::string_view company_id, const fs::path& path,
                         const std::optional<std::string>& books_beginning) {
  std::error_code ec;
  if (fs::exists(path, ec)) return db_error("a file already exists at " + path.string());
  auto conn = create_company_db_file(paths, company_id);
  Status made = conn ? db::keep_books_beginning(*conn, books_beginning) : Status(std::unexpected(conn.error()));
  if (!made) {
    if (conn) *conn = db::Connection();  // closed before its files go
    remove_company_files(path);
    return made;
  }
  return {};  // the connection closes here, before the master commit
}

}  // namespace

void remove_company_files(const fs::path& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm", "-verdict"}) fs::remove(fs::path(path.string() + suffix), ec);
}

Result<std::vector<Company>> query_companies(const db::Connection& master) {
  TRY(require_session());
  return master.query_all<Company>(
      "SELECT * FROM companies WHERE is_active = 1 ORDER BY name COLLATE NOCASE ASC, id ASC");
}

Status require_company_creator() {
  const auto session = current_session();
  if (!session || !is_owner_or_admin(session->role))
    return validation_error("A logged-in Owner/Admin is required to create a company.");
  return {};
}

Result<NewCompanyPlan> plan_new_company(AppState& state, const NewCompanyInput& input) {
  // Checks first: nothing is written when one fails.
  NewCompanyPlan plan;
  plan.input = input;
  plan.input.name = std::string(trim_unicode_space(input.name));
  if (plan.input.name.empty()) return validation_error("Company name is required");
  // Also for a company made by an import, whose input was never decoded.
  TRY_OK(codec::check_line_fields(plan.input));
  if (input.fy_start_month < 1 || input.fy_start_month > 12)
    return validation_error("fy_start_month must be between 1 and 12");
  TRY_OK(check_tax_ids(input.gstin, input.pan));
  TRY_OK(check_books_beginning_date(input.books_beginning_date));
  const YearSpan year = TRY(first_financial_year(input.fy_start_year, input.fy_start_month));
  plan.year_start = year.start;
  plan.year_end = year.end;
  plan.company_id = new_uuid_v4();
  plan.year_id = new_uuid_v4();
  plan.file = TRY(company_db_path(state.paths, plan.company_id));
  return plan;
}

namespace {

// The rows of a new company, in one master transaction: the company, its
// first year (current, unless later years follow: then the last of them),
// the active-company setting when none is recorded,
// the audit row and the creator's OWNER membership. With `make_file` the
// company's file is made while the rows are still uncommitted, so a failure
// on either side leaves nothing behind.
Result<Company> write_company_rows(AppState& state, const NewCompanyPlan& plan, bool make_file) {
  const NewCompanyInput& input = plan.input;
  const std::string& company_id = plan.company_id;
  const std::string now = now_rfc3339();
  // Set once the file exists: from then on only the commit can fail, and a
  // failed commit must take the file away again.
  bool file_made = false;
  auto created = in_master_transaction(state, [&](const db::Connection& m) -> Result<Company> {
    TRY(m.execute(
        "INSERT INTO companies (id, name, legal_name, gstin, pan, address, state, country, currency, fy_start_month, "
        "phone, email, pincode, business_type, books_beginning_date, is_active, created_at, updated_at)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, 1, ?16, ?16)",
        {company_id, input.name, input.legal_name, input.gstin, input.pan, input.address, input.state, input.country,
         input.currency, input.fy_start_month, input.phone, input.email, input.pincode, input.business_type,
         input.books_beginning_date, now}));
    TRY(m.execute(
        "INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, is_closed, created_at)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)",
        {plan.year_id, company_id, plan.year_start, plan.year_end, plan.later_years.empty(), now}));
    for (size_t i = 0; i < plan.later_years.size(); ++i) {
      const NewCompanyPlan::Year& y = plan.later_years[i];
      TRY(m.execute(
          "INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, is_closed, created_at)\n"
          "VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)",
          {y.id, company_id, y.start, y.end, i + 1 == plan.later_years.size(), now}));
    }
    // Only an installation without an active company gets this one as active.
    if (!TRY(db::query_active_company_setting(m)))
      TRY(m.execute("INSERT INTO app_settings (key, value) VALUES ('active_company_id', ?1)", {company_id}));
    TRY_OK(write_audit_log(m, company_id, "COMPANY", company_id, "CREATED", "Company '" + input.name + "' created"));

    // Checked inside the transaction: returning here rolls every row back.
    TRY_OK(require_company_creator());
    const auto session = current_session();
    TRY(m.execute(
        "INSERT INTO user_company_roles (id, user_id, company_id, role_id, status, created_at, updated_at)\n"
        "VALUES (?1, ?2, ?3, 'OWNER', 'ACTIVE', ?4, ?4)\n"
        "ON CONFLICT(user_id, company_id) DO UPDATE SET role_id = 'OWNER', status = 'ACTIVE', updated_at = "
        "excluded.updated_at",
        {new_uuid_v4(), session->user_id, company_id, now}));

    Company created = TRY(load_company(m, company_id));
    if (make_file) {
      TRY_OK(make_company_file(state.paths, company_id, plan.file, TRY(db::books_beginning(m, company_id))));
      file_made = true;
    }
    return created;
  });
  if (!created && file_made) remove_company_files(plan.file);
  return created;
}

}  // namespace

Result<Company> register_new_company(AppState& state, const NewCompanyPlan& plan) {
  return write_company_rows(state, plan, /*make_file=*/false);
}

Result<Company> create_company(AppState& state, const NewCompanyInput& input) {
  return write_company_rows(state, TRY(plan_new_company(state, input)), /*make_file=*/true);
}

Result<Company> update_company(const db::Connection& master, const UpdateCompanyInput& input) {
  TRY_OK(require_company_settings_edit(master, input.id, Module::CompanySettings));
  const std::string name(trim_unicode_space(input.name));
  if (name.empty()) return validation_error("Company name is required");
  TRY_OK(check_tax_ids(input.gstin, input.pan));
  TRY_OK(check_books_beginning_date(input.books_beginning_date));
  // Every field is written: an optional left out clears the stored value.
  const int64_t changed = TRY(master.execute(
      "UPDATE companies SET name = ?1, legal_name = ?2, gstin = ?3, pan = ?4, address = ?5, state = ?6, country = ?7, "
      "currency = ?8,\n"
      "phone = ?9, email = ?10, pincode = ?11, business_type = ?12, books_beginning_date = ?13, website = ?14, "
      "updated_at = ?15\n"
      "WHERE id = ?16",
      {name, input.legal_name, input.gstin, input.pan, input.address, input.state, input.country, input.currency,
       input.phone, input.email, input.pincode, input.business_type, input.books_beginning_date, input.website,
       now_rfc3339(), input.id}));
  if (changed == 0) return std::unexpected(company_not_found(input.id));
  TRY_OK(write_audit_log(master, input.id, "COMPANY", input.id, "SETTINGS_UPDATED", "Company profile updated"));
  return load_company(master, input.id);
}

Status deactivate_company(const db::Connection& master, const std::string& id) {
  TRY_OK(ensure_company_registered(master, id));
  TRY_OK(require_company_access(master, id));
  TRY_OK(require_permission(master, Grant{Module::CompanySettings, Action::Edit}));
  TRY(master.execute("UPDATE companies SET is_active = 0, updated_at = ?1 WHERE id = ?2", {now_rfc3339(), id}));
  TRY_OK(write_audit_log(master, id, "COMPANY", id, "DEACTIVATED", "Company deactivated"));
  // An inactive company cannot stay the active one.
  if (TRY(db::query_active_company_setting(master)) == id) TRY(db::delete_active_company_setting(master));
  return {};
}

void register_company(Registry& registry) {
  bind_master_command(registry, "list_companies", &query_companies, {});
  // Hand-written: the company's file is made before the commit and removed
  // again when the commit fails.
  bind_command(registry, "create_company", &create_company);
  bind_master_command(registry, "update_company", &update_company, {.writes = true});
  bind_master_command(registry, "deactivate_company", &deactivate_company, {.writes = true});
}

}  // namespace korva
