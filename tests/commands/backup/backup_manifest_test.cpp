// "manifest.json": its one written form (a golden file), the rules by which
// it is read, and the validation of a whole backup folder.
#include "commands/backup/backup_manifest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "codec/json_writer.h"
#include "commands/backup/backup_guards.h"
#include "db/migration.h"
#include "db/sqlite.h"
#include "support/temp_dir.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings and control bytes as they lie on disk, which the exact comparison
// with the golden file needs. A file that cannot be opened reads as an empty string, so a missing
// golden file shows up as a failed comparison and not as an error here.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the whole file. The stream is a temporary, so it is flushed and closed at the end of
// the statement and the caller can read the file back at once. The parent folder has to exist, and
// a failed write is not reported.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Built from the source directory given at compile time, so the tests find the golden file
// whatever the working directory is.
const fs::path kGolden = fs::path(KORVA_SOURCE_DIR) / "tests" / "commands" / "golden" / "backup_manifest.json";

// The record behind the golden file: a changed field here needs the same change in
// "backup_manifest.json". `BackupFolder` starts from it too, so the versions have to stay ones
// that `read_backup_manifest` accepts, and `complete` has to stay true for format 2.
BackupManifest golden_manifest() {
  BackupManifest m;
  m.package_version = 1;
  m.backup_format_version = 2;
  m.korva_erp_version = "0.1.13";
  m.backup_scope = BackupScope::FullLocal;
  m.created_at = "2026-12-14T21:30:05Z";
  m.master_db_file = "master.db";
  m.master_schema_version = 14;
  // The names exercise the string escapes: one is plain non-ASCII text, the other mixes quotes, a
  // backslash, a slash and control characters. The space before "end" matters, because a hex
  // escape takes every hex digit after it and `\x7fe` would be read as one value.
  m.companies = {
      {"0b5f6f4e-5a43-4a57-9c0e-2d7f4a9b1c01", "श्री गणेश ट्रेडर्स", "companies/0b5f6f4e-5a43-4a57-9c0e-2d7f4a9b1c01.db", 44},
      {"0b5f6f4e-5a43-4a57-9c0e-2d7f4a9b1c02", "\"Quoted\" \\ A/B\b\f\n\r\t\x01\x1f\x7f end",
       "companies/0b5f6f4e-5a43-4a57-9c0e-2d7f4a9b1c02.db", 0},
  };
  // The largest unsigned 64-bit size does not fit a signed integer, so a writer or reader going
  // through int64_t would fail the round trip. One file beside two companies is enough here, since
  // decoding alone does not compare the two lists; `read_backup_manifest` does.
  m.files = {{"master.db", UINT64_MAX, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}};
  m.complete = true;
  return m;
}

TEST(WriteBackupManifest, MatchesTheGoldenFileAndReadsBack) {
  // The comparison is byte for byte, so key order, indentation and escapes are all fixed by it.
  // Decoding the same text afterwards shows that nothing is lost on the way.
  const auto text = write_backup_manifest(golden_manifest());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, read_file(kGolden));
  auto back = decode_backup_manifest(*text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, golden_manifest());
  // Any JSON tool reads it too.
  EXPECT_EQ(std::system(("python3 -m json.tool " + kGolden.string() + " > /dev/null").c_str()), 0);

  // The forms the golden record does not show: an empty list stays on one line as `[]`, and an
  // absent scope is written as `null` instead of being left out.
  BackupManifest empty = golden_manifest();
  empty.companies.clear();
  empty.backup_scope.reset();
  const auto short_text = write_backup_manifest(empty);
  ASSERT_TRUE(short_text);
  EXPECT_TRUE(short_text->starts_with("{\n  \"package_version\": 1,\n")) << *short_text;
  EXPECT_NE(short_text->find("\n  \"backup_scope\": null,\n"), std::string::npos) << *short_text;
  EXPECT_NE(short_text->find("\n  \"companies\": [],\n  \"files\": [\n    {\n      \"path\""), std::string::npos)
      << *short_text;
  // The text ends at the closing brace with no line feed, so a golden file saved with a final
  // newline no longer matches.
  EXPECT_TRUE(short_text->ends_with("\n  \"complete\": true\n}")) << *short_text;
}

