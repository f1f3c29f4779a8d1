// The master database's migrations: the installation's companies and their
// financial years, settings, users, roles, support tickets and audit trail.
//
// Each migration is written as it was released: a table is created with its
// first columns only and later columns are added by ALTER TABLE in the
// version that brought them, so the physical column order of every file is
// the same however old it is. Versions 6 and 10 were never used and stay
// free. Versions and names are recorded in every file and travel in
// backups: never change them.
#include <iterator>

#include "db/migration.h"
#include "db/migrations/audit_log_ddl.h"
#include "db/migrations/list_checks.h"

namespace korva::db {

namespace {

constexpr std::string_view kM001InitMasterSchema = R"sql(
CREATE TABLE IF NOT EXISTS companies (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  legal_name TEXT,
  gstin TEXT,
  pan TEXT,
  address TEXT,
  state TEXT,
  country TEXT NOT NULL DEFAULT 'India',
  currency TEXT NOT NULL DEFAULT 'INR',
  fy_start_month INTEGER NOT NULL DEFAULT 4,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS financial_years (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  start_date TEXT NOT NULL,
  end_date TEXT NOT NULL,
  is_current INTEGER NOT NULL DEFAULT 0,
  is_closed INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  UNIQUE(company_id, start_date, end_date)
);
CREATE TABLE IF NOT EXISTS app_settings (
  key TEXT PRIMARY KEY,
  value TEXT
);
)sql";

constexpr std::string_view kM002AllowNegativeStockSetting = R"sql(
ALTER TABLE companies ADD COLUMN allow_negative_stock INTEGER NOT NULL DEFAULT 0;
)sql";

constexpr std::string_view kM004TdsTcsCompanySettings = R"sql(
ALTER TABLE companies ADD COLUMN tds_enabled INTEGER NOT NULL DEFAULT 0;
ALTER TABLE companies ADD COLUMN tcs_enabled INTEGER NOT NULL DEFAULT 0;
)sql";

constexpr std::string_view kM005EinvoiceEwaybillCompanySettings = R"sql(
ALTER TABLE companies ADD COLUMN e_invoice_enabled INTEGER NOT NULL DEFAULT 0;
ALTER TABLE companies ADD COLUMN e_invoice_min_turnover_paise INTEGER;
ALTER TABLE companies ADD COLUMN e_way_bill_enabled INTEGER NOT NULL DEFAULT 0;
ALTER TABLE companies ADD COLUMN e_way_bill_min_value_paise INTEGER;
)sql";

// User names and roles are found at login regardless of case, so NOCASE
// sits on the columns themselves (unlike the company files, where it sits
// only inside the UNIQUE constraints).
constexpr std::string_view kM007LocalUsersAndSessions = R"sql(
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  username TEXT NOT NULL UNIQUE COLLATE NOCASE,
  display_name TEXT NOT NULL,
  role TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS user_sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  started_at TEXT NOT NULL,
  ended_at TEXT
);
ALTER TABLE audit_log ADD COLUMN performed_by TEXT;
)sql";

constexpr std::string_view kM008CompanyProfileFields = R"sql(
ALTER TABLE companies ADD COLUMN phone TEXT;
ALTER TABLE companies ADD COLUMN email TEXT;
ALTER TABLE companies ADD COLUMN pincode TEXT;
ALTER TABLE companies ADD COLUMN business_type TEXT;
ALTER TABLE companies ADD COLUMN books_beginning_date TEXT;
ALTER TABLE companies ADD COLUMN website TEXT;
ALTER TABLE companies ADD COLUMN logo_asset TEXT;
ALTER TABLE companies ADD COLUMN signature_asset TEXT;
ALTER TABLE companies ADD COLUMN default_bank_ledger_id TEXT;
)sql";

