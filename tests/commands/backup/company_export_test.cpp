// The company package through the dispatcher: the file SQLite reads back as
// one sound rollback-journal database with one manifest row, its two record
// texts, replacement of the last package, the refusals, a snapshot that holds
// what another connection committed, reading the bytes back, and the
// package records' reader errors. The fault harness runs the export at every
// step.
#include "commands/backup/company_export.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/setup.h"
#include "core/base64.h"
#include "db/migration.h"
#include "db/writer_pause.h"
#include "reports/data_integrity.h"
#include "reports/ledger_balances.h"
#include "support/books_fixture.h"
#include "support/damaged_index.h"
#include "support/fault_driver.h"
#include "support/temp_dir.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file through stream iterators, in binary mode so that no byte is translated. A
// file that does not open gives an empty string and not an error, so a comparison with real
// content then fails on its own.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What Debian's sqlite3 says, read-only, to one statement.
std::string sqlite3_cli(const fs::path& file, const std::string& sql) {
  // The shell gets the path in single quotes and the statement in double quotes. A statement may
  // therefore hold SQL strings in single quotes, but not a double quote, a dollar sign or a
  // backtick, which the shell would act on. Error output is folded into the result, so a failure
  // of the tool shows up as text that differs from what the test expects.
  const std::string command = "sqlite3 -readonly '" + file.string() + "' \"" + sql + "\" 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  std::string out;
  char buf[256];
  while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

// Gives the company a known profile and two known years in the master database, since the manifest
// texts are compared letter by letter. The vouchers posted by the tests go into the company's own
// file instead.
class CompanyExport : public BooksTest {
 protected:
  void SetUp() override {
    BooksTest::SetUp();
    // The quotation marks inside the legal name are there for the manifest's JSON, which must
    // carry them escaped as \" and still match the expected text exactly.
    master_exec("UPDATE companies SET legal_name = 'Acme \"Traders\" Pvt', gstin = '27AAAAA0000A1Z5' WHERE id = ?1",
                {company_id});
    master_exec("DELETE FROM financial_years WHERE company_id = ?1", {company_id});
    // The later year is inserted first. The package test expects the 2024 year ahead of the 2025
    // one, so an export that listed years in the order of insertion would fail there. The two rows
    // also carry opposite flags, which shows a swap of is_current and is_closed.
    master_exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, is_closed, created_at)"
                " VALUES ('fy-b', ?1, '2025-04-01', '2026-03-31', 1, 0, 'x'),"
                " ('fy-a', ?1, '2024-04-01', '2025-03-31', 0, 1, 'x')",
                {company_id});
  }

  void master_exec(std::string_view sql, db::Params params = {}) {
    auto r = app.state().master.lock()->execute(sql, params);
    // A failed ASSERT returns from this helper and not from the test that called it: the test is
    // marked as failed but runs on. This kind of check also needs a function that returns void.
    ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().debug();
  }

  fs::path exports() const { return app.paths().exports_dir; }
  fs::path package() const { return exports() / (company_id + ".korvabackup"); }

  // A voucher of `amount` both sides, committed on a connection of its own.
  static void post(const db::Connection& conn, const std::string& company, const std::string& number,
                   const std::string& cash, const std::string& sales, int64_t amount) {
    // Both entries hang on this one new id, and the two inserts run between BEGIN and COMMIT, so
    // another connection sees the voucher with both its sides or not at all.
    const std::string v = new_uuid_v4();
    auto r = conn.exec_script("BEGIN");
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(conn.execute("INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                             " voucher_date, status, created_at, updated_at)"
                             " VALUES (?1, ?2, 'fy', 'JOURNAL', ?3, '2024-05-01', 'POSTED', 'x', 'x')",
                             {v, company, number})
                    .has_value());
    // Parameters are used by number and two of them twice: ?2 is the voucher for both rows, and ?4
    // is the debit of the cash row and the credit of the sales row. One amount thus feeds both
    // sides and the voucher cannot be out of balance.
    ASSERT_TRUE(conn.execute("INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise)"
                             " VALUES (?1, ?2, ?3, ?4, 0), (?5, ?2, ?6, 0, ?4)",
                             {new_uuid_v4(), v, cash, amount, new_uuid_v4(), sales})
                    .has_value());
    ASSERT_TRUE(conn.exec_script("COMMIT").has_value());
  }
};

