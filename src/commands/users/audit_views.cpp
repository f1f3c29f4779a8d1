/*
 * Reads the audit logs either whole, through audit_log_rows, or by page, through audit_log_page,
 * which turns filter and request into the parameters of one query shared by both databases. The
 * master forms ask for their permission in their own body before any row is read. The company
 * forms hold no check and rely on the gate of their binding.
 */
#include "commands/users/audit_views.h"
#include "commands/users/register.h"

#include "dispatch/list_command_binding.h"
#include "auth/access.h"
#include "auth/user_records.h"
#include "auth/company_gate.h"
#include "core/date.h"

namespace korva {

namespace {

// Newest first, the id breaking ties, as the whole list. The cursor holds
// the last row's time (?2) and id (?4); ?1 is the company whose master rows
// are kept ('' for all), ?7 to ?11 the filter, ?11 the day after the last date.
constexpr std::string_view kAuditLogPage = R"sql(SELECT id, company_id, entity_type, entity_id, action, summary,
       created_at, performed_by FROM audit_log
       WHERE (?1 = '' OR company_id IS NULL OR company_id = '' OR company_id = ?1)
         AND (?2 IS NULL OR created_at < ?2 OR (created_at = ?2 AND id < ?4))
         AND (?7 IS NULL OR entity_type = ?7)
         AND (?8 IS NULL OR action = ?8)
         AND (?9 IS NULL OR performed_by = ?9)
         AND (?10 IS NULL OR created_at >= ?10)
         AND (?11 IS NULL OR created_at < ?11)
       ORDER BY created_at DESC, id DESC LIMIT ?6)sql";

// The key must name the same columns in the same order as the query's ORDER BY and cursor
// condition; if they drift apart, pages skip or repeat rows.
PageKey audit_key(const AuditEntry& row) { return {{row.created_at}, row.id}; }

// A date of the filter, checked: the times compare as text.
Result<db::Value> audit_date(const std::optional<std::string>& text, std::string_view label, int add_days) {
  // NULL makes the query drop this bound.
  if (!text || text->empty()) return db::Value();
  const auto date = Date::parse(*text);
  if (!date) return validation_error(std::string(label) + " must be a date in the form YYYY-MM-DD");
  // No day follows 9999-12-31: no bound is needed then.
  const auto day = date->plus_days(add_days);
  return day ? db::Value(day->to_string()) : db::Value();
}

Result<AuditEntryPage> audit_log_page(const db::Connection& conn, std::string_view keep_company,
                                      const AuditLogFilter& filter, const PageRequest& request) {
  const PageStart start = TRY(start_page(request, std::nullopt, 1));
  const db::Value from = TRY(audit_date(filter.from_date, "From date", 0));
  // One day is added because the query compares with "<": to 2024-03-31 becomes 2024-04-01, which
  // keeps every time on the 31st. The first date needs no shift, as "2024-03-31" sorts before any
  // longer text that starts with it.
  const db::Value to = TRY(audit_date(filter.to_date, "To date", 1));
  // The order of this list is the numbering: the five values fill ?7 to ?11 in turn, so they must
  // stay in step with the SQL.
  const auto params = page_params(keep_company, start,
                                  {filter_value(filter.entity_type), filter_value(filter.action),
                                   filter_value(filter.performed_by), from, to});
  return read_page<AuditEntry>(conn, kAuditLogPage, params, start, &audit_key);
}

}  // namespace

Result<ListRows<db::Rows<AuditEntry>>> list_master_audit_log(AppState& state) {
  // Asked before the reader is opened, so a refused user costs no second connection.
  TRY_OK(with_master(state, [](const db::Connection& master) {
    return require_permission(master, Grant{Module::UserManagement, Action::View});
  }));
  db::Connection reader = TRY(db::Connection::open_configured(state.paths.master_db, db::kOpenReadOnly));
  auto rows = TRY(audit_log_rows(reader));
  // The rows are still read through `reader`, so the connection travels with them and must live as
  // long as they do.
  return ListRows<db::Rows<AuditEntry>>{std::move(reader), std::move(rows)};
}

// The company id is left unnamed because the connection already belongs to that company.
Result<db::Rows<AuditEntry>> query_company_audit_log(const db::Connection& company, std::string_view) {
  return audit_log_rows(company);
}

Result<AuditEntryPage> list_company_audit_log_page(const db::Connection& company, std::string_view,
                                                   const AuditLogFilter& filter, const PageRequest& page) {
  // An empty company switches off the query's company condition, which only the master log needs.
  return audit_log_page(company, "", filter, page);
}

Result<AuditEntryPage> list_master_audit_log_page(const db::Connection& master, const std::string& for_company,
                                                  const AuditLogFilter& filter, const PageRequest& page) {
  // Comes before the filter is looked at, so a refused user gets the refusal and not a message
  // about dates.
  TRY_OK(require_permission(master, Grant{Module::UserManagement, Action::View}));
  return audit_log_page(master, for_company, filter, page);
}

void register_audit_views(Registry& registry) {
  // This command takes the AppState because it opens its own connection; the other three are
  // handed one.
  bind_list_command(registry, "list_master_audit_log", &list_master_audit_log);
  bind_company_list(registry, "list_company_audit_log", &query_company_audit_log, {});
  bind_master_command(registry, "list_master_audit_log_page", &list_master_audit_log_page, {});
  bind_company_command(registry, "list_company_audit_log_page", &list_company_audit_log_page, {});
}

}  // namespace korva
