// The shared guards of backup and restore: the team-client refusal, the
// soundness of a database file, safe folder names and file digests.
#include "commands/backup/backup_guards.h"

#include <gtest/gtest.h>

#include <fstream>

#include "commands/team_client/team_config.h"
#include "core/fs_ops.h"
#include "support/damaged_index.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A small database in rollback-journal mode, as a backup copy is written.
db::Connection make_database(const fs::path& path) {
  auto conn = db::Connection::open(path, db::kOpenReadWriteCreate);
  EXPECT_TRUE(conn) << conn.error().debug();
  EXPECT_TRUE(conn->exec_script(
      "PRAGMA journal_mode = DELETE; CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT);"
      " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
      " INSERT INTO t SELECT i, printf('row %08d', i) FROM n;"));
  return std::move(*conn);
}

std::string check_error(const fs::path& path) {
  auto checked = check_sqlite_file(path);
  return checked ? "ok" : checked.error().message();
}

TEST(CheckSqliteFile, SoundFilePassesAndEveryFaultIsOneText) {
  TempDir dir;
  const std::string corrupted = "This backup database is corrupted.";
  make_database(dir / "sound.db");
  EXPECT_EQ(check_error(dir / "sound.db"), "ok");
  // The check itself leaves the file as it was: no side file of a read-only opening.
  EXPECT_FALSE(fs::exists(dir / "sound.db-journal"));

  // A live company file in the write-ahead log mode passes too.
  TestApp app;
  const auto company = app.add_company({.name = "Acme", .with_file = true});
  EXPECT_EQ(check_error(app.paths().companies_dir / (company + ".db")), "ok");

  std::string random(8192, '\0');
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919 + 13) % 256);
  write_bytes(dir / "random.db", random);

  const std::string sound = read_bytes(dir / "sound.db");
  write_bytes(dir / "truncated.db", sound.substr(0, sound.size() / 2 + 100));

  // The table's root page loses its page type: every byte count still matches.
  {
    auto conn = db::Connection::open(dir / "sound.db", db::kOpenReadOnly);
    ASSERT_TRUE(conn);
    const auto root = conn->query_i64("SELECT rootpage FROM sqlite_schema WHERE name = 't'");
    const auto page_size = conn->query_i64("PRAGMA page_size");
    ASSERT_TRUE(root && page_size);
    std::string flipped = sound;
    flipped[static_cast<size_t>((*root - 1) * *page_size)] ^= static_cast<char>(0xff);
    write_bytes(dir / "flipped.db", flipped);
  }

  { damage_an_index(make_database(dir / "index.db")); }

  // A crash in the middle of a transaction: the file beside its hot journal.
  {
    // Large enough that the change spills from the page cache into the file
    // before the commit, which syncs and arms the journal.
    auto conn = make_database(dir / "live.db");
    ASSERT_TRUE(conn.exec_script(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
        " INSERT INTO t SELECT 1000 + i, printf('%0300d', i) FROM n;"));
    ASSERT_TRUE(conn.exec_script("PRAGMA cache_size = 10; BEGIN; UPDATE t SET b = b || ' changed';"));
    write_bytes(dir / "hot.db", read_bytes(dir / "live.db"));
    write_bytes(dir / "hot.db-journal", read_bytes(dir / "live.db-journal"));
    ASSERT_TRUE(conn.exec_script("ROLLBACK;"));
  }

  { ASSERT_TRUE(make_database(dir / "trigger.db").exec_script("CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END;")); }
  { ASSERT_TRUE(make_database(dir / "view.db").exec_script("CREATE VIEW v AS SELECT * FROM t;")); }
  fs::create_directory(dir / "folder.db");

  struct Case {
    const char* file;
    std::string error;
  } cases[] = {
      {"missing.db", "This backup is incomplete. One or more company databases are missing."},
      {"random.db", corrupted},
      {"truncated.db", corrupted},
      {"flipped.db", corrupted},
      {"index.db", corrupted},
      {"hot.db", corrupted},
      {"trigger.db", corrupted},
      {"view.db", corrupted},
      {"folder.db", corrupted},
  };
  for (const auto& c : cases) EXPECT_EQ(check_error(dir / c.file), c.error) << c.file;
  // The refused hot journal was neither played back nor removed.
  EXPECT_TRUE(fs::exists(dir / "hot.db-journal"));

  // The check is a step of the file-operation seam: a failing device there
  // leaves the file untrusted.
  install_fault_plan(FaultPlan{1, FaultMode::Fail});
  EXPECT_EQ(check_error(dir / "sound.db"), corrupted);
  EXPECT_EQ(fs_operations_seen(), 1u);
  install_fault_plan(std::nullopt);
}