TEST_F(CompanyExport, ThePackageIsOneSoundFileWithOneManifestRow) {
  const json result = ok("export_company");
  EXPECT_EQ(result["company_id"], company_id);
  EXPECT_EQ(result["company_name"], "Acme Traders");
  EXPECT_EQ(result["file_path"], package().string());
  // The package carries its file's own schema version, not a constant.
  const int64_t schema = db::company_migrations().back().version;
  EXPECT_EQ(result["schema_version"], schema);
  EXPECT_EQ(result["file_size_bytes"], fs::file_size(package()));
  // The mask leaves the nine permission bits for owner, group and others, so this asks for exactly
  // 0600: the owner reads and writes, and nobody else has access to a file that holds a company's
  // books.
  EXPECT_EQ(fs::status(package()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  EXPECT_EQ(sqlite3_cli(package(), "PRAGMA integrity_check"), "ok\n");
  // The journal mode of a write-ahead-log database is stored in its header. A copy that still
  // carried it would answer "wal" here and would want companion files beside it when opened.
  EXPECT_EQ(sqlite3_cli(package(), "PRAGMA journal_mode"), "delete\n");
  // The id and the export time are compared inside the statement, which prints 1 for a match. The
  // tool joins columns with a bar, so the expected line reads: row id 1, format 1, the app
  // version, the schema, 1 for the company id, the name, 1 for the time.
  EXPECT_EQ(sqlite3_cli(package(), "SELECT id, format_version, app_version, schema_version, company_id = '" +
                                       company_id + "', company_name, exported_at = '" +
                                       result["exported_at"].get<std::string>() + "' FROM export_manifest"),
            "1|1|0.1.13|" + std::to_string(schema) + "|1|Acme Traders|1\n");
  // Compared as text and not as parsed JSON, so the order of the members, the explicit null of an
  // unset field and the escaping are all pinned. An import on another installation reads this same
  // text.
  EXPECT_EQ(sqlite3_cli(package(), "SELECT company_profile_json FROM export_manifest"),
            R"({"name":"Acme Traders","legal_name":"Acme \"Traders\" Pvt","gstin":"27AAAAA0000A1Z5","pan":null,)"
            R"("address":null,"state":null,"country":"India","currency":"INR","fy_start_month":4})"
            "\n");
  // The 0 and 1 of the master's rows must come out as JSON false and true, and the years in the
  // order of their start dates.
  EXPECT_EQ(sqlite3_cli(package(), "SELECT financial_years_json FROM export_manifest"),
            R"([{"start_date":"2024-04-01","end_date":"2025-03-31","is_current":false,"is_closed":true},)"
            R"({"start_date":"2025-04-01","end_date":"2026-03-31","is_current":true,"is_closed":false}])"
            "\n");
  // With none of the three companion files left, the package is complete by itself: a user who
  // moves the one file loses no committed page.
  EXPECT_FALSE(fs::exists(package().string() + "-wal"));
  EXPECT_FALSE(fs::exists(package().string() + "-shm"));
  EXPECT_FALSE(fs::exists(package().string() + "-journal"));

  // The source is only read.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_schema WHERE name = 'export_manifest'"), 0);
}

TEST_F(CompanyExport, ASecondExportReplacesTheFirstAndAStaleWorkingCopyGoes) {
  const std::string first = ok("export_company")["exported_at"];
  const fs::path stale = exports() / (company_id + ".export-tmp");
  // The stream is a temporary, destroyed at the end of this statement. The stale file is therefore
  // written and closed before the export looks at the folder.
  std::ofstream(stale) << "left by a crash";
  // Taking the years away gives the second package a content the first cannot have. The "[]" read
  // back below then proves a replacement, and the count of 1 proves that no second manifest row
  // was added to an old file.
  master_exec("DELETE FROM financial_years WHERE company_id = ?1", {company_id});
  const json second = ok("export_company");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(sqlite3_cli(package(), "SELECT COUNT(*), financial_years_json FROM export_manifest"), "1|[]\n");
  EXPECT_EQ(sqlite3_cli(package(), "SELECT exported_at FROM export_manifest"),
            second["exported_at"].get<std::string>() + "\n");
  // Equality is allowed because two exports in quick succession may carry the same time. The
  // comparison is between texts.
  EXPECT_GE(second["exported_at"].get<std::string>(), first);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(exports())) names.push_back(e.path().filename().string());
  // The whole folder is compared, so a leftover under a name this test does not foresee fails it
  // as well.
  EXPECT_EQ(names, std::vector<std::string>{company_id + ".korvabackup"});
}

