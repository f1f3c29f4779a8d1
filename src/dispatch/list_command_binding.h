// Lists whose commands make their own checks, in their own order, and open
// their own connection (a master list that reads a connection of its own,
// so that no lock is held while a slow reader takes the reply). The reply is written as the rows are read, as a company
// list's is (bind_company_list), and whatever refuses before the first row
// still refuses.
//
//   Result<ListRows<db::Rows<AuditEntry>>> list_master_audit_log(AppState&);
//   bind_list_command(r, "list_master_audit_log", &list_master_audit_log);
#pragma once

#include "db/list_rows.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace detail {

template <RowSource S, class... A, size_t... I>
Reply call_app_list(const CommandSpec& spec, AppState& state, Result<ListRows<S>> (*op)(AppState&, A...),
                    const Payload& payload, std::index_sequence<I...>) {
  std::tuple<std::decay_t<A>...> values;
  std::string err;
  bool ok = (read_arg(std::get<I>(values), spec.name, spec.args[I].key, payload, err) && ...);
  if (!ok) return Reply::failure(err);
  return run_guarded([&] {
    auto reply = [&]() -> Result<Reply> {
      ListRows<S> list = TRY(op(state, std::get<I>(values)...));
      return stream_records(std::move(list.conn), std::move(list.rows));
    }();
    if (!reply) return Reply::failure(reply.error().message());
    return std::move(*reply);
  });
}

}  // namespace detail

template <RowSource S, class... A>
void bind_list_command(Registry& registry, std::string_view name, Result<ListRows<S>> (*op)(AppState&, A...)) {
  const CommandSpec& spec = detail::spec_for(name);
  check_binding(spec, StateKind::App, detail::param_kinds<A...>());
  registry.set_handler(name, [&spec, op](const ManagedState& ms, const Payload& p) {
    if (!ms.app) return Reply::failure(missing_state_text(spec.name));
    return detail::call_app_list(spec, *ms.app, op, p, std::index_sequence_for<A...>{});
  });
}

}  // namespace korva
