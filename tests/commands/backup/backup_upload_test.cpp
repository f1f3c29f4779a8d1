// Uploads of a backup folder through the dispatcher, as the restore dialog
// sends them: the name rules, the path table, strict base64, the refusals
// (each leaving nothing behind), databases that carry code, the argument's
// decoding; the recovery list with no master database; the exit row.
#include "commands/backup/backup_upload.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/setup.h"
#include "auth/access.h"
#include "commands/backup/backup.h"
#include "commands/backup/backup_guards.h"
#include "commands/backup/backup_manifest.h"
#include "core/base64.h"
#include "dispatch/dispatcher.h"
#include "support/books_fixture.h"
#include "support/temp_dir.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Binary mode keeps the bytes as stored, which the base64 and digest comparisons depend on. A file
// that can't be opened gives an empty string, not an error.
std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string b64(std::string_view bytes) {
  return base64_encode(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

json upload_file(const std::string& path, std::string_view bytes) {
  return {{"relative_path", path}, {"content_base64", b64(bytes)}};
}

// Every file of a backup folder as the dialog sends it.
json files_of(const fs::path& folder) {
  // Starts as an array so that an empty folder gives [] and not null.
  json files = json::array();
  // Only regular files are sent, so "companies" travels just as a path prefix. The walk has no
  // fixed order, so no test may count on which file comes first.
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file())
      files.push_back(upload_file(fs::relative(e.path(), folder).generic_string(), read_bytes(e.path())));
  return files;
}

// Top level only, names with a leading dot included. Compared before and after a refused upload,
// it shows a leftover working folder as well as a finished one, but not a change inside a folder
// that was already there.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// Every test starts from a real backup of two companies: `source` is its folder name and `files`
// the same folder as upload elements. Tests alter copies of `files`, so a refusal comes from the
// one thing changed.
class BackupUpload : public BooksTest {
 protected:
  void SetUp() override {
    BooksTest::SetUp();
    // Must come before create_backup, or the backup would hold one company and the counts of two
    // below would fail.
    beta = app.add_company({.name = "Beta Traders", .with_file = true, .owner = owner_id});
    source = app.ok("create_backup")["name"];
    files = files_of(backups() / source);
  }

  fs::path backups() const { return app.paths().backups_dir; }

  json upload(const std::string& name, const json& f) {
    return app.ok("upload_full_backup_snapshot", {{"requestedName", name}, {"files", f}});
  }
  std::string refusal(const std::string& name, const json& f) {
    return app.err("upload_full_backup_snapshot", {{"requestedName", name}, {"files", f}});
  }

  // The folder's files with one database replaced by `db`, the manifest's
  // size and digest made to match it, so only the database itself is wrong.
  json with_database(const std::string& path, const fs::path& db) {
    const fs::path work = app.data_dir() / "altered";
    // The folder is reused by each call, and the recursive copy below has no overwrite option, so
    // it would fail on files left from the call before.
    fs::remove_all(work);
    fs::copy(backups() / source, work, fs::copy_options::recursive);
    fs::copy_file(db, work / path, fs::copy_options::overwrite_existing);
    auto manifest = decode_backup_manifest(read_bytes(work / "manifest.json"));
    EXPECT_TRUE(manifest.has_value());
    // Only the entry for `path` is replaced; the other entries still describe their unchanged
    // files.
    for (auto& f : manifest->files)
      if (f.path == path) f = {path, fs::file_size(work / path), *file_sha256_hex(work / path)};
    std::ofstream(work / "manifest.json", std::ios::binary | std::ios::trunc) << *write_backup_manifest(*manifest);
    return files_of(work);
  }

  std::string beta, source;
  json files;
};

TEST_F(BackupUpload, StoresTheFolderUnderItsCleanedNameAndAnswersThePreview) {
  const json preview = upload("My Backup", files);
  // The space is dropped and "uploaded-" put in front: "My Backup" becomes "uploaded-MyBackup".
  EXPECT_EQ(preview["name"], "uploaded-MyBackup");
  const auto manifest = read_backup_manifest(backups() / "uploaded-MyBackup");
  ASSERT_TRUE(manifest) << manifest.error().debug();
  EXPECT_EQ(preview["created_at"], manifest->created_at);
  // Not the manifest's backup_format_version, which is 2 for a folder made by create_backup.
  EXPECT_EQ(preview["package_version"], 1);
  EXPECT_EQ(preview["master_schema_version"], manifest->master_schema_version);
  ASSERT_EQ(preview["companies"].size(), 2u);
  EXPECT_EQ(preview["companies"][0]["db_file"], manifest->companies[0].db_file);
  EXPECT_EQ(preview["size_bytes"], folder_size_bytes(backups() / "uploaded-MyBackup"));
  // Each stored file must equal what was sent byte for byte, the manifest included; comparing in
  // base64 saves decoding the upload.
  for (const auto& f : files)
    EXPECT_EQ(b64(read_bytes(backups() / "uploaded-MyBackup" / f["relative_path"].get<std::string>())),
              f["content_base64"]);
  // No audit row: the upload restores nothing.
  EXPECT_EQ(app.master_audit_rows({.entity_type = "BACKUP"}).size(), 1u);

  // A name already taken is neither refused nor overwritten: the second upload gets a suffix of 32
  // hex digits.
  const std::string again = upload("My Backup", files)["name"];
  EXPECT_TRUE(std::regex_match(again, std::regex("uploaded-MyBackup-[0-9a-f]{32}"))) << again;
  // A manual backup's folder keeps its whole name.
  EXPECT_EQ(upload(source, files)["name"], "uploaded-" + source);
  {
    FixedClock clock(UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 5 / 4) + std::chrono::hours(9) +
                             std::chrono::seconds(7)));
    // Cleaning leaves nothing of this name, so the time stands in for it: 4 May 2026, 09:00:07
    // gives "20260504-090007".
    EXPECT_EQ(upload(" . ..\u00e9", files)["name"], "uploaded-20260504-090007");
  }
  // After four successful uploads no working folder, which would start with a dot, may remain
  // beside the finished ones.
  for (const auto& name : names_in(backups())) EXPECT_FALSE(name.starts_with('.')) << name;
}

