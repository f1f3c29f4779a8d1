#include "commands/backup/restore.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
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
#include "dispatch/channel.h"
#include "dispatch/command_binding.h"
#include "dispatch/command_turns.h"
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

// What a restore tells the page while it works: its step and, while files
// are copied, the bytes copied of all it copies.
struct RestoreProgress {
  std::string step;  // "COPYING", "SAFETY_BACKUP", "KEPT_FIGURES", "INSTALLING"
  uint64_t done_bytes = 0;
  uint64_t total_bytes = 0;
};
KORVA_RECORD(RestoreProgress, FIELD(step), FIELD(done_bytes), FIELD(total_bytes))

class RestoreReport {
 public:
  explicit RestoreReport(std::optional<Channel> channel) : channel_(channel) {}
  void step(std::string_view name) {
    step_ = name;
    send();
  }
  void set_total(uint64_t bytes) { total_ = bytes; }
  // Bytes copied of one more file; told at most every 64 MiB.
  void copied(uint64_t bytes) {
    done_ += bytes;
    if (done_ - told_ >= (uint64_t{64} << 20) || done_ == total_) send();
  }

 private:
  void send() {
    if (!channel_) return;
    told_ = done_;
    send_on_channel(*channel_, codec::encode_json(RestoreProgress{step_, done_, total_}));
  }
  std::optional<Channel> channel_;
  std::string step_;
  uint64_t done_ = 0, told_ = 0, total_ = 0;
};

// One file of the backup into the stage, read once: copied in large requests
// with its digest taken in the same pass. A digest that matches the
// manifest's makes the copy the very file that was checked when the backup
// was made, so that check's verdict stands and only the file's code is looked
// at; a file the manifest lists no digest for (the first format) is checked
// whole, reading as the company's connection does. True when the digest
// vouched for the copy.
Result<bool> stage_file(const fs::path& from, const fs::path& to, const BackupManifest& manifest, const std::string& relative,
                  RestoreReport& report) {
  const auto listed = std::find_if(manifest.files.begin(), manifest.files.end(),
                                   [&](const BackupFile& f) { return f.path == relative; });
  const bool has_digest = listed != manifest.files.end();
  std::error_code ec;
  const uint64_t size = fs::file_size(from, ec);
  if (ec) return validation_error(std::string(kBackupIncompleteMessage));
  if (has_digest && size != listed->size_bytes) return validation_error(std::string(kBackupCorruptedMessage));
  uint64_t reported = 0;
  const std::string digest = TRY(copy_file_with_sha256(from, to, size, [&](uint64_t done) {
    report.copied(done - reported);
    reported = done;
  }));
  if (has_digest && digest != listed->sha256) return validation_error(std::string(kBackupCorruptedMessage));
  TRY_OK(check_sqlite_file(to, has_digest));
  return has_digest;
}

// A staged company file made ready to be put in place, before anything
// moves: brought to this program's schema. A file its digest vouched for is
// byte for byte the one this program copied from a live company file, whose
// kept figures its own writes kept beside the rows and its reports read as
// they were: they come back as they were, which is what the backup holds.
// Comparing them with the rows reads the whole book several times over (most
// of a restore of a large book); the integrity scan still compares and
// repairs them whenever asked. A file without a digest (the first format)
// has them compared with its rows and rebuilt where they differ. Its content
// is then the backup's checked file and this process's own writes, so it is
// known sound without reading it again.
Status prepare_staged_company(const fs::path& staged, const std::string& company_id, bool vouched) {
  {
    auto conn = TRY(open_company_db_file(staged, company_id));
    if (!vouched) TRY_OK(rebuild_received_kept_figures(conn));
  }
  vouch_for_sound_copy(staged);
  return {};
}

uint64_t bytes_to_stage(const fs::path& folder, const BackupManifest& manifest) {
  std::error_code ec;
  uint64_t total = fs::file_size(folder / manifest.master_db_file, ec);
  for (const auto& company : manifest.companies) {
    const uint64_t size = fs::file_size(folder / company.db_file, ec);
    if (!ec) total += size;
  }
  return total;
}

// The backup's files copied aside and proved the backup's, before anything
// else: a damaged or altered backup is refused before a safety backup is
// made for nothing. The company files whose digests vouched for them.
Result<std::set<std::string>> copy_backup_aside(const fs::path& folder, const BackupManifest& manifest,
                                                const fs::path& stage, RestoreReport& report) {
  TRY_OK(FsOps::make_dirs(stage / "companies"));
  report.set_total(bytes_to_stage(folder, manifest));
  report.step("COPYING");
  TRY(stage_file(folder / manifest.master_db_file, stage / "master.db", manifest, manifest.master_db_file, report));
  std::set<std::string> vouched;
  for (const auto& company : manifest.companies)
    if (TRY(stage_file(folder / company.db_file, stage / company.db_file, manifest, company.db_file, report)))
      vouched.insert(company.id);
  return vouched;
}

