// Reading a whole audit log and writing the reply: the Activity list and the
// audit screen ask for every row of a log that only ever grows.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/app_paths.h"
#include "codec/record.h"
#include "auth/user_records.h"
#include "core/uuid.h"
#include "auth/audit_log.h"
#include "db/master_db.h"

namespace korva::audit_log_bench {
namespace {

void ListMasterAuditLog(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("korva-bench-" + new_uuid_v4());
  std::filesystem::create_directories(dir);
  auto app = open_master_db(*resolve_app_paths(dir));
  if (!app) {
    state.SkipWithError("master database did not open");
    return;
  }
  {
    auto master = (*app)->master.lock();
    auto tx = db::Transaction::begin(*master);
    for (int64_t i = 0; i < state.range(0); ++i)
      (void)write_audit_log_as(*master, "asha@example.in", std::nullopt, "USER", new_uuid_v4(), "LOGIN_SUCCESS",
                                   "Login from Front Desk");
    (void)tx->commit();
  }
  for (auto _ : state) {
    auto master = (*app)->master.lock();
    auto rows = list_audit_log(*master);
    benchmark::DoNotOptimize(codec::encode_json(*rows));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  app->reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(ListMasterAuditLog)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korva::audit_log_bench