TEST(KeepFilenameChars, KeepsAsciiLettersDigitsHyphenAndUnderscoreInOrder) {
  // Dots, slashes, the backslash and spaces vanish without a substitute, so the parts close up:
  // "d.9" becomes "d9" and "x y" becomes "xy".
  EXPECT_EQ(keep_filename_chars("a B-c_d.9/..\\x y"), "aB-c_d9xy");
  // Letters and digits outside ASCII go with all their bytes: the accented letter leaves "caf",
  // and the full-width digit isn't kept as a digit.
  EXPECT_EQ(keep_filename_chars("\u0915\u0916 caf\u00e9 \uff11"), "caf");
  EXPECT_EQ(keep_filename_chars(" ."), "");
}

TEST_F(BackupUpload, PathTable) {
  const std::string company_file = "companies/" + company_id + ".db";
  const std::string some_db = read_bytes(backups() / source / company_file);
  // Accepted: an extra company file, and every path written with backslashes.
  {
    json f = files;
    // The manifest is sent unchanged and so has no entry for this file; the upload is accepted and
    // the file stored all the same.
    f.push_back(upload_file("companies/ACME.db", some_db));
    EXPECT_EQ(upload("extra", f)["name"], "uploaded-extra");
    EXPECT_TRUE(fs::is_regular_file(backups() / "uploaded-extra" / "companies" / "ACME.db"));
    json back = files;
    for (auto& e : back) {
      std::string p = e["relative_path"];
      std::replace(p.begin(), p.end(), '/', '\\');
      e["relative_path"] = p;
    }
    EXPECT_EQ(upload("back", back)["name"], "uploaded-back");
    // On Linux a backslash is an ordinary filename character. Finding the file inside "companies"
    // proves the path was converted, not stored as one long name.
    EXPECT_TRUE(fs::is_regular_file(backups() / "uploaded-back" / company_file));
  }
  const auto before = names_in(backups());
  // Allowed are exact names in exact case, with one non-empty name directly under "companies"
  // ending in ".db". Paths aren't normalised first: "companies/../master.db" and "./master.db" are
  // refused although they would resolve to an allowed file.
  for (const std::string bad : {"companies/acme.sqlite", "companies/sub/acme.db", "Companies/acme.db", "companies/.db",
                                "notes.txt", "/tmp/master.db", "../x", "", "companies/../master.db", "./master.db",
                                "companies//acme.db", "MASTER.DB"}) {
    // The folder is otherwise complete and the added bytes are a real database, so only the path
    // can cause the refusal.
    json f = files;
    f.push_back(upload_file(bad, some_db));
    EXPECT_EQ(refusal("bad", f), kBackupNotValidMessage) << bad;
    EXPECT_EQ(names_in(backups()), before) << bad;
  }
  EXPECT_EQ(refusal("none", json::array()), kBackupNotValidMessage);
  EXPECT_EQ(names_in(backups()), before);
}