TEST(ValidateBackupName, SafeNamesOnly) {
  for (const char* name : {"backup-20260101-120000", "auto-20261231-235959", "uploaded-My_Books", "A", "0", "-", "_"})
    EXPECT_TRUE(validate_backup_name(name)) << name;
  for (const char* name : {"", "..", ".", "a/b", "a\\b", "a.b", "a b", "caf\xc3\xa9", "/abs", "a\nb"}) {
    auto checked = validate_backup_name(name);
    ASSERT_FALSE(checked) << name;
    EXPECT_EQ(checked.error().message(), std::string("Invalid or unsafe name: ") + name);
  }
  const std::string with_nul("a\0b", 3);
  EXPECT_FALSE(validate_backup_name(with_nul));
}

TEST(ResolveBackupDir, OnlyAnExistingFolderOfASafeName) {
  TestApp app;
  const auto& backups = app.paths().backups_dir;
  fs::create_directories(backups / "backup-1");
  write_bytes(backups / "plain", "x");
  fs::create_directories(app.data_dir() / "elsewhere");
  fs::create_directory_symlink(app.data_dir() / "elsewhere", backups / "linked");

  auto found = resolve_backup_dir(app.state(), "backup-1");
  ASSERT_TRUE(found) << found.error().debug();
  EXPECT_EQ(*found, backups / "backup-1");
  for (const char* name : {"plain", "missing", "linked"}) {
    auto refused = resolve_backup_dir(app.state(), name);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error().kind(), AppErrorKind::NotFound);
    EXPECT_EQ(refused.error().message(), std::string("Backup ") + name + " not found");
  }
  auto unsafe = resolve_backup_dir(app.state(), "../elsewhere");
  ASSERT_FALSE(unsafe);
  EXPECT_EQ(unsafe.error().message(), "Invalid or unsafe name: ../elsewhere");
}

TEST(FileSha256Hex, PublishedVectorsAndALargeFile) {
  TempDir dir;
  struct Case {
    std::string bytes;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    write_bytes(dir / "f", c.bytes);
    EXPECT_EQ(file_sha256_hex(dir / "f"), c.digest) << c.bytes.size();
  }
  // Five MiB and a few bytes, so the reads end part-way through a block; the
  // digest is what sha256sum prints for the same bytes.
  std::string big(5 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 31 + 7) % 251);
  write_bytes(dir / "big", big);
  EXPECT_EQ(file_sha256_hex(dir / "big"), "390de72bc4f0333ecead0e7a7d63d1ef2d09264387ba944f38b9744cd5696ba4");

  auto missing = file_sha256_hex(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), AppErrorKind::Io);
}

TEST(EnsureBackupRestoreAllowed, OnlyATeamClientIsRefused) {
  struct Case {
    const char* mode;
    const char* server_enabled;
    bool allowed;
  } cases[] = {
      {"LOCAL", "0", true}, {"TEAM", "1", true}, {"TEAM", "0", false}, {"team", "0", true}, {"LOCAL", "1", true},
  };
  for (const auto& c : cases) {
    TestApp app;
    auto master = app.state().master.lock();
    ASSERT_TRUE(write_app_setting(*master, "team.mode", std::string(c.mode)));
    ASSERT_TRUE(write_app_setting(*master, "team.server_enabled", std::string(c.server_enabled)));
    auto checked = ensure_backup_restore_allowed(*master);
    EXPECT_EQ(checked.has_value(), c.allowed) << c.mode << c.server_enabled;
    if (!checked) {
      EXPECT_EQ(checked.error().message(),
                "Backup and restore are blocked on Team clients. Only the authoritative Team server may access the "
                "central accounting database.");
    }
  }
}

}  // namespace
}  // namespace korva::testing
