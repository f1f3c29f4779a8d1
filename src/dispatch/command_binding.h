// Binding a command function to its registry row.
//
//   Result<LoginResult> login(AppState&, const std::string& identifier, const std::string& password);
//   void register_session(Registry& r) { bind_command(r, "login", &login); }
//
// The function's parameter types choose the argument readers; the keys and
// their order come from the manifest, and the binding refuses a function
// whose parameters do not match the manifest row. The first parameter says
// which state the command reads: AppState&, const StartupState&, or none.
//
// Company and master commands bind their shared operation directly, with
// the command's traits on the row:
//
//   bind_company_command(r, "create_item", &insert_item,
//                        {.grant = Grant{Module::Items, Action::Create}, .writes = true});
//   bind_master_command(r, "list_users", &query_users, {});
//
// The one gate of every company command, in this order (the order most
// company commands share: who may ask is settled on the master file before
// the company's own file is touched, so a refused caller learns nothing of it):
//   0 the row's argument check (`.check_args`: a file that cannot be read
//     says so whoever asks);
//   1 a Team Mode client is refused ("Server connection is required to post
//     this voucher."), when the row says so;
//   2 the company registered and active ("Company <id> not found", before
//     anything is asked of the caller), a session, the global role's grant
//     (`.global_grant`), the user's membership and the row's grant, on the
//     master file;
//   3 the company's file opened for use (open_company_db);
//   4 the grants read from a stored row (a voucher's type picks its module)
//     or from the arguments, by the row's grant function, once the file is
//     open, asked in their order;
//   5 BEGIN IMMEDIATE when the command writes, the operation on that
//     connection, COMMIT; a failure rolls everything back. Work that must
//     follow the commit (an old file deleted, an outside service called)
//     goes through db::after_commit and is dropped with a rollback.
// An operation that reads the company's scope from the master file (its
// state, GSTIN, switches or years) takes the AppState form and reads it after
// the gate, the company's file still held.
// A command whose rows all live on the master file (the company's switches,
// its years, its images, who may open it) says `.master_file = true`: steps
// 2 and 5 run on the master connection, the company registered whether
// active or not (a deactivated company's settings stay editable), and its
// file is never opened. With a `.global_grant` and no row grant, a
// master-file command asks no membership (the installation's administrator
// manages a company's access without being a member).
// A command whose one argument is an `input` record carrying the company id
// binds with bind_company_input_command; an operation may answer its own
// Reply (a streamed one).
// Reads run without a write transaction. Inside the binding's transaction the
// voucher engine posts in a savepoint, so a posting command's own writes after
// the posting stand or fall with it. A master command's operation gets the
// master connection with its mutex held (and a write transaction when it
// writes) and makes its own checks, since their order differs from command to
// command.
#pragma once

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <vector>

