#include "commands/backup/restore.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>

#include "auth/access.h"
#include "auth/audit_log.h"
#include "auth/session.h"
#include "codec/strict_json.h"
#include "commands/backup/backup.h"
#include "commands/backup/backup_guards.h"
#include "core/fs_ops.h"
#include "core/uuid.h"
#include "db/company_db.h"
#include "db/migrate.h"
#include "db/migration.h"
#include "db/writer_pause.h"
#include "dispatch/command_binding.h"
#include "reports/data_integrity.h"

namespace korva {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStartedSummary = "Restore validation started";
constexpr std::string_view kFailedSummary =
    "Restore failed during validation, staging, integrity check, swap, reopen, or rollback";

// The journal in the data folder. It is written whole under the draft name
// and then renamed, so a journal that exists is never half-written; at the
// commit point it is renamed to the complete name.
constexpr std::string_view kJournalDraft = ".restore-journal.draft";
constexpr std::string_view kJournal = ".restore-journal";
constexpr std::string_view kJournalComplete = ".restore-journal-complete";

// One database file the restore installs. Paths are relative to the data
// folder, so a journal still means the same files if the folder is moved.
struct RestoreMove {
  std::string live;    // where the program opens the file
  std::string staged;  // the backup's checked copy; right after the exchange, the previous file
  std::string saved;   // where the previous file waits, in the rollback folder
  bool had_previous = false;
  // The staged copy's identity: the file at `live` is the backup's exactly
  // when it has this one, whatever step a crash stopped at.
  uint64_t staged_device = 0;
  uint64_t staged_inode = 0;
};
KORVA_RECORD(RestoreMove, FIELD(live), FIELD(staged), FIELD(saved), FIELD(had_previous), FIELD(staged_device),
             FIELD(staged_inode))

struct RestoreJournal {
  std::string stage_dir;
  std::string rollback_dir;
  std::vector<RestoreMove> moves;
};
KORVA_RECORD(RestoreJournal, FIELD(stage_dir), FIELD(rollback_dir), FIELD(moves))

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The entry at the path, none when nothing is there; any other failure to
// read it is an error, so a live file is never taken for absent.
Result<std::optional<FileIdentity>> identity_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0)
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  if (errno == ENOENT) return std::nullopt;
  return io_error("cannot read " + path.string());
}

constexpr std::array<std::string_view, 3> kSideSuffixes = {"-wal", "-shm", "-journal"};

fs::path side_file(const fs::path& db, std::string_view suffix) { return fs::path(db.string() + std::string(suffix)); }

bool has_side_files(const fs::path& db) {
  // An entry that cannot be looked at counts as present.
  return std::any_of(kSideSuffixes.begin(), kSideSuffixes.end(), [&](std::string_view suffix) {
    std::error_code ec;
    return fs::symlink_status(side_file(db, suffix), ec).type() != fs::file_type::not_found;
  });
}

Status remove_side_files(const fs::path& db) {
  for (auto suffix : kSideSuffixes) TRY_OK(FsOps::remove_tree(side_file(db, suffix)));
  return {};
}

// SQLite takes a log it finds beside a path for the log of whatever file is
// there, so none may stand beside a file that is about to move. A log a crash
// left, or the empty one a read-only check leaves, is folded back into its
// own file by one read-write opening: the last connection to close removes it.
Status settle_side_files(const fs::path& db) {
  if (!has_side_files(db)) return {};
  { TRY(db::Connection::open_configured(db, db::kOpenReadWrite)); }
  if (has_side_files(db)) return io_error("a log that cannot be folded stands beside " + db.string());
  return {};
}

std::unexpected<AppError> restore_failed() { return validation_error(std::string(kRestoreFailedMessage)); }

// A relative path that stays inside the data folder.
bool stays_inside(const std::string& relative) {
  const fs::path p(relative);
  if (relative.empty() || p.is_absolute()) return false;
  return std::none_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; });
}