TEST_F(BackupUpload, TheLaterOfTwoElementsWithOnePathIsKept) {
  const std::string company_file = "companies/" + company_id + ".db";
  // The garbage comes first and the real file follows under the same path, so the upload passes
  // only if the later one replaces it.
  json garbage_first = json::array({upload_file(company_file, "not a database")});
  for (const auto& f : files) garbage_first.push_back(f);
  EXPECT_EQ(upload("later", garbage_first)["name"], "uploaded-later");

  json garbage_last = files;
  // Now the garbage is the later one. Its path is allowed, so the answer is the message for
  // corrupted content, not the one for an invalid folder.
  garbage_last.push_back(upload_file(company_file, "not a database"));
  EXPECT_EQ(refusal("later", garbage_last), kBackupCorruptedMessage);
}

TEST_F(BackupUpload, RefusesBase64ThatIsNotCanonical) {
  const auto before = names_in(backups());
  // In order: non-zero bits left under the padding, padding missing, a trailing newline, a space
  // inside, and the URL-safe alphabet. A lenient decoder would take some of these.
  for (const std::string bad : {"Zh==", "Zg", "Zm9v\n", "Zm9v Zm9v", "Zm-_"}) {
    json f = files;
    f[0]["content_base64"] = bad;
    EXPECT_EQ(refusal("b64", f), kBackupNotValidMessage) << bad;
  }
  EXPECT_EQ(names_in(backups()), before);
}

// The manifest's own refusals, and databases that carry code: a trigger or a
// view would run inside whatever later opens the file.
TEST_F(BackupUpload, RefusesWhatTheManifestCheckRefusesAndNothingReachesAName) {
  const std::string company_file = "companies/" + company_id + ".db";
  auto with_sql = [&](const std::string& path, const std::string& sql) {
    const fs::path db = app.data_dir() / "with-code.db";
    fs::copy_file(backups() / source / path, db, fs::copy_options::overwrite_existing);
    {
      // The inner block closes the connection before the file is copied and digested; in WAL mode
      // the change could otherwise still be in a side file.
      auto conn = db::Connection::open_configured(db, db::kOpenReadWrite);
      EXPECT_TRUE(conn && conn->execute(sql)) << sql;
    }
    // The result already holds the bytes, so the next call may overwrite both "with-code.db" and
    // the altered folder.
    return with_database(path, db);
  };
  json no_manifest = json::array();
  for (const auto& f : files)
    if (f["relative_path"] != "manifest.json") no_manifest.push_back(f);
  json tampered = files;
  for (auto& f : tampered)
    if (f["relative_path"] == company_file) {
      auto bytes = *base64_decode(f["content_base64"].get<std::string>());
      // One flipped bit leaves the length as it was, so a size check can't notice it; the digest
      // has to.
      bytes[bytes.size() / 2] ^= 0x01;
      f["content_base64"] = base64_encode(bytes);
    }
  const std::string trigger = "CREATE TRIGGER t AFTER INSERT ON audit_log BEGIN DELETE FROM audit_log; END";
  struct Case {
    std::string what;
    json f;
    std::string_view error;
  };
  const std::vector<Case> cases = {
      {"no manifest", no_manifest, kBackupNotValidMessage},
      {"tampered company file", tampered, kBackupCorruptedMessage},
      {"trigger in master.db", with_sql("master.db", trigger), kBackupCorruptedMessage},
      {"view in a company file", with_sql(company_file, "CREATE VIEW v AS SELECT 1"), kBackupCorruptedMessage},
  };
  const auto before = names_in(backups());
  for (const auto& c : cases) {
    EXPECT_EQ(refusal("refused", c.f), c.error) << c.what;
    EXPECT_EQ(names_in(backups()), before) << c.what;
  }
  // The live data never saw any of it.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"), 0);
}

TEST_F(BackupUpload, GuardAndPermissionComeFirst) {
  app.log_in(app.add_user({.username = "clerk", .role = "VIEWER"}));
  // An empty list would be refused as an invalid backup; getting the permission text instead shows
  // that permission is checked before the content.
  EXPECT_EQ(refusal("x", json::array()), permission_denied_text(Grant{Module::BackupRestore, Action::Edit}));
  app.log_in(owner_id);
  app.exec("INSERT INTO app_settings (key, value) VALUES ('team.mode', 'TEAM')");
  EXPECT_EQ(refusal("x", files), kTeamClientBackupMessage);
  app.log_out();
  // The team setting is still in place, so this answer also shows that the login is checked before
  // the team guard.
  EXPECT_EQ(refusal("x", files), "Authentication required.");
  EXPECT_EQ(names_in(backups()), std::set<std::string>{source});
}

