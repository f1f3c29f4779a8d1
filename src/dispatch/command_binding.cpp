#include "dispatch/command_binding.h"

#include <unordered_map>

#include "auth/access.h"

namespace korva {

Result<db::Connection> open_company_for_command(AppState& state, std::string_view company_id,
                                                const CompanyCommand& traits, const GrantOfCall& grant_of) {
  if (traits.refuses_team_client) TRY_OK(ensure_not_team_client(state));
  // The row's grant is asked on the master file, before the company's own
  // file is touched: a refused caller learns nothing of it.
  if (traits.grant || traits.global_grant)
    TRY_OK(with_master(state, [&](const db::Connection& master) -> Status {
      // An unknown or inactive company is refused by the gate below.
      if (!ensure_company_active(master, company_id)) return {};
      if (traits.global_grant) TRY_OK(require_permission(master, *traits.global_grant));
      if (traits.grant) return require_company_permission(master, company_id, *traits.grant);
      return {};
    }));
  auto conn = TRY(open_company_db(state, company_id));
  if (grant_of)
    for (const Grant& grant : TRY(grant_of(conn))) TRY_OK(require_company_permission(state, company_id, grant));
  return conn;
}

Status check_master_file_gate(const db::Connection& master, std::string_view company_id,
                              const CompanyCommand& traits) {
  TRY_OK(ensure_company_registered(master, company_id));
  if (traits.global_grant) {
    TRY_OK(require_permission(master, *traits.global_grant));
    if (!traits.grant) return {};  // installation administration: no membership asked
  }
  if (traits.grant) return require_company_permission(master, company_id, *traits.grant);
  return require_company_access(master, company_id);
}

namespace detail {
std::unordered_map<std::string, CompanyGate>& company_gates();
}  // namespace detail

const CompanyGate* registered_company_gate(std::string_view name) {
  const auto& gates = detail::company_gates();
  auto it = gates.find(std::string(name));
  return it == gates.end() ? nullptr : &it->second;
}

namespace detail {

std::unordered_map<std::string, CompanyGate>& company_gates() {
  static std::unordered_map<std::string, CompanyGate> gates;
  return gates;
}

void record_company_gate(std::string_view name, const CompanyCommand& traits, bool grant_from_call,
                         bool company_in_input) {
  company_gates().insert_or_assign(
      std::string(name), CompanyGate{traits.grant, grant_from_call, traits.writes, traits.refuses_team_client,
                                     traits.master_file, traits.global_grant, static_cast<bool>(traits.check_args),
                                     company_in_input});
}

// Big enough that a socket write carries many rows, small enough that a
// list of any length costs the same memory.
constexpr size_t kFlushBytes = 64 * 1024;

Status send_written(ByteSink& sink, JsonWriter& w) {
  if (!sink.write(w.str())) return std::unexpected(AppError::db("the reply could not be sent"));
  w.clear_written();
  return {};
}

Status write_array(ByteSink& sink, JsonWriter& w, bool any, const std::function<Result<bool>(JsonWriter&)>& write_next) {
  w.begin_array();
  for (bool more = any; more;) {
    more = TRY(write_next(w));
    if (w.str().size() >= kFlushBytes) TRY_OK(send_written(sink, w));
  }
  w.end_array();
  return {};
}

Status write_object_around_rows(ByteSink& sink, const codec::RecordDesc& desc, const void* record,
                                std::string_view rows_kind, const std::function<Status(JsonWriter&)>& write_rows) {
  JsonWriter w;
  w.begin_object();
  bool rows_written = false;
  for (const codec::FieldDesc& f : desc.fields) {
    if (f.presence == codec::Presence::Flatten) {
      codec::encode_record_fields(*f.inner(), w, f.inner_ptr(const_cast<void*>(record)));
      continue;
    }
    w.key(f.name);
    if (!rows_written && f.kind() == rows_kind) {
      TRY_OK(write_rows(w));
      rows_written = true;
    } else {
      f.encode(w, record);
    }
  }
  // A reply object without its rows field is a wiring fault, never a reply.
  if (!rows_written) return std::unexpected(AppError::db(std::string(desc.name) + " has no field for its rows"));
  w.end_object();
  return send_written(sink, w);
}

}  // namespace detail

}  // namespace korva