// The most companies a backup holds, each with a name of the longest kind,
// make a manifest within its bound; one company more is refused.
TEST(WriteBackupManifest, TheMostCompaniesFitTheBoundAndOneMoreIsRefused) {
  // Keeps the master's entry in `files` and adds one entry per company below, so n companies come
  // with n + 1 files, as in a real backup.
  BackupManifest m = golden_manifest();
  m.companies.clear();
  m.files.resize(1);
  std::string name;
  // 255 characters of four bytes each make a name of 1020 bytes.
  for (int i = 0; i < 255; ++i) name += "\xF0\x91\x80\x85";  // a four-byte character
  for (size_t i = 0; i < kMostBackupCompanies; ++i) {
    // The fixed part of the id has 24 characters and the padded counter 12, which makes 36 and one
    // more for the terminating NUL. A shorter buffer would cut the last digits and make ids
    // collide.
    char id[37];
    std::snprintf(id, sizeof id, "0b5f6f4e-5a43-4a57-9c0e-%012zu", i);
    m.companies.push_back({id, name, "companies/" + std::string(id) + ".db", 80});
    // UINT64_MAX has 20 digits, the longest a size can be, and 64 characters is the length of a
    // SHA-256 digest in hex, so each file record is as long as its values allow.
    m.files.push_back({"companies/" + std::string(id) + ".db", UINT64_MAX, std::string(64, 'e')});
  }
  const auto text = write_backup_manifest(m);
  ASSERT_TRUE(text) << text.error().debug();
  EXPECT_LE(text->size(), kMostManifestBytes);

  // A copy of the last company is enough to pass the count. The writer refuses with a message that
  // names both bounds, so the text does not tell which of the two was passed.
  m.companies.push_back(m.companies.back());
  const auto refused = write_backup_manifest(m);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "A backup holds at most 10,000 companies and a manifest of 32 MB");
}

TEST(BackupManifestCompanies, CompactInCommandResults) {
  JsonWriter w;
  codec::FieldCodec<std::vector<BackupManifestCompany>>::encode(w, {{"a", "श्री", "companies/a.db", 3}, {"b", "x\"y", "companies/b.db", 0}});
  EXPECT_EQ(w.str(),
            R"([{"id":"a","name":"श्री","db_file":"companies/a.db","schema_version":3},)"
            R"({"id":"b","name":"x\"y","db_file":"companies/b.db","schema_version":0}])");
}

// The reading rules, on a manifest in compact form: `scope` and `tail` stand
// in for the scope's value and whatever follows "created_at".
std::string manifest_text(const std::string& scope, const std::string& tail) {
  // `tail` lands inside the brackets of "companies": an empty one gives an empty list, a record
  // gives a list of one. The format version, program version, files and complete flag are left out
  // on purpose, so this text also serves to test their defaults. It ends in `]}`, and the "null
  // for a list" case relies on that when it replaces the last character to add a key.
  return R"({"package_version":1,"backup_scope":)" + scope + R"(,"created_at":"t","master_db_file":"master.db",)" +
         R"("master_schema_version":14,"companies":[)" + tail + "]}";
}

