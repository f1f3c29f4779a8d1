#include "dispatch/command_binding.h"

namespace korva {

Result<db::Connection> open_company_for_command(AppState& state, std::string_view company_id,
                                                const CompanyCommand& traits) {
  if (traits.grant) return open_company_db_with_permission(state, company_id, *traits.grant);
  return open_company_db(state, company_id);
}

namespace detail {

// Big enough that a socket write carries many rows, small enough that a
// list of any length costs the same memory.
constexpr size_t kFlushBytes = 64 * 1024;

Status write_array(ByteSink& sink, bool any, const std::function<Result<bool>(JsonWriter&)>& write_next) {
  JsonWriter w;
  auto send = [&]() -> Status {
    if (!sink.write(w.str())) return std::unexpected(AppError::db("the reply could not be sent"));
    w.clear_written();
    return {};
  };
  w.begin_array();
  for (bool more = any; more;) {
    more = TRY(write_next(w));
    if (w.str().size() >= kFlushBytes) TRY_OK(send());
  }
  w.end_array();
  return send();
}

}  // namespace detail

}  // namespace korva