// A column cannot gain UNIQUE through ALTER TABLE, hence the partial unique
// indexes; any number of users may have no e-mail or phone.
constexpr std::string_view kM009FirstRunOnboardingOwnerIdentity = R"sql(
ALTER TABLE users ADD COLUMN email TEXT COLLATE NOCASE;
ALTER TABLE users ADD COLUMN phone TEXT;
ALTER TABLE users ADD COLUMN designation TEXT;
CREATE UNIQUE INDEX IF NOT EXISTS idx_users_email_unique ON users(email) WHERE email IS NOT NULL;
CREATE UNIQUE INDEX IF NOT EXISTS idx_users_phone_unique ON users(phone) WHERE phone IS NOT NULL;
)sql";

constexpr std::string_view kM011RolesAndPermissions = R"sql(
CREATE TABLE IF NOT EXISTS roles (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  description TEXT,
  is_builtin INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS role_permissions (
  role_id TEXT NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
  module TEXT NOT NULL,
  action TEXT NOT NULL,
  PRIMARY KEY (role_id, module, action)
);
ALTER TABLE user_sessions ADD COLUMN device_id TEXT;
ALTER TABLE user_sessions ADD COLUMN device_name TEXT;
)sql";

constexpr std::string_view kM012CompanyScopedRoles = R"sql(
CREATE TABLE IF NOT EXISTS user_company_roles (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  role_id TEXT NOT NULL REFERENCES roles(id),
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE(user_id, company_id)
);
CREATE INDEX IF NOT EXISTS idx_user_company_roles_user ON user_company_roles(user_id, status);
CREATE INDEX IF NOT EXISTS idx_user_company_roles_company ON user_company_roles(company_id, status);
)sql";

constexpr std::string_view kM013CompanyLastOpenedAt = R"sql(
ALTER TABLE companies ADD COLUMN last_opened_at TEXT;
)sql";

constexpr std::string_view kM014SupportTickets = R"sql(
CREATE TABLE IF NOT EXISTS support_tickets (
  id TEXT PRIMARY KEY,
  user_id TEXT REFERENCES users(id),
  company_id TEXT,
  company_name TEXT,
  category TEXT NOT NULL,
  subject TEXT NOT NULL,
  description TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'PENDING_SUBMISSION',
  app_version TEXT,
  os_platform TEXT,
  current_screen TEXT,
  error_reference TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_support_tickets_user ON support_tickets(user_id, created_at);
CREATE TABLE IF NOT EXISTS support_ticket_attachments (
  id TEXT PRIMARY KEY,
  ticket_id TEXT NOT NULL REFERENCES support_tickets(id) ON DELETE CASCADE,
  file_name TEXT NOT NULL,
  stored_path TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_support_ticket_attachments_ticket ON support_ticket_attachments(ticket_id);
)sql";

constexpr Migration kMaster[] = {
    {1, "init_master_schema", kM001InitMasterSchema},
    {2, "allow_negative_stock_setting", kM002AllowNegativeStockSetting},
    {3, "audit_log", migrations::kAuditLogDdl},
    {4, "tds_tcs_company_settings", kM004TdsTcsCompanySettings},
    {5, "einvoice_ewaybill_company_settings", kM005EinvoiceEwaybillCompanySettings},
    {7, "local_users_and_sessions", kM007LocalUsersAndSessions},
    {8, "company_profile_fields", kM008CompanyProfileFields},
    {9, "first_run_onboarding_owner_identity", kM009FirstRunOnboardingOwnerIdentity},
    {11, "roles_and_permissions", kM011RolesAndPermissions},
    {12, "company_scoped_roles", kM012CompanyScopedRoles},
    {13, "company_last_opened_at", kM013CompanyLastOpenedAt},
    {14, "support_tickets", kM014SupportTickets},
};

static_assert(std::size(kMaster) == 12);
static_assert(migrations::versions_ascend(kMaster));

}  // namespace

std::span<const Migration> master_migrations() { return kMaster; }

}  // namespace korva::db
