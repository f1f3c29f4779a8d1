#include "auth/company_gate.h"

#include "auth/access.h"
#include "db/books_beginning.h"
#include "db/closed_years.h"
#include "db/company_connections.h"

namespace korva {

namespace {

AppError company_not_found(std::string_view company_id) {
  return AppError::not_found("Company " + std::string(company_id) + " not found");
}

// A registered company whose file was deleted or moved away: named, so the
// user knows which books to restore.
AppError books_missing(AppState& state, std::string_view company_id) {
  auto name = with_master(state, [&](const db::Connection& master) {
    return master.query_text("SELECT name FROM companies WHERE id = ?1", {company_id});
  });
  return AppError::not_found("The books of " + (name ? *name : std::string(company_id)) +
                             " are missing from the data folder. Restore them from a backup.");
}

}  // namespace

Status ensure_company_active(const db::Connection& master, std::string_view company_id) {
  auto active = master.exists("SELECT 1 FROM companies WHERE id = ?1 AND is_active = 1", {company_id});
  if (!active || !*active) return std::unexpected(company_not_found(company_id));
  return {};
}

Status ensure_company_registered(const db::Connection& master, std::string_view company_id) {
  if (!TRY(master.exists("SELECT 1 FROM companies WHERE id = ?1", {company_id})))
    return std::unexpected(company_not_found(company_id));
  return {};
}

Result<db::Connection> open_company_db(AppState& state, std::string_view company_id) {
  // Only canonical UUID text ever names a file; anything else cannot be a
  // company this program registered.
  if (!is_canonical_uuid(company_id)) return std::unexpected(company_not_found(company_id));
  // What the company file keeps a copy of: the day its books begin and its
  // closed years.
  struct Kept {
    std::optional<std::string> beginning;
    std::vector<db::ClosedYear> closed;
  };
  const Kept kept = TRY(with_master(state, [&](const db::Connection& master) -> Result<Kept> {
    if (auto active = ensure_company_active(master, company_id); !active) {
      state.companies.close(company_id);  // deactivated: its kept connection goes
      return std::unexpected(std::move(active).error());
    }
    TRY_OK(require_company_access(master, company_id));
    return Kept{TRY(db::books_beginning(master, company_id)), TRY(db::closed_years(master, company_id))};
  }));
  const auto path = TRY(company_db_path(state.paths, company_id));
  auto conn = state.companies.use(path, company_id);
  std::error_code ec;
  if (!conn && !std::filesystem::exists(path, ec) && !ec) return std::unexpected(books_missing(state, company_id));
  // Only a change writes; should that write fail (another writer holding the
  // file past the busy timeout), the copy stays as it was until the next
  // opening and the command goes on.
  if (conn) {
    (void)db::keep_books_beginning(*conn, kept.beginning);
    (void)db::keep_closed_years(*conn, kept.closed);
  }
  return conn;
}

Status require_company_permission(AppState& state, std::string_view company_id, Grant grant) {
  return with_master(state, [&](const db::Connection& master) {
    return require_company_permission(master, company_id, grant);
  });
}

}  // namespace korva