std::optional<RestoreJournal> read_journal(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto value = codec::parse_strict_json(text);
  if (!value) return std::nullopt;
  RestoreJournal journal;
  std::string err;
  if (!codec::decode_record(codec::record_desc<RestoreJournal>(), &journal, *value, err)) return std::nullopt;
  bool inside = stays_inside(journal.stage_dir) && stays_inside(journal.rollback_dir);
  for (const auto& move : journal.moves)
    inside = inside && stays_inside(move.live) && stays_inside(move.staged) && stays_inside(move.saved);
  if (!inside) return std::nullopt;
  return journal;
}

Status write_journal(const fs::path& data_dir, const RestoreJournal& journal) {
  const fs::path draft = data_dir / kJournalDraft;
  TRY_OK(FsOps::write_file(draft, codec::encode_json(journal)));
  TRY_OK(FsOps::rename_noreplace(draft, data_dir / kJournal));
  return FsOps::sync_dir(data_dir);
}

// Puts back, from the last move to the first, every previous file whose
// place the backup's copy took; the backup's copy and its side files go.
// Safe to run again after it stopped anywhere.
Status roll_back_moves(const fs::path& data_dir, const RestoreJournal& journal) {
  for (auto move = journal.moves.rbegin(); move != journal.moves.rend(); ++move) {
    const fs::path live = data_dir / move->live;
    const auto now_there = TRY(identity_of(live));
    if (!now_there || *now_there != FileIdentity{move->staged_device, move->staged_inode}) continue;
    TRY_OK(remove_side_files(live));
    if (move->had_previous) {
      // Between the exchange and the move into the rollback folder, the
      // previous file is still at the staged path.
      fs::path previous = data_dir / move->saved;
      if (!TRY(identity_of(previous))) previous = data_dir / move->staged;
      TRY_OK(FsOps::exchange(previous, live));
      TRY_OK(FsOps::sync_dir(live.parent_path()));
      TRY_OK(FsOps::remove_tree(previous));
    } else {
      TRY_OK(FsOps::remove_tree(live));
    }
    TRY_OK(FsOps::sync_dir(live.parent_path()));
  }
  return {};
}

// The journal's working folders and then the journal itself. A folder that
// cannot be removed now keeps the journal, so the next start removes it: a
// rollback folder that no journal names is never deleted.
void finish_journal(const fs::path& data_dir, const RestoreJournal& journal, std::string_view journal_name) {
  if (!FsOps::remove_tree(data_dir / journal.stage_dir) || !FsOps::remove_tree(data_dir / journal.rollback_dir)) return;
  (void)FsOps::remove_tree(data_dir / journal_name);
  (void)FsOps::sync_dir(data_dir);
}

// A complete journal whose clean-up failed earlier in this run of the
// program: its folders go now, so the commit of the next restore can take
// the journal's name.
void finish_earlier_restore(const fs::path& data_dir) {
  std::error_code ec;
  if (!fs::exists(data_dir / kJournalComplete, ec)) return;
  if (auto journal = read_journal(data_dir / kJournalComplete)) finish_journal(data_dir, *journal, kJournalComplete);
}

// Every company the backup's own "master.db" registers must be in its
// manifest, or the restored master would list a company without a file.
// The master is small: checked before it is read, as it may come from elsewhere.
Status check_backup_is_whole(const fs::path& folder, const BackupManifest& manifest) {
  TRY_OK(check_sqlite_file(folder / manifest.master_db_file));
  auto master = TRY(db::Connection::open_configured(folder / manifest.master_db_file, db::kOpenReadOnly));
  auto ids = TRY(master.query_all("SELECT id FROM companies", {}, [](const db::Row& row) { return row.text(0); }));
  for (const auto& id : ids) {
    const bool listed = std::any_of(manifest.companies.begin(), manifest.companies.end(),
                                    [&](const BackupManifestCompany& c) { return c.id == id; });
    if (!listed) return validation_error(std::string(kBackupIncompleteMessage));
  }
  return {};
}