TEST_F(CompanyExport, Refusals) {
  // This company has its file but is inactive, the next one is listed but has no file. They
  // separate the two refusals: an inactive company is answered as if it did not exist, while a
  // listed one without a file is told so.
  const std::string inactive = app.add_company({.name = "Old Co", .active = false, .with_file = true,
                                                .owner = owner_id});
  const std::string fileless = app.add_company({.name = "No File", .owner = owner_id});
  struct Case {
    std::string id;
    std::string error;
  } cases[] = {
      {"../../x", "Company not found"},
      {new_uuid_v4(), "Company not found"},
      {"ABC", "Company not found"},
      {inactive, "Company not found"},
      {fileless, "Company database file not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app.err("export_company", {{"companyId", c.id}}), c.error) << c.id;
    // Reading back has its own rule. The three ids that belong to no company get "Company not
    // found", but the inactive company and the one without a file get as far as the search for a
    // package and hear that there is none. The comparison and the && bind tighter than the
    // question mark, so the whole condition picks the text.
    EXPECT_EQ(app.err("read_company_export_file", {{"companyId", c.id}}),
              c.error == "Company not found" && c.id != inactive ? "Company not found"
                                                                 : "Export file not found — export the company first")
        << c.id;
  }
  EXPECT_EQ(err("read_company_export_file"), "Export file not found — export the company first");
  // Holds when the folder was never made as well as when it is empty. A refusal may create the
  // folder but may not leave anything in it.
  EXPECT_FALSE(fs::exists(exports()) && !fs::is_empty(exports()));

  // The damage comes last because it spoils the company's file for the rest of the test. The
  // export must notice it and write no package, as the next two checks show.
  damage_an_index(company_db());
  EXPECT_EQ(err("export_company"), "Cannot export: the company database failed its integrity check");
  EXPECT_TRUE(!fs::exists(exports()) || fs::is_empty(exports()));
}

TEST_F(CompanyExport, OnlyAMemberWithTheBackupRightExports) {
  // A viewer of this company gets past the membership check and fails on the right itself. Reading
  // the package back asks for the same right as making it, since the bytes are the complete books.
  log_in_new_user("clerk", "VIEWER");
  EXPECT_EQ(err("export_company"), "You do not have permission to CREATE BACKUP_RESTORE.");
  EXPECT_EQ(err("read_company_export_file"), "You do not have permission to CREATE BACKUP_RESTORE.");
  // The stranger holds the OWNER role but has no place in this company, so the answer is about
  // access and not about a permission. A high role alone does not open another company's books.
  const std::string stranger = app.add_user({.username = "stranger", .role = "OWNER"});
  app.log_in(stranger);
  EXPECT_EQ(err("export_company"), "You do not have access to this company.");
  app.log_out();
  EXPECT_EQ(err("export_company"), "Authentication required.");
  EXPECT_EQ(err("read_company_export_file"), "Authentication required.");
}

// A recording double of the Team Mode server: each call notes whether the
// package was there yet.
class RecordingWriter : public PausableWriter {
 public:
  explicit RecordingWriter(fs::path package) : package_(std::move(package)) {}
  // The file is looked for at the moment of the call, and the answer is stored as text. That turns
  // the order of events into something a test can compare: "pause, none" then "resume, package"
  // means the package got its final name between the two calls.
  void pause() override { calls.push_back(std::string("pause, ") + (fs::exists(package_) ? "package" : "none")); }
  void resume() override { calls.push_back(std::string("resume, ") + (fs::exists(package_) ? "package" : "none")); }
  std::vector<std::string> calls;

 private:
  fs::path package_;
};

TEST_F(CompanyExport, TheTeamServerIsPausedAroundTheCopy) {
  RecordingWriter writer(package());
  // The registration takes a plain pointer to a local object, so it has to be withdrawn before
  // this test ends.
  register_team_writer(&writer);
  ok("export_company");
  EXPECT_EQ(writer.calls, (std::vector<std::string>{"pause, none", "resume, package"}));

  // A refused export resumes it too.
  fs::remove(package());
  // The package was removed and the list is emptied, so what follows describes the refused export
  // alone. With the old package still there, both calls would report "package" and hide whether
  // the refusal had written one.
  writer.calls.clear();
  damage_an_index(company_db());
  EXPECT_EQ(err("export_company"), "Cannot export: the company database failed its integrity check");
  EXPECT_EQ(writer.calls, (std::vector<std::string>{"pause, none", "resume, none"}));
  // The EXPECT checks above do not return early, so a mismatch in them still leads here and no
  // later test meets a pointer to a dead object.
  register_team_writer(nullptr);
}

TEST_F(CompanyExport, TheBytesReadBackAreThePackage) {
  ok("export_company");
  const std::string encoded = ok("read_company_export_file");
  auto decoded = base64_decode(encoded);
  ASSERT_TRUE(decoded.has_value());
  // The decoded bytes are put into a string only so that both sides have one type. Length and
  // content must match, including zero bytes.
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), file_bytes(package()));
}