#include "auth/company_gate.h"
#include "auth/team_client.h"
#include "core/app_error.h"
#include "db/permission_catalogue.h"
#include "dispatch/dispatcher.h"
#include "codec/json_writer.h"
#include "codec/record.h"
#include "db/row_source.h"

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
  if constexpr (std::is_same_v<R, Reply>) {
    return std::move(*result);  // an operation that writes its own reply (a streamed one)
  } else if constexpr (std::is_void_v<R>) {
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

// ---- company and master commands ----

// A check of a command's own arguments that runs before the gate: a file
// that cannot be read, or an argument that names nothing, says so whoever
// asks. It takes the operation's first arguments (not the company id), as
// many as it needs, declared as the operation declares them or all by const
// reference; the binding refuses any other form when the command is bound.
class ArgsCheck {
 public:
  ArgsCheck() = default;
  template <class... A>
  ArgsCheck(Status (*check)(A...)) : fn_(reinterpret_cast<void (*)()>(check)), type_(&typeid(check)) {}
  explicit operator bool() const { return fn_ != nullptr; }

  // The check on the call's read arguments; empty when the row has none.
  template <class... A>
  std::function<Status(std::tuple<std::decay_t<A>...>&)> on_args(std::string_view command) const {
    std::function<Status(std::tuple<std::decay_t<A>...>&)> check;
    if (!fn_) return check;
    [&]<size_t... K>(std::index_sequence<K...>) {
      (take_prefix<K, std::tuple<A...>, A...>(check), ...);
      (take_prefix<K, std::tuple<const std::decay_t<A>&...>, A...>(check), ...);
    }(std::make_index_sequence<sizeof...(A) + 1>{});
    if (!check)
      throw std::logic_error("command " + std::string(command) +
                             ": the argument check must take the operation's first arguments as it declares them");
    return check;
  }

 private:
  template <class Tuple, class Seq>
  struct Prefix;
  template <class Tuple, size_t... I>
  struct Prefix<Tuple, std::index_sequence<I...>> {
    using Fn = Status (*)(std::tuple_element_t<I, Tuple>...);
    template <class Values>
    static Status call(Fn fn, Values& values) {
      return fn(std::get<I>(values)...);
    }
  };

  template <size_t K, class Declared, class... A>
  void take_prefix(std::function<Status(std::tuple<std::decay_t<A>...>&)>& check) const {
    using P = Prefix<Declared, std::make_index_sequence<K>>;
    if (check || *type_ != typeid(typename P::Fn)) return;
    const auto fn = reinterpret_cast<typename P::Fn>(fn_);
    check = [fn](std::tuple<std::decay_t<A>...>& values) { return P::call(fn, values); };
  }

  void (*fn_)() = nullptr;
  const std::type_info* type_ = nullptr;
};

// What a company command needs besides the gate.
struct CompanyCommand {
  std::optional<Grant> grant;  // none: any member of the company may run it (or a grant function decides)
  bool writes = false;         // true: the operation runs in one write transaction
  bool refuses_team_client = false;  // true: a Team Mode client must post through its server
  // true: the operation gets the master connection (its mutex held, so an
  // AppState operation must not take it again) instead of the company's.
  bool master_file = false;
  // A grant of the user's global role (administration of the installation:
  // users, devices), asked once the session is known and before the
  // membership. A `.master_file` command with one asks no membership: an
  // administrator who is no member manages the company's access.
  std::optional<Grant> global_grant;
  // Run on the arguments before anything else of the gate.
  ArgsCheck check_args;
};

// The gate a company command was bound with, kept so the rows can be read
// back and checked.
struct CompanyGate {
  std::optional<Grant> grant;    // the row's fixed grant
  bool grant_from_call = false;  // the grant is read from the arguments or a stored row
  bool writes = false;
  bool refuses_team_client = false;
  bool master_file = false;
  std::optional<Grant> global_grant;
  bool checks_args = false;
  bool company_in_input = false;  // the company id is a field of the `input` record
};

// The gate of a command bound through the company binding; none for any
// other command.
const CompanyGate* registered_company_gate(std::string_view name);

// What a master command needs.
struct MasterCommand {
  bool writes = false;
};

// The grants read from the call (its arguments, or a stored row on the
// opened connection), asked in their order; none when the row they would
// be read from is not there, so the operation answers for itself (usually
// "not found").
using GrantOfCall = std::function<Result<std::vector<Grant>>(const db::Connection&)>;

// Steps 1 to 4 of the gate: the company connection for a command.
Result<db::Connection> open_company_for_command(AppState& state, std::string_view company_id,
                                                const CompanyCommand& traits, const GrantOfCall& grant_of = {});

// Step 2 of the gate for a `.master_file` command, on the master connection
// (the caller holds its mutex): the company registered, active or not
// (NotFound "Company <id> not found"), then the session, the global grant,
// the membership and the row's grant.
Status check_master_file_gate(const db::Connection& master, std::string_view company_id,
                              const CompanyCommand& traits);

// The grant function of a row: it gets the connection, the company id and the
// command's own arguments, as the operation does, and answers one grant
// (std::optional<Grant>) or several (std::vector<Grant>, asked in order).
template <class Answer>
concept GrantAnswer = std::same_as<Answer, std::optional<Grant>> || std::same_as<Answer, std::vector<Grant>>;

template <class Answer, class... A>
using GrantOf = Result<Answer> (*)(const db::Connection&, std::string_view, A...);

namespace detail {

inline std::vector<Grant> grant_list(std::optional<Grant> grant) {
  if (grant) return {*grant};
  return {};
}
inline std::vector<Grant> grant_list(std::vector<Grant> grants) { return grants; }

// The grant function bound to the call's arguments, for the gate's step 4.
template <class Grants, class Values, size_t... I>
GrantOfCall grant_of_call(const Grants& grant_of, std::string_view company_id, const Values& values,
                          std::index_sequence<I...>) {
  if constexpr (std::is_same_v<Grants, std::nullptr_t>) {
    return {};
  } else {
    if (!grant_of) return {};
    return [&grant_of, company_id, &values](const db::Connection& conn) -> Result<std::vector<Grant>> {
      return grant_list(TRY(grant_of(conn, company_id, std::get<I>(values)...)));
    };
  }
}


template <class F>
auto run_with_traits(const db::Connection& conn, bool writes, F&& body) -> decltype(body()) {
  if (!writes) return body();
  return db::in_transaction(conn, body);
}

// A company command's arguments: the company id first, then the operation's
// own, each by its manifest key.
template <class... V, size_t... I>
bool read_company_args(const CommandSpec& spec, const Payload& payload, std::string& company_id,
                       std::tuple<V...>& values, std::string& err, std::index_sequence<I...>) {
  return read_arg(company_id, spec.name, spec.args[0].key, payload, err) &&
         (read_arg(std::get<I>(values), spec.name, spec.args[I + 1].key, payload, err) && ...);
}

// `op(state, conn, company_id, args...)` through the gate, the arguments
// already read.
template <class R, class Op, class Grants, class Check, class... V, size_t... I>
Reply run_company(AppState& state, const Op& op, const Grants& grant_of, const Check& check,
                  const CompanyCommand& traits, std::string_view company_id, std::tuple<V...>& values,
                  std::index_sequence<I...>) {
  return run_guarded([&] {
    auto body = [&]() -> Result<R> {
      if (check) TRY_OK(check(values));
      if (traits.master_file) {
        if (traits.refuses_team_client) TRY_OK(ensure_not_team_client(state));
        return with_master(state, [&](const db::Connection& master) -> Result<R> {
          TRY_OK(check_master_file_gate(master, company_id, traits));
          return run_with_traits(master, traits.writes,
                                 [&] { return op(state, master, company_id, std::move(std::get<I>(values))...); });
        });
      }
      auto conn = TRY(open_company_for_command(state, company_id, traits,
                                               grant_of_call(grant_of, company_id, values, std::index_sequence<I...>{})));
      return run_with_traits(conn, traits.writes,
                             [&] { return op(state, conn, company_id, std::move(std::get<I>(values))...); });
    };
    return to_reply(body());
  });
}

template <class R, class Op, class Grants, class Check, class... V, size_t... I>
Reply call_company(const CommandSpec& spec, AppState& state, const Op& op, const Grants& grant_of, const Check& check,
                   const CompanyCommand& traits, const Payload& payload, std::index_sequence<I...>) {
  std::string company_id;
  std::tuple<V...> values;
  std::string err;
  if (!read_company_args(spec, payload, company_id, values, err, std::index_sequence<I...>{}))
    return Reply::failure(err);
  return run_company<R>(state, op, grant_of, check, traits, company_id, values, std::index_sequence<I...>{});
}

// The same for a command whose one argument is an `input` record carrying
// the company id.
template <class R, class Op, class Grants, class Check, class Input>
Reply call_company_input(const CommandSpec& spec, AppState& state, const Op& op, const Grants& grant_of,
                         const Check& check, const CompanyCommand& traits, const Payload& payload) {
  std::tuple<Input> values;
  std::string err;
  if (!read_arg(std::get<0>(values), spec.name, spec.args[0].key, payload, err)) return Reply::failure(err);
  const std::string company_id = std::get<0>(values).company_id;
  return run_company<R>(state, op, grant_of, check, traits, company_id, values, std::index_sequence<0>{});
}

template <class R, class... A, size_t... I>
Reply call_master(const CommandSpec& spec, AppState& state, Result<R> (*op)(const db::Connection&, A...),
                  const MasterCommand& traits, const Payload& payload, std::index_sequence<I...>) {
  std::tuple<std::decay_t<A>...> values;
  std::string err;
  bool ok = (read_arg(std::get<I>(values), spec.name, spec.args[I].key, payload, err) && ...);
  if (!ok) return Reply::failure(err);
  return run_guarded([&] {
    return to_reply(with_master(state, [&](const db::Connection& master) {
      return run_with_traits(master, traits.writes, [&] { return op(master, std::move(std::get<I>(values))...); });
    }));
  });
}

// Records a company command's gate, for the rows to be read back.
void record_company_gate(std::string_view name, const CompanyCommand& traits, bool grant_from_call,
                         bool company_in_input = false);

// The checks every company row makes when it is bound.
template <class Grants>
bool grant_from_call_of(const CommandSpec& spec, const Grants& grant_of, const CompanyCommand& traits) {
  bool from_call = false;
  if constexpr (!std::is_same_v<Grants, std::nullptr_t>) from_call = grant_of != nullptr;
  if (from_call && traits.master_file)
    throw std::logic_error("command " + spec.name + " reads no stored row: a master-file gate takes the row's grant");
  return from_call;
}

template <class R, class Op, class Grants, class... A>
void bind_company(Registry& registry, std::string_view name, Op op, Grants grant_of, CompanyCommand traits) {
  const CommandSpec& spec = spec_for(name);
  check_binding(spec, StateKind::App, param_kinds<std::string, A...>());
  const bool from_call = grant_from_call_of(spec, grant_of, traits);
  auto check = traits.check_args.template on_args<A...>(spec.name);
  record_company_gate(name, traits, from_call);
  registry.set_handler(name, [&spec, op, grant_of, check, traits](const ManagedState& ms, const Payload& p) {
    if (!ms.app) return Reply::failure(missing_state_text(spec.name));
    return call_company<R, Op, Grants, decltype(check), std::decay_t<A>...>(spec, *ms.app, op, grant_of, check, traits,
                                                                            p, std::index_sequence_for<A...>{});
  });
}

template <class R, class Op, class Grants, class Input>
void bind_company_input(Registry& registry, std::string_view name, Op op, Grants grant_of, CompanyCommand traits) {
  const CommandSpec& spec = spec_for(name);
  check_binding(spec, StateKind::App, param_kinds<Input>());
  const bool from_call = grant_from_call_of(spec, grant_of, traits);
  auto check = traits.check_args.template on_args<const Input&>(spec.name);
  record_company_gate(name, traits, from_call, true);
  registry.set_handler(name, [&spec, op, grant_of, check, traits](const ManagedState& ms, const Payload& p) {
    if (!ms.app) return Reply::failure(missing_state_text(spec.name));
    return call_company_input<R, Op, Grants, decltype(check), Input>(spec, *ms.app, op, grant_of, check, traits, p);
  });
}

}  // namespace detail

// A company command: the manifest row's first argument is the company id,
// the rest are the operation's own.
template <class R, class... A>
void bind_company_command(Registry& registry, std::string_view name,
                          Result<R> (*op)(const db::Connection&, std::string_view, A...), CompanyCommand traits) {
  auto call = [op](AppState&, const db::Connection& conn, std::string_view id, auto&&... args) {
    return op(conn, id, std::forward<decltype(args)>(args)...);
  };
  detail::bind_company<R, decltype(call), std::nullptr_t, A...>(registry, name, call, nullptr, traits);
}

// The same, with the grant read from the call by `grant_of` (the row's
// `grant` stays empty).
template <class R, class... A, GrantAnswer Answer, class... G>
void bind_company_command(Registry& registry, std::string_view name,
                          Result<R> (*op)(const db::Connection&, std::string_view, A...), CompanyCommand traits,
                          GrantOf<Answer, G...> grant_of) {
  static_assert(sizeof...(A) == sizeof...(G), "the grant function takes the operation's arguments");
  auto call = [op](AppState&, const db::Connection& conn, std::string_view id, auto&&... args) {
    return op(conn, id, std::forward<decltype(args)>(args)...);
  };
  detail::bind_company<R, decltype(call), GrantOf<Answer, G...>, A...>(registry, name, call, grant_of, traits);
}

// A company command whose operation also reads the installation's state (the
// master file's company scope, the jobs a posting queues); it runs inside the
// same gate and transaction.
template <class R, class... A>
void bind_company_command(Registry& registry, std::string_view name,
                          Result<R> (*op)(AppState&, const db::Connection&, std::string_view, A...),
                          CompanyCommand traits) {
  detail::bind_company<R, decltype(op), std::nullptr_t, A...>(registry, name, op, nullptr, traits);
}

template <class R, class... A, GrantAnswer Answer, class... G>
void bind_company_command(Registry& registry, std::string_view name,
                          Result<R> (*op)(AppState&, const db::Connection&, std::string_view, A...),
                          CompanyCommand traits, GrantOf<Answer, G...> grant_of) {
  static_assert(sizeof...(A) == sizeof...(G), "the grant function takes the operation's arguments");
  detail::bind_company<R, decltype(op), GrantOf<Answer, G...>, A...>(registry, name, op, grant_of, traits);
}

// A company command whose one argument is an `input` record that carries
// the company id (its `company_id` field): the same gate, on that id.
//
//   bind_company_input_command(r, "update_compliance_settings", &update_compliance_settings,
//                              {.grant = Grant{Module::ComplianceSettings, Action::Edit}});
template <class R, class Input>
void bind_company_input_command(Registry& registry, std::string_view name,
                                Result<R> (*op)(const db::Connection&, std::string_view, const Input&),
                                CompanyCommand traits) {
  auto call = [op](AppState&, const db::Connection& conn, std::string_view id, const Input& input) {
    return op(conn, id, input);
  };
  detail::bind_company_input<R, decltype(call), std::nullptr_t, Input>(registry, name, call, nullptr, traits);
}

// ---- lists written as their rows are read ----

namespace detail {

// Sends what `w` holds into `sink` and empties it, keeping its place in the
// document.
Status send_written(ByteSink& sink, JsonWriter& w);

// Writes a JSON array into `w`, sending the text on about every 64 KB.
// `write_next` writes the current element and moves to the next, answering
// whether there is one; `any` says whether there is a first.
Status write_array(ByteSink& sink, JsonWriter& w, bool any, const std::function<Result<bool>(JsonWriter&)>& write_next);

// Writes the object `record` (described by `desc`) as its own encoder would,
// but its one field of kind `rows_kind` by `write_rows`: the fields before
// it first, then the rows as they are read, then the fields after it, which
// are read only once the last row has been.
Status write_object_around_rows(ByteSink& sink, const codec::RecordDesc& desc, const void* record,
                                std::string_view rows_kind, const std::function<Status(JsonWriter&)>& write_rows);

// The reply of a list: its first row is read here, so an error of the query
// or of that row still answers the call as a refusal; the rest is read as
// the reply is written. The writer keeps the company's connection (its use
// by this command) until the last row has been written. A reader that
// carries its reply object is written as that object with the rows in
// their place.
template <RowSource S>
Result<Reply> stream_records(db::Connection conn, S rows) {
  using R = row_of<S>;
  struct Open {
    db::Connection conn;  // declared first: let go after the reader
    S rows;
    R record{};
    bool any = false;
  };
  auto open = std::make_unique<Open>(Open{std::move(conn), std::move(rows)});
  open->any = TRY(open->rows.next(open->record));
  return Reply::streamed([open = std::move(open)](ByteSink& sink) -> Status {
    auto write_rows = [&](JsonWriter& w) -> Status {
      return write_array(sink, w, open->any, [&](JsonWriter& row) -> Result<bool> {
        codec::FieldCodec<R>::encode(row, open->record);
        return open->rows.next(open->record);
      });
    };
    if constexpr (RowsOfObject<S>) {
      using Object = object_of<S>;
      return write_object_around_rows(sink, codec::record_desc<Object>(), &open->rows.object(),
                                      codec::FieldCodec<std::vector<R>>::kind(), write_rows);
    } else {
      JsonWriter w;
      TRY_OK(write_rows(w));
      return send_written(sink, w);
    }
  });
}

template <RowSource S, class Grants, class... A, size_t... I>
Reply call_company_list(const CommandSpec& spec, AppState& state,
                        Result<S> (*op)(const db::Connection&, std::string_view, A...),
                        const Grants& grant_of, const CompanyCommand& traits, const Payload& payload,
                        std::index_sequence<I...>) {
  std::string company_id;
  std::tuple<std::decay_t<A>...> values;
  std::string err;
  if (!read_company_args(spec, payload, company_id, values, err, std::index_sequence<I...>{}))
    return Reply::failure(err);
  return run_guarded([&] {
    auto reply = [&]() -> Result<Reply> {
      auto conn = TRY(open_company_for_command(state, company_id, traits,
                                               grant_of_call(grant_of, company_id, values, std::index_sequence<I...>{})));
      auto rows = TRY(op(conn, company_id, std::move(std::get<I>(values))...));
      return stream_records(std::move(conn), std::move(rows));
    }();
    if (!reply) return Reply::failure(reply.error().message());
    return std::move(*reply);
  });
}

template <RowSource S, class Grants, class... A>
void bind_list(Registry& registry, std::string_view name,
               Result<S> (*op)(const db::Connection&, std::string_view, A...), Grants grant_of,
               CompanyCommand traits) {
  const CommandSpec& spec = spec_for(name);
  if (traits.writes || traits.master_file || traits.check_args)
    throw std::logic_error("command " + spec.name + " is a list of the company's file: it cannot write or check first");
  check_binding(spec, StateKind::App, param_kinds<std::string, A...>());
  bool from_call = false;
  if constexpr (!std::is_same_v<Grants, std::nullptr_t>) from_call = grant_of != nullptr;
  record_company_gate(name, traits, from_call);
  registry.set_handler(name, [&spec, op, grant_of, traits](const ManagedState& ms, const Payload& p) {
    if (!ms.app) return Reply::failure(missing_state_text(spec.name));
    return call_company_list(spec, *ms.app, op, grant_of, traits, p, std::index_sequence_for<A...>{});
  });
}

}  // namespace detail

// A company list: the operation prepares the query and hands back a reader
// of its rows (db::Rows, or a report's reader: a RowSource), and the reply's
// JSON array is written while they are read, by the record's own encoder,
// exactly as the whole list would be written. A reader that carries its
// reply object (a statement's balances around its rows) is written as that
// object, exactly as the whole object would be.
// The arguments, the gate, the grant, the query and its first row are all
// settled before the reply starts, so every refusal stays what it was; only
// a database error on a later row can cut a sent reply short. Lists only
// read: a writing traits row is a wiring fault.
//
//   bind_company_list(r, "list_items", &query_items, {});
template <RowSource S, class... A>
void bind_company_list(Registry& registry, std::string_view name,
                       Result<S> (*op)(const db::Connection&, std::string_view, A...), CompanyCommand traits) {
  detail::bind_list(registry, name, op, nullptr, traits);
}

// The same, with the grant read from the call by `grant_of` (a list whose
// module follows its voucher type argument).
template <RowSource S, class... A, GrantAnswer Answer, class... G>
void bind_company_list(Registry& registry, std::string_view name,
                       Result<S> (*op)(const db::Connection&, std::string_view, A...), CompanyCommand traits,
                       GrantOf<Answer, G...> grant_of) {
  static_assert(sizeof...(A) == sizeof...(G), "the grant function takes the operation's arguments");
  detail::bind_list(registry, name, op, grant_of, traits);
}

template <class R, class... A>
void bind_master_command(Registry& registry, std::string_view name, Result<R> (*op)(const db::Connection&, A...),
                         MasterCommand traits) {
  const CommandSpec& spec = detail::spec_for(name);
  check_binding(spec, StateKind::App, detail::param_kinds<A...>());
  registry.set_handler(name, [&spec, op, traits](const ManagedState& ms, const Payload& p) {
    if (!ms.app) return Reply::failure(missing_state_text(spec.name));
    return detail::call_master(spec, *ms.app, op, traits, p, std::index_sequence_for<A...>{});
  });
}

}  // namespace korva