TEST(DecodeBackupManifest, ReadingRules) {
  // A company with its four required fields, used where a case needs a list that is not empty.
  const std::string company = R"({"id":"a","name":"n","db_file":"companies/a.db","schema_version":3})";
  struct Case {
    const char* label;
    std::string text;
    std::string error;  // empty: reads
  } cases[] = {
      {"compact", manifest_text("null", company), ""},
      {"pretty, blank after", read_file(kGolden) + " \r\n\t", ""},
      {"byte-order mark", "\xEF\xBB\xBF" + read_file(kGolden), "expected value at line 1 column 1"},
      {"trailing text", read_file(kGolden) + "x", "trailing characters"},
      {"second document", manifest_text("null", "") + "{}", "trailing characters"},
      {"duplicate top key", R"({"package_version":1,"package_version":1})", "duplicate field `package_version` at line 1 column 22"},
      {"duplicate in company", manifest_text("null", R"({"id":"a","id":"a"})"), "duplicate field `id`"},
      {"duplicate deep in an unknown key",
       manifest_text("null", R"({"id":"a","name":"n","db_file":"d","schema_version":3,"x":[{"k":1,"k":2}]})"),
       "duplicate field `k`"},
      {"unknown keys at every depth",
       R"({"x":{"y":[1,{"z":null}]},"package_version":1,"backup_scope":null,"created_at":"t","master_db_file":"master.db",)"
       R"("master_schema_version":14,"companies":[{"id":"a","name":"n","db_file":"companies/a.db","schema_version":3,"more":true}],)"
       R"("files":[{"path":"p","size_bytes":1,"sha256":"s","extra":[]}]})",
       ""},
      {"missing created_at", R"({"package_version":1,"master_db_file":"master.db","master_schema_version":1,"companies":[]})",
       "missing field `created_at`"},
      {"top as a short array", R"([1,2,"v",null,"t","master.db",14,[["a","n","companies/a.db",3]]])", ""},
      {"array short of a required", R"([1,2,"v",null,"t"])", "invalid length 5, expected struct BackupManifest with 10 elements"},
      {"company array short", manifest_text("null", R"(["a","n","companies/a.db"])"),
       "invalid length 3, expected struct BackupManifestCompany with 4 elements"},
      {"company array long", manifest_text("null", R"(["a","n","companies/a.db",3,4])"),
       "invalid length 5, expected fewer elements in array"},
      {"top array long", R"([1,2,"v",null,"t","master.db",14,[],[],true,1])", "invalid length 11"},
      {"fraction", R"({"package_version":1.0})", "invalid type: floating point `1.0`, expected i64"},
      {"exponent", R"({"package_version":1e0})", "invalid type: floating point"},
      {"above i64", R"({"package_version":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {"below i64", R"({"package_version":-9223372036854775809})", "invalid type: floating point"},
      {"string for an integer", R"({"package_version":"1"})", "invalid type: string \"1\", expected i64"},
      {"null for a list", manifest_text("null", "").replace(manifest_text("null", "").size() - 1, 1, R"(,"files":null})"),
       "invalid type: null, expected a sequence"},
      {"scope text", manifest_text(R"("TEAM_SERVER_FULL")", ""), ""},
      {"scope object", manifest_text(R"({"FULL_LOCAL":null})", ""), ""},
      {"scope other case", manifest_text(R"("full_local")", ""), "unknown variant `full_local`"},
      {"scope unknown text", manifest_text(R"("PARTIAL")", ""), "unknown variant `PARTIAL`"},
      {"scope object with a value", manifest_text(R"({"FULL_LOCAL":1})", ""), "invalid type: map"},
      {"scope object of two", manifest_text(R"({"FULL_LOCAL":null,"TEAM_SERVER_FULL":null})", ""), "invalid type: map"},
      {"scope number", manifest_text("1", ""), "invalid type: integer `1`"},
      {"not JSON", "manifest", "expected value at line 1 column 1"},
      {"cut short", manifest_text("null", "").substr(0, 40), "EOF while parsing"},
      {"leading zero", R"({"package_version":01})", "invalid number"},
      {"raw line feed in a string", "{\"created_at\":\"a\nb\"}", "control character"},
  };
  for (const auto& c : cases) {
    auto read = decode_backup_manifest(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(read) << c.label << ": " << read.error().text();
    } else {
      // Stops the whole test at the first text wrongly accepted, because the next line reads an
      // error that would not exist. The cases after it do not run then.
      ASSERT_FALSE(read) << c.label;
      EXPECT_NE(read.error().text().find(c.error), std::string::npos) << c.label << ": " << read.error().text();
    }
  }

  // What the accepted forms read as.
  auto scope_of = [](const std::string& scope) { return decode_backup_manifest(manifest_text(scope, ""))->backup_scope; };
  // Null and a missing key both read as no scope, and the object form with a null value reads like
  // the plain text. `scope_of` dereferences the result unchecked, so it may be given accepted
  // forms only.
  EXPECT_EQ(scope_of("null"), std::nullopt);
  EXPECT_EQ(scope_of(R"("FULL_LOCAL")"), BackupScope::FullLocal);
  EXPECT_EQ(scope_of(R"({"TEAM_SERVER_FULL":null})"), BackupScope::TeamServerFull);
  EXPECT_EQ(decode_backup_manifest(R"({"package_version":1,"created_at":"t","master_db_file":"master.db",)"
                                   R"("master_schema_version":14,"companies":[]})")
                ->backup_scope,
            std::nullopt);
  // In array form the position decides the field, in the order in which the manifest is written.
  // These eight elements end with the companies, so the last two, `files` and `complete`, take
  // their defaults. The five-element case above stops before required fields and is refused.
  auto positional = decode_backup_manifest(R"([1,2,"v",null,"t","master.db",14,[["a","n","companies/a.db",3]]])");
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->companies.at(0).db_file, "companies/a.db");
  EXPECT_TRUE(positional->files.empty());
  EXPECT_FALSE(positional->complete);
  auto defaults = decode_backup_manifest(manifest_text("null", ""));
  ASSERT_TRUE(defaults);
  // A manifest that names no format counts as format 1. The folder tests rely on this when they
  // drop the "backup_format_version" line to get an older backup.
  EXPECT_EQ(defaults->backup_format_version, 1);
  EXPECT_EQ(defaults->korva_erp_version, "");

  // Sizes are unsigned: a negative one is refused, the whole unsigned range read.
  auto with_size = [](const std::string& size) {
    // The size is pasted in as raw JSON text, so numbers that no C++ integer could hold can be
    // tried too.
    return decode_backup_manifest(R"({"package_version":1,"created_at":"t","master_db_file":"master.db",)"
                                  R"("master_schema_version":14,"companies":[],"files":[{"path":"p","size_bytes":)" +
                                  size + R"(,"sha256":"s"}]})");
  };
  EXPECT_FALSE(with_size("-1"));
  // This is 2^64, one more than the largest value that fits. The value one lower is accepted
  // below.
  EXPECT_FALSE(with_size("18446744073709551616"));
  EXPECT_FALSE(with_size("1.5"));
  // Has to hold before the next line dereferences the same result.
  ASSERT_TRUE(with_size("18446744073709551615"));
  EXPECT_EQ(with_size("18446744073709551615")->files.at(0).size_bytes, UINT64_MAX);
}