// A copy through SQLite from a read-only connection to the backup's file,
// synced and checked where it lies.
Status stage_database(const fs::path& from, const fs::path& to) {
  {
    auto source = TRY(db::Connection::open_configured(from, db::kOpenReadOnly));
    TRY_OK(copy_database(source, to));
  }
  TRY_OK(FsOps::make_private(to));
  TRY_OK(FsOps::sync_file(to));
  return check_sqlite_file(to);
}

Status stage_backup(const fs::path& folder, const BackupManifest& manifest, const fs::path& stage) {
  TRY_OK(FsOps::make_dirs(stage / "companies"));
  TRY_OK(stage_database(folder / manifest.master_db_file, stage / "master.db"));
  for (const auto& company : manifest.companies) TRY_OK(stage_database(folder / company.db_file, stage / company.db_file));
  TRY_OK(FsOps::sync_dir(stage / "companies"));
  return FsOps::sync_dir(stage);
}

// An in-memory database in the master slot, so that no handle holds
// "master.db" while it is exchanged; the connection that was there closes.
Status park_master(AppState& state) {
  auto placeholder = TRY(db::Connection::open(":memory:", db::kOpenReadWriteCreate));
  *state.master.lock() = std::move(placeholder);
  return {};
}

Status reopen_master(AppState& state, bool migrate) {
  // Never the create flag: a missing file is an error, never a new empty master.
  auto conn = TRY(db::Connection::open_configured(state.paths.master_db, db::kOpenReadWrite));
  if (migrate) TRY_OK(db::run_migrations(conn, db::master_migrations()));
  *state.master.lock() = std::move(conn);
  return {};
}

// The backup's copy into the live place; the previous file, if any, into the
// rollback folder. The live path always holds one whole database.
Status install_file(const fs::path& data_dir, const RestoreMove& move) {
  const fs::path live = data_dir / move.live, staged = data_dir / move.staged, saved = data_dir / move.saved;
  if (!move.had_previous) {
    TRY_OK(FsOps::rename_noreplace(staged, live));
    return FsOps::sync_dir(live.parent_path());
  }
  TRY_OK(FsOps::exchange(staged, live));
  TRY_OK(FsOps::sync_dir(live.parent_path()));
  TRY_OK(FsOps::rename_noreplace(staged, saved));
  TRY_OK(FsOps::sync_dir(staged.parent_path()));
  return FsOps::sync_dir(saved.parent_path());
}

struct Restore {
  AppState& state;
  const BackupManifest& manifest;
  fs::path data_dir;
  RestoreJournal journal;

  // The file moves in order: "master.db" first, then each company of the
  // manifest in its order.
  Status plan_moves() {
    auto add = [&](const std::string& live, const std::string& staged, const std::string& saved) -> Status {
      RestoreMove move{live, staged, saved, false, 0, 0};
      // A live file whose metadata cannot be read is never replaced blindly.
      move.had_previous = TRY(identity_of(data_dir / live)).has_value();
      const auto copy = TRY(identity_of(data_dir / staged));
      if (!copy) return validation_error(std::string(kBackupIncompleteMessage));
      move.staged_device = copy->device;
      move.staged_inode = copy->inode;
      journal.moves.push_back(std::move(move));
      return {};
    };
    const auto relative = [&](const fs::path& p) { return p.lexically_relative(data_dir).generic_string(); };
    TRY_OK(add(relative(state.paths.master_db), journal.stage_dir + "/master.db", journal.rollback_dir + "/master.db"));
    for (const auto& company : manifest.companies) {
      const fs::path live = TRY(company_db_path(state.paths, company.id));
      TRY_OK(add(relative(live), journal.stage_dir + "/" + company.db_file, journal.rollback_dir + "/" + company.db_file));
    }
    return {};
  }

