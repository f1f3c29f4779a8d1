// The two state objects the set-up step registers for the commands.
//
// AppState exists only when the master database opened; StartupState exists in
// every start that got past the data folder and tells the recovery screen what
// went wrong. Both live for the whole process.
#pragma once

#include <optional>
#include <string>

#include "core/app_paths.h"
#include "core/guarded.h"
#include "core/keyed_locks.h"
#include "db/company_connections.h"
#include "db/sqlite.h"

namespace korva {

struct StartupRecovery {
  std::string category;
  std::optional<std::string> company_name;
  std::string message;
  bool audit_available = false;
};

struct StartupState {
  AppPaths paths;
  std::optional<StartupRecovery> recovery;
};

// The master connection is opened without SQLite's own mutex, so every use
// goes through `master.lock()`. A command that throws while holding it only
// unwinds the lock (C++ has no poisoning); the transaction guards roll back.
//
// `companies` keeps one connection per company file; it is declared after
// the master connection, so it closes first.
struct AppState {
  AppPaths paths;
  Guarded<db::Connection> master;
  db::CompanyConnections companies;
  // PEM certificates the outside-gateway clients trust in place of the
  // system store. Only the in-process test application fills it, with its
  // fake gateway's throwaway CA; the shipped program has no setting,
  // variable or switch that reaches it, so there it stays empty.
  std::string gateway_test_ca_pem;
  // One e-Invoice or e-Way Bill generation per company voucher at a time,
  // across the command thread and the Team Mode server's: from the reuse
  // look-up to the insert, so a voucher never gets two GENERATED records.
  // Keys come from generation_lock_key.
  KeyedLocks compliance_generation;

  AppState(AppPaths p, db::Connection conn) : paths(std::move(p)), master(std::move(conn)) {}
};

// Runs `body` with the master connection, holding its mutex for the call.
// The one place the lock is taken for a command: lock order is master, then
// the session, never the other way round.
template <class F>
auto with_master(AppState& state, F&& body) {
  auto master = state.master.lock();
  return body(*master);
}

// As with_master, inside one write transaction on the master database.
template <class F>
auto in_master_transaction(AppState& state, F&& body) {
  auto master = state.master.lock();
  return db::in_transaction(*master, [&] { return body(*master); });
}

// What the host keeps for the commands: either may be missing.
struct ManagedState {
  AppState* app = nullptr;
  const StartupState* startup = nullptr;
};

}  // namespace korva