// A sound backup folder of two companies, its manifest written as backup
// creation writes it.
class BackupFolder {
 public:
  // The databases have to be finished before `describe` runs, since it takes their size and digest
  // from the disk. The constructor leaves "manifest.json" unwritten, so a test can change
  // `manifest` first and then call `write_manifest`.
  BackupFolder() {
    // Creates the backup folder itself as well, being the parent of "companies".
    fs::create_directories(folder() / "companies");
    make_database(folder() / "master.db");
    manifest = golden_manifest();
    manifest.companies.clear();
    for (const char* id : {"company-a", "company-b"}) {
      make_database(folder() / "companies" / (std::string(id) + ".db"));
      // The path has to be "companies/", the id and ".db"; the cases on file references below
      // break this agreement on purpose.
      manifest.companies.push_back({id, std::string("Name of ") + id, "companies/" + std::string(id) + ".db", 44});
    }
    // The order is fixed: 0 is the master, 1 is company-a and 2 is company-b. Cases below change
    // entries by these indexes.
    manifest.files = {describe("master.db"), describe("companies/company-a.db"), describe("companies/company-b.db")};
  }

  fs::path folder() const { return dir_.path() / "backup-20261214-213005"; }

  // Describes the file as it is at the moment of the call, so damage done before the call is
  // covered by the digest and damage done after it is not. The file has to exist: `file_size`
  // throws without it, and the digest is dereferenced unchecked.
  BackupFile describe(const std::string& path) const {
    return {path, fs::file_size(folder() / path), *file_sha256_hex(folder() / path)};
  }