  // Steps from the exchange of "master.db" to the last check; the caller
  // undoes the moves on failure. `master_step_error` is set when the
  // exchange of "master.db" itself failed, whose file error is reported.
  Status install(bool& master_step_error) {
    for (const auto& move : journal.moves) {
      if (move.had_previous && !settle_side_files(data_dir / move.live)) return restore_failed();
      if (has_side_files(data_dir / move.staged)) return restore_failed();
    }
    master_step_error = true;
    TRY_OK(install_file(data_dir, journal.moves.front()));
    master_step_error = false;
    if (!reopen_master(state, true)) return restore_failed();
    for (size_t i = 0; i < manifest.companies.size(); ++i) {
      const auto& move = journal.moves[i + 1];
      const fs::path live = data_dir / move.live;
      if (!install_file(data_dir, move)) return restore_failed();
      {
        auto conn = open_company_db_file(live, manifest.companies[i].id);
        if (!conn || !rebuild_received_kept_figures(*conn)) return restore_failed();
      }
      if (!check_sqlite_file(live)) return restore_failed();
    }
    if (!check_sqlite_file(state.paths.master_db)) return restore_failed();
    return {};
  }

  // After a failure past the journal: the previous files and a connection
  // to the previous "master.db" back in place. If the files cannot be put
  // back now, the journal stays for the next start to finish.
  Status undo() {
    TRY_OK(park_master(state));
    TRY_OK(roll_back_moves(data_dir, journal));
    TRY_OK(reopen_master(state, false));
    finish_journal(data_dir, journal, kJournal);
    return {};
  }
};

std::vector<std::string> registered_company_ids(AppState& state) {
  auto ids = with_master(state, [](const db::Connection& master) {
    return master.query_all("SELECT id FROM companies", {}, [](const db::Row& row) { return row.text(0); });
  });
  return ids ? std::move(*ids) : std::vector<std::string>{};
}

// Steps 5 on; the caller writes the outcome's audit row.
Result<RestoreResult> run_restore(AppState& state, const std::string& backup_name) {
  const fs::path folder = TRY(resolve_backup_dir(state, backup_name));
  // The digests prove the files those checked when the folder was made; each
  // staged copy is checked again below before it takes a live file's place.
  const BackupManifest manifest = TRY(read_backup_manifest(folder, BackupFileCheck::Digests));
  TRY_OK(check_backup_is_whole(folder, manifest));
  const BackupEntry safety = TRY(create_backup_snapshot(state));

  Restore restore{state, manifest, state.paths.app_data_dir, {}};
  restore.journal.stage_dir = ".restore-stage-" + new_uuid_v4();
  restore.journal.rollback_dir = ".restore-rollback-" + new_uuid_v4();
  const fs::path data_dir = restore.data_dir;
  const fs::path stage = data_dir / restore.journal.stage_dir;
  const fs::path rollback = data_dir / restore.journal.rollback_dir;

  if (auto staged = stage_backup(folder, manifest, stage); !staged) {
    (void)FsOps::remove_tree(stage);
    return std::unexpected(std::move(staged).error());
  }

  // From here until the end the Team Mode server writes nothing, and no
  // kept connection holds a file that moves.
  WriterPause paused;
  std::set<std::string> ids;
  for (auto& id : registered_company_ids(state)) ids.insert(std::move(id));
  for (const auto& company : manifest.companies) ids.insert(company.id);
  for (const auto& id : ids) state.companies.close(id);

  auto journaled = [&]() -> Status {
    finish_earlier_restore(data_dir);
    TRY_OK(restore.plan_moves());
    TRY_OK(write_journal(data_dir, restore.journal));
    return {};
  }();
  if (!journaled) {
    (void)FsOps::remove_tree(data_dir / kJournalDraft);
    (void)FsOps::remove_tree(stage);
    return std::unexpected(std::move(journaled).error());
  }

  auto prepared = [&]() -> Status {
    TRY_OK(FsOps::make_dirs(rollback / "companies"));
    TRY_OK(FsOps::sync_dir(data_dir));
    return park_master(state);
  }();
  if (!prepared) {
    // No file has moved and the master connection is still the one it was:
    // the journal only names folders to remove.
    finish_journal(data_dir, restore.journal, kJournal);
    return std::unexpected(std::move(prepared).error());
  }

  bool master_step_error = false;
  if (auto installed = restore.install(master_step_error); !installed) {
    TRY_OK(restore.undo());
    if (master_step_error) return std::unexpected(std::move(installed).error());
    return restore_failed();
  }

  // The commit point: from here a restart keeps the backup's files.
  if (!FsOps::rename_noreplace(data_dir / kJournal, data_dir / kJournalComplete) || !FsOps::sync_dir(data_dir)) {
    TRY_OK(restore.undo());
    return restore_failed();
  }
  // The users, roles and company access are now the backup's: the one who
  // signed in before may not exist there, or hold other rights, so nobody
  // stays signed in.
  clear_session();
  finish_journal(data_dir, restore.journal, kJournalComplete);
  return RestoreResult{manifest.companies.size(), safety.name};
}

}  // namespace