TEST_F(BackupUpload, DecodesTheFilesArgumentStrictly) {
  const std::string prefix = "invalid args `files` for command `upload_full_backup_snapshot`: ";
  EXPECT_EQ(refusal("x", json::object()), prefix + "invalid type: map, expected a sequence");
  EXPECT_EQ(refusal("x", json::array({{{"relative_path", "master.db"}}})), prefix + "missing field `content_base64`");
  EXPECT_EQ(refusal("x", json::array({json::array({"master.db"})})),
            prefix + "invalid length 1, expected struct BackupUploadFile with 2 elements");
  // As an array of two texts, an element is read by position.
  json positional = json::array();
  // The path comes first and the content second.
  for (const auto& f : files) positional.push_back(json::array({f["relative_path"], f["content_base64"]}));
  EXPECT_EQ(upload("positional", positional)["name"], "uploaded-positional");
}

TEST_F(BackupUpload, ExitWithoutBackupWritesItsRow) {
  EXPECT_TRUE(app.ok("record_exit_without_backup").is_null());
  // The backup made in SetUp has its own row under the same entity type, so rows are picked by
  // action.
  std::vector<AuditRow> rows;
  for (const auto& row : app.master_audit_rows({.entity_type = "BACKUP"}))
    if (row.action == "EXIT_WITHOUT_BACKUP") rows.push_back(row);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].summary, "User exited after close backup failed");
  EXPECT_FALSE(rows[0].entity_id.has_value());
}

// The list answers from the start-up state alone: with "master.db" garbage
// the application state is never set up, and the list still serves.
TEST_F(BackupUpload, RecoveryListWithABrokenMasterDatabase) {
  FixedClock clock(UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 5 / 4)));
  const std::string older = app.ok("create_backup")["name"];
  clock.advance(std::chrono::hours(1));
  const std::string newer = app.ok("create_backup")["name"];
  // Equal times order by name.
  fs::copy(backups() / newer, backups() / "zz-same-time", fs::copy_options::recursive);
  // Holds a complete, readable backup, so only the leading dot can keep it off the list.
  fs::copy(backups() / newer, backups() / ".hidden", fs::copy_options::recursive);
  fs::create_directories(backups() / "not-a-backup");
  std::ofstream(backups() / "plain-file") << "x";

  // A second installation, of these backups and a garbage "master.db".
  TempDir other;
  const fs::path data = other.path();
  fs::copy(backups(), data / "backups", fs::copy_options::recursive);
  std::ofstream(data / "master.db", std::ios::binary) << std::string(4096, 'g');
  auto setup = setup_app(data);
  ASSERT_TRUE(setup) << setup.error().debug();
  // Set-up itself succeeds with a broken master database: it returns no application, only a
  // start-up state that says what failed.
  ASSERT_FALSE(setup->app);
  ASSERT_TRUE(setup->startup->recovery);
  EXPECT_EQ(setup->startup->recovery->category, "MASTER_DB_FAILURE");

  // Sent straight to the dispatcher with the second installation's state, since `app` is the
  // healthy first one.
  auto reply = dispatch_invoke(command_registry(), setup->managed(), "list_recovery_backups", Payload::object({}));
  ASSERT_TRUE(reply && reply->ok) << (reply ? reply->body : "no reply");
  const json list = json::parse(reply->body);
  std::vector<std::string> names;
  for (const auto& b : list) names.push_back(b["name"]);
  // The first backup was made at today's time, after the fixed clock's day.
  EXPECT_EQ(names, (std::vector<std::string>{source, newer, "zz-same-time", older}));

  // The expected entry is built as text because parsing would lose the order of the keys, which
  // this check also fixes.
  const auto manifest = *read_backup_manifest(backups() / newer);
  std::string companies = "[";
  // The text starts as "[", length 1, so the comma is added only from the second company on.
  for (const auto& c : manifest.companies)
    companies += std::string(companies.size() > 1 ? "," : "") + R"({"id":")" + c.id + R"(","name":")" + c.name +
                 R"(","db_file":"companies/)" + c.id + R"(.db","schema_version":)" + std::to_string(c.schema_version) + "}";
  companies += "]";
  const std::string first = R"({"name":")" + newer + R"(","created_at":")" + manifest.created_at +
                            R"(","backup_scope":"FULL_LOCAL","app_version":")" + manifest.korva_erp_version +
                            R"(","companies":)" + companies + R"(,"size_bytes":)" +
                            std::to_string(folder_size_bytes(backups() / newer)) + R"(,"verified":true})";
  EXPECT_TRUE(reply->body.starts_with("[{\"name\":\"" + source + "\"")) << reply->body;
  // The braces and commas on both sides require a whole entry with neighbours before and after it,
  // as fits the second of four.
  EXPECT_NE(reply->body.find("}," + first + ",{"), std::string::npos) << reply->body;
  EXPECT_TRUE(reply->body.ends_with("}]"));
}

}  // namespace
}  // namespace korva::testing