  // Writes the record as it stands now. A later change to `manifest` does not reach the disk until
  // this is called again, and the record has to be within the writer's bounds because the result
  // is dereferenced unchecked.
  void write_manifest() const { write_file(folder() / "manifest.json", *write_backup_manifest(manifest)); }

  BackupManifest manifest;

 private:
  // A void function of its own because the ASSERT macros leave by `return`, which a constructor
  // does not allow. A failure here ends this function but not the constructor that called it.
  static void make_database(const fs::path& path) {
    auto conn = db::Connection::open(path, db::kOpenReadWriteCreate);
    ASSERT_TRUE(conn);
    // Rollback-journal mode keeps the content in the one file that is digested, with no
    // write-ahead log beside it. The text 'second row' is searched for by the case that changes a
    // byte of a row, so the two have to stay alike.
    ASSERT_TRUE(conn->exec_script(
        "PRAGMA journal_mode = DELETE; CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT);"
        " INSERT INTO t VALUES (1, 'first row'), (2, 'second row');"));
  }
  TempDir dir_;
};

TEST(ReadBackupManifest, StepsInOrder) {
  const std::string not_valid = "This folder does not contain a valid KORVA backup.";
  const std::string unsupported = "This backup was created by an unsupported KORVA version.";
  const std::string incomplete = "This backup is incomplete. One or more company databases are missing.";
  const std::string invalid_reference = "This backup contains an invalid file reference and cannot be restored.";
  const std::string corrupted = "This backup database is corrupted.";
  // Taken from the last migration of each list, so the "too new" cases stay one past the limit
  // when migrations are added. The versions 14 and 44 in the sound folder have to stay at or below
  // these limits.
  const int64_t master_limit = db::master_migrations().back().version;
  const int64_t company_limit = db::company_migrations().back().version;

  // Each case changes the sound folder (its manifest record, or the folder
  // itself after the manifest is written); empty means it is accepted.
  using Change = std::function<void(BackupFolder&)>;
  // Makes a change for the `after` step: it reads the written manifest, passes the text through
  // `edit` and writes the result back. `edit` is captured by value because the returned function
  // outlives this call.
  auto text_edit = [](std::function<std::string(std::string)> edit) {
    return [edit](BackupFolder& b) {
      const auto path = b.folder() / "manifest.json";
      write_file(path, edit(read_file(path)));
    };
  };
  // Removes one top-level key to imitate a manifest written without it. The key has to be present,
  // have its value on the same line and not be the last one, or the comma before it would be left
  // dangling.
  auto drop_line = [&](std::string key) {
    return text_edit([key](std::string text) {
      // Exactly two spaces before the quote match a top-level key; keys inside a company or file
      // record are indented deeper.
      const auto at = text.find("\n  \"" + key + "\"");
      const auto end = text.find('\n', at + 1);
      // Erases from the line feed before the key up to the one that ends its line. Dropping
      // "created_at" takes `\n  "created_at": "...",` and leaves the comma of the line above, so
      // the text is still valid JSON and the missing key is the sole fault.
      return text.erase(at, end - at);
    });
  };
  struct Case {
    const char* label;
    // For faults the writer can express, such as a wrong version or a list that does not add up.
    Change before;  // on the record, before it is written
    // For faults it cannot express, such as broken JSON, a missing key or a changed database file.
    // It runs after the digests were taken, so a changed file no longer matches its entry.
    Change after;   // on the folder, after
    std::string error;
  } cases[] = {
      {"sound", {}, {}, ""},
      {"no companies", [](BackupFolder& b) { b.manifest.companies.clear(); b.manifest.files.resize(1); }, {}, ""},
      {"no manifest", {}, [](BackupFolder& b) { fs::remove(b.folder() / "manifest.json"); }, not_valid},
      {"not JSON", {}, text_edit([](std::string) { return std::string("backup"); }), not_valid},
      {"byte-order mark", {}, text_edit([](std::string t) { return "\xEF\xBB\xBF" + t; }), not_valid},
      {"duplicate key", {}, text_edit([](std::string t) { return t.insert(1, "\"complete\": true,"); }), not_valid},
      {"no created_at", {}, drop_line("created_at"), not_valid},
      {"extra keys", {}, text_edit([](std::string t) { return t.insert(1, "\"extra\": {\"deep\": [1]},"); }), ""},
      {"package 2", [](BackupFolder& b) { b.manifest.package_version = 2; }, {}, unsupported},
      {"format 3", [](BackupFolder& b) { b.manifest.backup_format_version = 3; }, {}, unsupported},
      {"unsupported before the master file name",
       [](BackupFolder& b) { b.manifest.package_version = 2; b.manifest.master_db_file = "Master.db"; }, {}, unsupported},
      {"master file name case", [](BackupFolder& b) { b.manifest.master_db_file = "Master.db"; }, {}, not_valid},
      {"master schema too new", [&](BackupFolder& b) { b.manifest.master_schema_version = master_limit + 1; }, {},
       unsupported},
      {"master schema this build's", [&](BackupFolder& b) { b.manifest.master_schema_version = master_limit; }, {}, ""},
      {"company schema too new", [&](BackupFolder& b) { b.manifest.companies[1].schema_version = company_limit + 1; },
       {}, unsupported},
      {"format 2 complete false", [](BackupFolder& b) { b.manifest.complete = false; }, {}, incomplete},
      {"format 2 without files", [](BackupFolder& b) { b.manifest.files.clear(); }, {}, incomplete},
      {"format 2 without scope", [](BackupFolder& b) { b.manifest.backup_scope.reset(); }, {}, ""},
      {"format 2 without scope, a file short",
       [](BackupFolder& b) { b.manifest.backup_scope.reset(); b.manifest.files.pop_back(); }, {}, not_valid},
      {"format 1 with scope: no digests",
       [](BackupFolder& b) { b.manifest.files.clear(); b.manifest.complete = false; },
       drop_line("backup_format_version"), ""},
      {"format 1 without scope", [](BackupFolder& b) { b.manifest.backup_scope.reset(); },
       drop_line("backup_format_version"), not_valid},
      {"company id of two dots",
       [](BackupFolder& b) { b.manifest.companies[0].id = ".."; b.manifest.companies[0].db_file = "companies/...db"; },
       {}, invalid_reference},
      {"backslash", [](BackupFolder& b) { b.manifest.companies[0].db_file = "companies\\company-a.db"; }, {},
       invalid_reference},
      {"upper-case extension", [](BackupFolder& b) { b.manifest.companies[0].db_file = "companies/company-a.DB"; }, {},
       invalid_reference},
      {"master deleted", {}, [](BackupFolder& b) { fs::remove(b.folder() / "master.db"); }, incomplete},
      {"company deleted", {}, [](BackupFolder& b) { fs::remove(b.folder() / "companies/company-b.db"); }, incomplete},
      {"company damaged: found before the digests", {},
       [](BackupFolder& b) { write_file(b.folder() / "companies/company-b.db", std::string(4096, 'x')); }, corrupted},
      {"file of no listed company", [](BackupFolder& b) { b.manifest.files[2].path = "companies/nobody.db"; }, {},
       invalid_reference},
      // The manifest at odds with itself is refused before any file is opened.
      {"file of no listed company, the companies' files gone",
       [](BackupFolder& b) { b.manifest.files[2].path = "companies/nobody.db"; },
       [](BackupFolder& b) { fs::remove_all(b.folder() / "companies"); }, invalid_reference},
      {"a company listed twice",
       [](BackupFolder& b) {
         // Both lists get the copy, giving three companies and four files. The counts still agree,
         // so the repetition itself has to be noticed.
         b.manifest.companies.push_back(b.manifest.companies[0]);
         b.manifest.files.push_back(b.manifest.files[1]);
       },
       [](BackupFolder& b) { fs::remove_all(b.folder() / "companies"); }, invalid_reference},
      {"a byte appended", {},
       [](BackupFolder& b) { std::ofstream(b.folder() / "companies/company-a.db", std::ios::app) << 'x'; }, corrupted},
      {"a byte of a row changed", {},
       [](BackupFolder& b) {
         const auto path = b.folder() / "companies/company-a.db";
         auto bytes = read_file(path);
         // One letter changes case, so the size and the structure of the database stay the same
         // and the digest is what gives the change away.
         bytes[bytes.find("second row")] = 'S';
         write_file(path, bytes);
       },
       corrupted},
      {"digest in upper case",
       [](BackupFolder& b) {
         // The same digest value in other letters: the comparison is of the text, and
         // `file_sha256_hex` writes lower case.
         for (auto& ch : b.manifest.files[1].sha256) ch = static_cast<char>(std::toupper(ch));
       },
       {}, corrupted},
      {"company file listed twice, master once",
       [](BackupFolder& b) { b.manifest.files[2] = b.manifest.files[1]; }, {}, incomplete},
      // A file list that names the master twice and skips a company would
      // let that company's digest go unchecked.
      {"master listed twice for a one-company backup",
       [](BackupFolder& b) {
         // With one company left, two files are expected, and the master named twice gives two. A
         // check of the count alone would accept this list.
         b.manifest.companies.pop_back();
         b.manifest.files = {b.manifest.files[0], b.manifest.files[0]};
       },
       {}, incomplete},
      {"master twice and the company file",
       [](BackupFolder& b) {
         // Here the company's file is listed, but three entries stand against the two that one
         // company calls for.
         b.manifest.companies.pop_back();
         b.manifest.files = {b.manifest.files[0], b.manifest.files[0], b.manifest.files[1]};
       },
       {}, incomplete},
      {"a file more than companies", [](BackupFolder& b) { b.manifest.companies.pop_back(); b.manifest.files.pop_back();
                                                            b.manifest.files.push_back(b.manifest.files[0]); },
       {}, incomplete},
      // Was: a manifest repeating one company 100,000 times (23 MB) was
      // parsed whole and refused after 18 seconds. Now its size and its
      // records are bounded before it is parsed.
      {"a manifest past its size, at the bound", {},
       text_edit([](std::string t) { return t + std::string(kMostManifestBytes - t.size(), ' '); }), ""},
      {"a manifest past its size", {},
       text_edit([](std::string t) { return t + std::string(kMostManifestBytes - t.size() + 1, ' '); }), not_valid},
      {"more records than the most companies make", {},
       text_edit([](std::string t) {
         // Valid JSON under an unknown key. The "extra keys" case shows that such a key is
         // accepted as such, so the number of records is what gets this one refused. Each company
         // makes two records, one in each list, hence twice the most companies.
         std::string many = "\"extra\": [";
         for (size_t i = 0; i < 2 * kMostBackupCompanies + 16; ++i) many += i ? ",{}" : "{}";
         return t.insert(1, many + "],");
       }),
       not_valid},
      {"brackets inside strings are no records", {},
       text_edit([](std::string t) {
         // As many braces as the case above, this time as text. The escaped quote and the bracket
         // after it check that the count does not take `\"` for the end of the string.
         return t.insert(1, "\"extra\": \"" + std::string(2 * kMostBackupCompanies + 16, '{') + "\\\"[\",");
       }),
       ""},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so no change carries over to the next.
    BackupFolder backup;
    if (c.before) c.before(backup);
    // Has to stand between the two changes: `before` works on the record that is written here, and
    // `after` edits the text or the files, which a later write would undo.
    backup.write_manifest();
    if (c.after) c.after(backup);
    auto read = read_backup_manifest(backup.folder());
    if (c.error.empty()) {
      EXPECT_TRUE(read) << c.label << ": " << read.error().debug();
    } else {
      ASSERT_FALSE(read) << c.label;
      EXPECT_EQ(read.error().message(), c.error) << c.label;
      // Even a deleted database or manifest is reported as a validation error and not as a file
      // error.
      EXPECT_EQ(read.error().kind(), AppErrorKind::Validation) << c.label;
    }
  }
}

