#include "app/idle_work.h"

#include "auth/company_gate.h"
#include "core/app_paths.h"
#include "core/date.h"
#include "core/timestamp.h"
#include "db/queries_company.h"

namespace korva {

std::optional<std::string> month_before(std::string_view day) {
  const auto date = Date::parse(day);
  if (!date || date->to_string() != day) return std::nullopt;
  const auto last = date->plus_days(-static_cast<int>(date->day()));
  if (!last) return std::nullopt;
  return last->to_string().substr(0, 7);
}

bool IdleWork::step(bool after_command, std::chrono::milliseconds budget) {
  if (after_command) {
    // The active company, if it is still one that exists and is active.
    const auto active = with_master(state_, [](const db::Connection& master) -> std::optional<std::string> {
      const auto id = db::query_active_company_setting(master);
      if (!id || !*id || !ensure_company_active(master, **id)) return std::nullopt;
      return **id;
    });
    if (active)
      if (const auto path = company_db_path(state_.paths, *active)) file_check_.consider(*path);
    const auto month = month_before(local_today());
    if (!active || !month) {
      company_.reset();
      costs_.reset();
      return false;
    }
    if (active != company_ || !costs_ || costs_->month() != *month) {
      company_ = active;
      costs_.emplace(*month);
    } else {
      costs_->start_over();
    }
  }
  if (!company_ || !costs_) return false;
  const auto path = company_db_path(state_.paths, *company_);
  if (!path) return false;
  auto conn = state_.companies.use(*path, *company_);
  if (!conn) return false;
  // A failure ends the work until the next command: it is only an
  // optimisation, and the valuation replays what it finds missing.
  const auto more = costs_->keep_until(*conn, std::chrono::steady_clock::now() + budget);
  return more.value_or(false);
}

}  // namespace korva