TEST_F(CompanyExport, WhatAnotherConnectionCommittedIsInThePackage) {
  const std::string cash = ledger_id("Cash"), sales = ledger_id("Sales");
  // A writer of its own whose commits stay in the write-ahead log: it is
  // kept open, so nothing checkpoints them into the file.
  db::Connection writer = company_db();
  // Zero turns automatic checkpoints off for this connection, so a growing log is not copied into
  // the main file behind the test's back.
  ASSERT_TRUE(writer.exec_script("PRAGMA wal_autocheckpoint = 0").has_value());
  for (int i = 0; i < 20; ++i) post(writer, company_id, "W/" + std::to_string(i), cash, sales, 1000 + i);
  // Checks the premise of the test: with an empty log the vouchers would already be in the main
  // file, and an export that copied just that file would pass.
  ASSERT_GT(fs::file_size(app.paths().companies_dir / (company_id + ".db-wal")), 0u);

  ok("export_company");
  auto copy = db::Connection::open(package(), SQLITE_OPEN_READONLY);
  ASSERT_TRUE(copy.has_value());
  EXPECT_TRUE(run_sqlite_integrity_check(*copy)->ok);
  // The number -1 stands in for a failed query, so an error cannot be taken for a count.
  EXPECT_EQ(copy->query_i64("SELECT COUNT(*) FROM vouchers WHERE voucher_number LIKE 'W/%'").value_or(-1), 20);
  auto tb = trial_balance_rows(*copy, std::nullopt);
  ASSERT_TRUE(tb.has_value()) << tb.error().debug();
  EXPECT_TRUE(tb->is_balanced);
  // The amounts run from 1000 to 1019 paise. Twenty times 1000 is 20000, and 0 + 1 + ... + 19 is
  // 190, so the debits come to 20190. One lost or doubled voucher changes the sum.
  EXPECT_EQ(tb->total_debit_paise.paise(), 20 * 1000 + 190);
}