// How far the folder's files are read: the lists read the manifest alone,
// a preview or a restore the digests, a folder from elsewhere every database.
TEST(ReadBackupManifest, ReadsTheFilesAsFarAsAsked) {
  struct Case {
    const char* label;
    std::function<void(BackupFolder&)> after;  // on the folder, once its manifest is written
    // The levels build on each other: in these cases an error found at one level is found at the
    // deeper ones too.
    std::string none, digests, databases;      // the error of each level; empty: accepted
  } cases[] = {
      {"sound", {}, "", "", ""},
      {"a byte of a company file changed",
       [](BackupFolder& b) { std::ofstream(b.folder() / "companies/company-a.db", std::ios::app) << 'x'; }, "",
       std::string(kBackupCorruptedMessage), std::string(kBackupCorruptedMessage)},
      {"a company file gone", [](BackupFolder& b) { fs::remove(b.folder() / "companies/company-a.db"); }, "",
       std::string(kBackupIncompleteMessage), std::string(kBackupIncompleteMessage)},
      // Damaged before its digest was taken: only the database's own check finds it.
      {"a damaged database under its own digest",
       [](BackupFolder& b) {
         // The order matters: damage the file, take its digest, then write the manifest again.
         // Without the second write the manifest on disk would keep the digest of the sound file,
         // and the middle level would refuse the folder already.
         write_file(b.folder() / "companies/company-a.db", std::string(4096, 'x'));
         b.manifest.files[1] = b.describe("companies/company-a.db");
         b.write_manifest();
       },
       "", "", std::string(kBackupCorruptedMessage)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    BackupFolder backup;
    backup.write_manifest();
    if (c.after) c.after(backup);
    const std::pair<BackupFileCheck, std::string> levels[] = {{BackupFileCheck::None, c.none},
                                                               {BackupFileCheck::Digests, c.digests},
                                                               {BackupFileCheck::Databases, c.databases}};
    // The three levels read the same folder one after the other, from the shallowest to the
    // deepest, so a reading that changed the files would disturb the next one.
    for (const auto& [level, error] : levels) {
      auto read = read_backup_manifest(backup.folder(), level);
      EXPECT_EQ(read ? std::string() : read.error().message(), error) << static_cast<int>(level);
    }
  }
  // An empty manifest is no backup, not a file error.
  BackupFolder backup;
  // `write_manifest` was not called for this folder, so the empty file is the first manifest it
  // gets.
  write_file(backup.folder() / "manifest.json", "");
  auto empty = read_backup_manifest(backup.folder(), BackupFileCheck::None);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), std::string(kBackupNotValidMessage));
  EXPECT_EQ(empty.error().kind(), AppErrorKind::Validation);
}