// The staged company files made ready to take the live files' places.
Status prepare_stage(const BackupManifest& manifest, const fs::path& stage, const std::set<std::string>& vouched,
                     RestoreReport& report) {
  report.step("KEPT_FIGURES");
  for (const auto& company : manifest.companies) {
    if (!prepare_staged_company(stage / company.db_file, company.id, vouched.contains(company.id)))
      return restore_failed();
    if (has_side_files(stage / company.db_file)) return restore_failed();
  }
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
    carry_verdict_across_rename(staged, live);
    return FsOps::sync_dir(live.parent_path());
  }
  TRY_OK(FsOps::exchange(staged, live));
  carry_verdict_across_rename(staged, live);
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
    // Each company file was made ready and found sound where it was staged;
    // the exchange moves it whole, with its verdict.
    for (size_t i = 0; i < manifest.companies.size(); ++i)
      if (!install_file(data_dir, journal.moves[i + 1])) return restore_failed();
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

// What the live files look like on the disk (each file and its log): a
// write between two looks changes it.
using FileStamps = std::vector<std::pair<int64_t, int64_t>>;

FileStamps stamps_of(const std::vector<fs::path>& files) {
  FileStamps out;
  for (const auto& file : files)
    for (const auto& path : {file, side_file(file, "-wal")}) {
      auto info = FsOps::stat(path);
      out.emplace_back(info ? static_cast<int64_t>(info->size_bytes) : -1,
                       info ? info->modified_unix_ns : 0);
    }
  return out;
}

// Whether of two looks at the live files only the master's (the first file
// and its log) differ.
bool only_master_written(const FileStamps& before, const FileStamps& now) {
  return before.size() == now.size() && before.size() >= 2 && std::equal(before.begin() + 2, before.end(), now.begin() + 2);
}

std::vector<fs::path> live_files(AppState& state) {
  std::vector<fs::path> out{state.paths.master_db};
  for (const auto& id : registered_company_ids(state))
    if (auto path = company_db_path(state.paths, id)) out.push_back(*path);
  return out;
}

// One restore at a time: a second one asked for while one runs is refused.
std::atomic<bool> restore_running{false};

// Steps 5 on; the caller writes the outcome's audit row. The reading,
// copying and checking run beside the page's other commands, which go on
// answering; what moves the live files runs in turn with them, so no command
// meets a file half moved.
Result<RestoreResult> run_restore(AppState& state, const std::string& backup_name, RestoreReport& report) {
  const fs::path folder = TRY(resolve_backup_dir(state, backup_name));
  // The manifest alone here: each file's digest is taken as it is copied
  // aside below, so the backup is read once.
  const BackupManifest manifest = TRY(read_backup_manifest(folder, BackupFileCheck::None));
  TRY_OK(check_backup_is_whole(folder, manifest));

  Restore restore{state, manifest, state.paths.app_data_dir, {}};
  restore.journal.stage_dir = ".restore-stage-" + new_uuid_v4();
  restore.journal.rollback_dir = ".restore-rollback-" + new_uuid_v4();
  const fs::path data_dir = restore.data_dir;
  const fs::path stage = data_dir / restore.journal.stage_dir;
  const fs::path rollback = data_dir / restore.journal.rollback_dir;

  auto vouched = copy_backup_aside(folder, manifest, stage, report);
  if (!vouched) {
    (void)FsOps::remove_tree(stage);
    return std::unexpected(std::move(vouched).error());
  }
  report.step("SAFETY_BACKUP");
  auto made = create_backup_snapshot(state);
  if (!made) {
    (void)FsOps::remove_tree(stage);
    return std::unexpected(std::move(made).error());
  }
  BackupEntry safety = std::move(*made);
  const FileStamps safe_state = stamps_of(live_files(state));
  if (auto prepared = prepare_stage(manifest, stage, *vouched, report); !prepared) {
    (void)FsOps::remove_tree(stage);
    return std::unexpected(std::move(prepared).error());
  }

  report.step("INSTALLING");
  // A whole-file check reading a live file (begun when its company was
  // opened) holds its log open, which the exchange must fold in first: it is
  // let finish here, beside the commands.
  for (const auto& file : live_files(state)) (void)wait_for_file_check(file, std::chrono::seconds(1), {});
  return in_turn_with_commands([&]() -> Result<RestoreResult> {
    // A command that wrote while the copies were made would be missing from
    // the safety backup: what it wrote is copied again, now that nothing
    // else can write. The master changes with the page's own work (its
    // audit rows, its settings) and is small: its copy alone is made again
    // while the company files are still those the backup holds, so this
    // part stays short however large the books.
    if (const FileStamps now = stamps_of(live_files(state)); now != safe_state) {
      const auto renewed = only_master_written(safe_state, now) ? renew_backup_master(state, safety) : Result<bool>(false);
      if (!renewed) {
        (void)FsOps::remove_tree(stage);
        return std::unexpected(std::move(renewed).error());
      }
      if (!*renewed) {
        auto again = create_backup_snapshot(state);
        if (!again) {
          (void)FsOps::remove_tree(stage);
          return std::unexpected(std::move(again).error());
        }
        safety = std::move(*again);
      }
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
  });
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

Result<RestoreResult> restore_backup(AppState& state, const std::string& backup_name,
                                     const std::optional<Channel>& progress) {
  if (restore_running.exchange(true)) return validation_error("A restore is already in progress.");
  struct Running {
    ~Running() { restore_running = false; }
  } running;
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
  RestoreReport report(progress);
  auto restored = run_restore(state, backup_name, report);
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