// The export failing, or the process killed, at every step of its own: the
// source keeps its books and gets no manifest, the package under its final
// name is the old one, none or the new one (never a partial file), and after
// the next start no working file is left.
TEST_F(CompanyExport, AFailureOrCrashAtAnyStepLeavesNothingHalfWritten) {
  const std::string cash = ledger_id("Cash"), sales = ledger_id("Sales");
  // One voucher of 12345 paise is the whole of the books. The check after each fault compares the
  // source's total debit with this same number.
  post(company_db(), company_id, "J/1", cash, sales, 12345);
  const std::string old_export = ok("export_company")["exported_at"];
  // The fixture is this data folder at rest: everything checkpointed into
  // the files, so a copy of the files is a copy of the books.
  app.state().companies.close(company_id);
  ASSERT_TRUE(company_db().exec_script("PRAGMA wal_checkpoint(TRUNCATE)").has_value());
  ASSERT_TRUE(app.state().master.lock()->exec_script("PRAGMA wal_checkpoint(TRUNCATE)").has_value());
  TempDir work;
  fs::copy(app.data_dir(), work.path() / "fixture", fs::copy_options::recursive);

  const std::string id = company_id;
  // Three answers are told apart: an empty string when no package is there, nothing at all when a
  // file is there but does not open, fails the integrity check or lacks its single manifest row,
  // and otherwise the export time. The caller accepts the first, treats the second as a partial
  // file, and compares the third with the old package's time.
  auto open_package = [&](const fs::path& folder) -> std::optional<std::string> {
    const fs::path file = folder / "exports" / (id + ".korvabackup");
    if (!fs::exists(file)) return std::string();
    auto conn = db::Connection::open(file, SQLITE_OPEN_READONLY);
    if (!conn) return std::nullopt;
    auto check = run_sqlite_integrity_check(*conn);
    if (!check || !check->ok) return std::nullopt;
    auto at = conn->query_all("SELECT exported_at FROM export_manifest WHERE id = 1", {},
                              [](const db::Row& r) { return r.text(0); });
    if (!at || at->size() != 1) return std::nullopt;
    return (*at)[0];
  };
  // The flow has three parts: the export on a freshly set up installation, the next start, which
  // is a setup whose result is ignored, and the check that returns a description of what is wrong
  // or nothing when all is well.
  FaultFlow flow{
      [id](const fs::path& folder) -> Status {
        auto setup = TRY(setup_app(folder));
        if (!setup.app) return io_error("the master did not open");
        TRY(export_company(*setup.app, id));
        return {};
      },
      [](const fs::path& folder) { (void)setup_app(folder); },
      [&](const fs::path& folder, bool finished) -> std::optional<std::string> {
        auto source = db::Connection::open(folder / "companies" / (id + ".db"), SQLITE_OPEN_READONLY);
        if (!source) return "the source does not open";
        // A query that fails counts as 1 here, so an unreadable schema is reported and does not
        // pass as a source without a manifest.
        if (source->query_i64("SELECT COUNT(*) FROM sqlite_schema WHERE name = 'export_manifest'").value_or(1) != 0)
          return "the source got a manifest";
        auto tb = trial_balance_rows(*source, std::nullopt);
        if (!tb || !tb->is_balanced || tb->total_debit_paise.paise() != 12345) return "the source's books changed";
        const auto at = open_package(folder);
        if (!at) return "a partial package has the final name";
        // An interrupted run may leave no package or the old one. A run that reported success may
        // not: an empty time means no package, and the old time means the former one is still in
        // place.
        if (finished && (at->empty() || *at == old_export)) return "the export said done but the package is not new";
        for (const auto& e : fs::directory_iterator(folder / "exports"))
          if (e.path().filename() != id + ".korvabackup") return "left behind: " + e.path().filename().string();
        return std::nullopt;
      },
  };
  const FaultOutcome outcome = run_fault_matrix(work.path() / "fixture", work.path(), flow);
  // Guards against a matrix that injects next to nothing and would then report no faults simply
  // because it tried no steps.
  EXPECT_GT(outcome.steps, 5u);
  EXPECT_TRUE(outcome.faults.empty()) << ::testing::PrintToString(outcome.faults);
}

// ---- the package records ----

