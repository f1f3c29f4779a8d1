// Binding a command function to its registry row.
//
//   Result<LoginResult> login(AppState&, const std::string& identifier, const std::string& password);
//   void register_session(Registry& r) { bind_command(r, "login", &login); }
//
// The function's parameter types choose the argument readers; the keys and
// their order come from the manifest, and the binding refuses a function
// whose parameters do not match the manifest row. The first parameter says
// which state the command reads: AppState&, const StartupState&, or none.
#pragma once

#include <exception>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "core/app_error.h"
#include "dispatch/dispatcher.h"
#include "codec/record.h"

namespace korva {

// Reads one argument into `out`; on failure sets `err` to the reply text.
template <class T>
bool read_arg(T& out, std::string_view command, std::string_view key, const Payload& payload, std::string& err) {
  if (payload.bytes) {
    err = invalid_args_text(key, command,
                            "command " + std::string(command) + " expected a value for key " + std::string(key) +
                                " but the IPC call used a bytes payload");
    return false;
  }
  const nlohmann::json* value = nullptr;
  if (payload.value.is_object()) {
    auto it = payload.value.find(std::string(key));
    if (it != payload.value.end()) value = &*it;
  }
  if (!value) {
    if constexpr (requires { typename T::value_type; out.has_value(); }) {
      out.reset();  // an optional argument that is absent is not given
      return true;
    } else {
      err = invalid_args_text(key, command,
                              "command " + std::string(command) + " missing required key " + std::string(key));
      return false;
    }
  }
  std::string reason;
  if (!codec::FieldCodec<T>::decode(out, *value, reason)) {
    err = invalid_args_text(key, command, reason);
    return false;
  }
  return true;
}

template <class T>
std::string manifest_kind_of() {
  if constexpr (requires(T t) { t.has_value(); typename T::value_type; })
    return codec::FieldCodec<typename T::value_type>::kind();
  else
    return codec::FieldCodec<T>::kind();
}

template <class T>
constexpr bool is_optional_arg() {
  return requires(T t) { t.has_value(); typename T::value_type; };
}

// Throws when the bound function's parameters differ from the manifest row.
void check_binding(const CommandSpec& spec, StateKind state, const std::vector<std::pair<std::string, bool>>& params);

template <class R>
Reply to_reply(Result<R>&& result) {
  if (!result) return Reply::failure(result.error().message());
  if constexpr (std::is_void_v<R>) {
    return Reply::success("null");
  } else {
    return Reply::success(codec::encode_json(*result));
  }
}

// Runs a command body, turning a stray exception into the Db error: a bug
// must not leave the call unanswered or take the process down.
template <class F>
Reply run_guarded(F&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return Reply::failure(AppError::db(e.what()).message());
  } catch (...) {
    return Reply::failure(AppError::db("unknown exception").message());
  }
}

namespace detail {

template <class State, class R, class... A, size_t... I>
Reply call_with_args(const CommandSpec& spec, State* state, Result<R> (*fn)(State&, A...), const Payload& payload,
                     std::index_sequence<I...>) {
  std::tuple<std::decay_t<A>...> values;
  std::string err;
  bool ok = (read_arg(std::get<I>(values), spec.name, spec.args[I].key, payload, err) && ...);
  if (!ok) return Reply::failure(err);
  return run_guarded([&] { return to_reply(fn(*state, std::get<I>(values)...)); });
}

template <class R, class... A, size_t... I>
Reply call_stateless(const CommandSpec& spec, Result<R> (*fn)(A...), const Payload& payload, std::index_sequence<I...>) {
  std::tuple<std::decay_t<A>...> values;
  std::string err;
  bool ok = (read_arg(std::get<I>(values), spec.name, spec.args[I].key, payload, err) && ...);
  if (!ok) return Reply::failure(err);
  return run_guarded([&] { return to_reply(fn(std::get<I>(values)...)); });
}

template <class... A>
std::vector<std::pair<std::string, bool>> param_kinds() {
  return {{manifest_kind_of<std::decay_t<A>>(), is_optional_arg<std::decay_t<A>>()}...};
}

const CommandSpec& spec_for(std::string_view name);

}  // namespace detail

template <class R, class... A>
void bind_command(Registry& registry, std::string_view name, Result<R> (*fn)(AppState&, A...)) {
  const CommandSpec& spec = detail::spec_for(name);
  check_binding(spec, StateKind::App, detail::param_kinds<A...>());
  registry.set_handler(name, [&spec, fn](const ManagedState& ms, const Payload& p) {
    if (!ms.app) return Reply::failure(missing_state_text(spec.name));
    return detail::call_with_args(spec, ms.app, fn, p, std::index_sequence_for<A...>{});
  });
}

template <class R, class... A>
void bind_command(Registry& registry, std::string_view name, Result<R> (*fn)(const StartupState&, A...)) {
  const CommandSpec& spec = detail::spec_for(name);
  check_binding(spec, StateKind::Startup, detail::param_kinds<A...>());
  registry.set_handler(name, [&spec, fn](const ManagedState& ms, const Payload& p) {
    if (!ms.startup) return Reply::failure(missing_state_text(spec.name));
    return detail::call_with_args(spec, ms.startup, fn, p, std::index_sequence_for<A...>{});
  });
}

// A command that reads no state (it still answers when the master database
// did not open).
template <class R, class... A>
void bind_stateless_command(Registry& registry, std::string_view name, Result<R> (*fn)(A...)) {
  const CommandSpec& spec = detail::spec_for(name);
  check_binding(spec, StateKind::None, detail::param_kinds<A...>());
  registry.set_handler(name, [&spec, fn](const ManagedState&, const Payload& p) {
    return detail::call_stateless(spec, fn, p, std::index_sequence_for<A...>{});
  });
}

}  // namespace korva