Result<BackupPreview> preview_restore(AppState& state, const std::string& backup_name) {
  TRY_OK(with_master(state, [](const db::Connection& master) -> Status {
    TRY_OK(require_permission(master, Grant{Module::BackupRestore, Action::Edit}));
    return ensure_backup_restore_allowed(master);
  }));
  const fs::path folder = TRY(resolve_backup_dir(state, backup_name));
  // The manifest and the digests of its files: a folder damaged since it was
  // made is found here, and the restore checks every database it stages.
  return backup_preview_of(folder, TRY(read_backup_manifest(folder, BackupFileCheck::Digests)));
}

Result<RestoreResult> restore_backup(AppState& state, const std::string& backup_name) {
  TRY_OK(with_master(state, [&](const db::Connection& master) -> Status {
    TRY_OK(require_permission(master, Grant{Module::BackupRestore, Action::Edit}));
    // The safety backup needs its own right: a user without it is refused
    // here, before anything is written, rather than halfway through.
    TRY_OK(require_permission(master, Grant{Module::BackupRestore, Action::Create}));
    TRY_OK(ensure_backup_restore_allowed(master));
    return write_audit_log(master, std::nullopt, "RESTORE", backup_name, "RESTORE_STARTED", kStartedSummary);
  }));

  // The completion row names who restored, though the restore signs them out.
  const std::optional<std::string> restorer = current_username();
  auto restored = run_restore(state, backup_name);
  if (!restored) {
    // Into whichever master is in place; without one, nothing can be written.
    with_master(state, [&](const db::Connection& master) {
      (void)write_audit_log(master, std::nullopt, "RESTORE", backup_name, "RESTORE_FAILED", kFailedSummary);
    });
    return std::unexpected(std::move(restored).error());
  }
  // Every file is in place by now: a row that cannot be written does not
  // make the restore less done, so it is not reported as a failure.
  with_master(state, [&](const db::Connection& master) {
    (void)write_audit_log_as(master, restorer, std::nullopt, "RESTORE", backup_name, "RESTORE_COMPLETED",
                             "Restored from backup " + backup_name + " (" +
                                 std::to_string(restored->restored_companies) +
                                 " companies); safety backup: " + restored->safety_backup_name);
  });
  return restored;
}

void recover_interrupted_restore(const AppPaths& paths) {
  const fs::path& data_dir = paths.app_data_dir;
  // A draft was never renamed into a journal: nothing moved under it.
  (void)FsOps::remove_tree(data_dir / kJournalDraft);
  std::error_code ec;
  if (fs::exists(data_dir / kJournalComplete, ec)) return finish_earlier_restore(data_dir);
  if (!fs::exists(data_dir / kJournal, ec)) return;
  auto journal = read_journal(data_dir / kJournal);
  if (!journal) return;  // kept, with every folder it names, for a person to look at
  if (roll_back_moves(data_dir, *journal)) finish_journal(data_dir, *journal, kJournal);
}

void register_restore(Registry& registry) {
  bind_command(registry, "preview_restore", &preview_restore);
  bind_command(registry, "restore_backup", &restore_backup);
}

}  // namespace korva