TEST(ReadBackupManifest, ReturnsTheRecordAndChangesNothing) {
  BackupFolder backup;
  // Written as `null`, which the reader accepts for format 2 when the file list is complete.
  backup.manifest.backup_scope.reset();
  backup.write_manifest();
  // Kept to compare after the reading, which at this point opens the database as well as digesting
  // it.
  const auto before = read_file(backup.folder() / "companies/company-a.db");
  auto read = read_backup_manifest(backup.folder());
  ASSERT_TRUE(read) << read.error().debug();
  BackupManifest expected = backup.manifest;
  expected.backup_scope = BackupScope::FullLocal;  // a format-2 manifest without one is a local backup
  // Everything but the scope comes back as written. The scope is filled in in the returned record,
  // so that record differs from the text on disk.
  EXPECT_EQ(*read, expected);
  EXPECT_EQ(read_file(backup.folder() / "companies/company-a.db"), before);
  EXPECT_FALSE(fs::exists(backup.folder() / "companies/company-a.db-journal"));

  // A manifest that is not UTF-8 cannot be read at all.
  write_file(backup.folder() / "manifest.json", "{\"created_at\": \"\xff\"}");
  auto unreadable = read_backup_manifest(backup.folder());
  ASSERT_FALSE(unreadable);
  // The kind differs from the other unreadable manifests: broken JSON or an empty file gives a
  // validation error, bytes that are not text give a file error.
  EXPECT_EQ(unreadable.error().kind(), AppErrorKind::Io);
}

}  // namespace
}  // namespace korva::testing