TEST(CompanyPackageRecords, TextsRoundTrip) {
  const CompanyProfile profile{"कोरवा \"ट्रेडर्स\"\n", std::nullopt, std::nullopt, std::nullopt, "a\\b\x01", std::nullopt,
                               "India", "INR", 4};
  const std::string text = serialize_company_profile(profile);
  EXPECT_EQ(text, "{\"name\":\"कोरवा \\\"ट्रेडर्स\\\"\\n\",\"legal_name\":null,\"gstin\":null,\"pan\":null,"
                  "\"address\":\"a\\\\b\\u0001\",\"state\":null,\"country\":\"India\",\"currency\":\"INR\","
                  "\"fy_start_month\":4}");
  EXPECT_EQ(parse_company_profile(text), profile);
  // The five optional texts may be left out altogether; other members are skipped.
  EXPECT_EQ(parse_company_profile(R"({"name":"कोरवा \"ट्रेडर्स\"\n","address":"a\\b\u0001","country":"India",)"
                                  R"("currency":"INR","fy_start_month":4,"extra":{"x":[1,2]}})"),
            profile);
  // The reader also takes a record as a plain array. Nothing is named there, so all nine values
  // must stand in the order of the fields, with null for an unset text.
  EXPECT_EQ(parse_company_profile(R"(["कोरवा \"ट्रेडर्स\"\n",null,null,null,"a\\b\u0001",null,"India","INR",4])"),
            profile);

  EXPECT_EQ(serialize_fy_records({}), "[]");
  EXPECT_EQ(parse_fy_records(" [] \n"), std::vector<FyRecord>{});
  // One list may mix both forms: the first year is an object with an extra member, which is
  // skipped, and the second is an array of four values.
  EXPECT_EQ(parse_fy_records(R"([{"id":"x","start_date":"a","end_date":"b","is_current":true,"is_closed":false},)"
                             R"(["c","d",false,true]])"),
            (std::vector<FyRecord>{{"a", "b", true, false}, {"c", "d", false, true}}));
}

TEST(CompanyPackageRecords, ReaderErrorsNameWhatAndWhere) {
  // The reported column is the length of the whole text in each case of this test but the
  // duplicate field. This tail has 36 characters, so "{" and the tail end at column 37. The wrong
  // is_current below stands at column 48, yet its error names 68, the end. The duplicate is
  // reported at 13, where the second "name" begins after 12 characters.
  const std::string tail = R"("currency":"INR","fy_start_month":4})";
  struct Case {
    std::string text;
    std::string error;
  } profile_cases[] = {
      {R"({"name":"A",)" + tail, "missing field `country` at line 1 column 48"},
      {R"({)" + tail, "missing field `name` at line 1 column 37"},
      {R"(["A",null,null,null,null,null,"India","INR"])", "invalid length 8, expected struct CompanyProfile with 9 elements at line 1 column 44"},
      {R"({"name":"A","country":"India","currency":"INR","fy_start_month":4.0})",
       "invalid type: floating point `4.0`, expected i64 at line 1 column 68"},
      {R"({"name":"A","country":"India","currency":"INR","fy_start_month":"4"})",
       "invalid type: string \"4\", expected i64 at line 1 column 68"},
      {R"({"name":"A","name":"B","country":"India",)" + tail, "duplicate field `name` at line 1 column 13"},
      {R"({"name":"A","country":"India",)" + tail + " x", "trailing characters at line 1 column 68"},
      {"[1]", "invalid type: integer `1`, expected a string at line 1 column 3"},
  };
  for (const auto& c : profile_cases) {
    auto r = parse_company_profile(c.text);
    // Has to be an ASSERT: a text that was accepted has no error, and the next line reads one.
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().text(), c.error) << c.text;
  }
  Case year_cases[] = {
      {R"([{"start_date":"a","end_date":"b","is_current":1,"is_closed":false}])",
       "invalid type: integer `1`, expected a boolean at line 1 column 68"},
      {R"([{"start_date":"a","end_date":"b","is_current":true}])", "missing field `is_closed` at line 1 column 53"},
      {R"({})", "invalid type: map, expected a sequence at line 1 column 2"},
      {R"([["a","b",true]])", "invalid length 3, expected struct FyRecord with 4 elements at line 1 column 16"},
  };
  for (const auto& c : year_cases) {
    auto r = parse_fy_records(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().text(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace korva::testing
