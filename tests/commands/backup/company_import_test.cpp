// Company import and legacy restore through the dispatcher: a company moved
// from one installation to another with equal books, the naming rules, the
// refusals with their texts, bare company databases (their year, their
// schema, their re-keying), files that bring code along, and nothing left
// behind by any failure. The fault harness runs both registering commands
// at every step.
#include "commands/backup/company_import.h"

#include "commands/backup/company_export.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/setup.h"
#include "codec/json_writer.h"
#include "core/base64.h"
#include "core/date.h"
#include "core/timestamp.h"
#include "db/migrate.h"
#include "db/migration.h"
#include "db/migrations/company_059.h"
#include "db/seeds.h"
#include "db/writer_pause.h"
#include "engine/kept_balances.h"
#include "reports/ledger_balances.h"
#include "support/books_fixture.h"
#include "support/fault_driver.h"
#include "support/stock_books.h"
#include "support/temp_dir.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The extra parentheses around the first iterator keep the compiler from reading the line as a
// function declaration. A file that does not open is encoded as an empty upload.
std::string encode_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return base64_encode(bytes);
}

// A copy of a database file, changed by `sql`, as an upload.
std::string changed_upload(const fs::path& source, const fs::path& scratch, const std::string& sql) {
  // Copying onto an existing file is an error, so the last copy goes first. That lets a test use
  // one scratch path for many uploads: each is returned as text and no longer needs the file.
  fs::remove(scratch);
  fs::copy_file(source, scratch);
  {
    // The inner block closes the connection before the file is encoded. When the last connection
    // to a database closes, SQLite moves a write-ahead log into the main file, and the main file
    // is what the upload consists of.
    auto conn = db::Connection::open(scratch, db::kOpenReadWrite);
    EXPECT_TRUE(conn.has_value());
    // An empty statement gives an upload of the unchanged copy.
    if (!sql.empty()) {
      auto r = conn->exec_script(sql);
      EXPECT_TRUE(r.has_value()) << sql << ": " << r.error().debug();
    }
  }
  return encode_file(scratch);
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // With an error code passed in, a folder that does not exist gives an empty list and no
  // exception. The names are sorted because a directory has no fixed order.
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The books of a company as its report commands show them.
json books_of(TestApp& app, const std::string& company_id) {
  const json id = {{"companyId", company_id}};
  json out;
  out["trial_balance"] = app.ok("get_trial_balance", {{"companyId", company_id}, {"asOfDate", nullptr}});
  out["day_book"] = app.ok("get_day_book", {{"companyId", company_id}, {"fromDate", "2000-01-01"},
                                            {"toDate", "2099-12-31"}, {"voucherType", nullptr}});
  out["stock_summary"] = app.ok("get_stock_summary", {{"companyId", company_id}, {"godownId", nullptr}});
  // The ledger ids come straight from the company's file, and each ledger's report is filed under
  // its id. A moved company keeps its ledger ids, so the results from two installations can be
  // compared as whole JSON values, and a ledger lost on the way shows as a missing key.
  auto conn = app.company_db(company_id);
  auto ledgers = conn.query_all("SELECT id FROM ledgers ORDER BY id", {}, [](const db::Row& r) { return r.text(0); });
  EXPECT_TRUE(ledgers.has_value());
  for (const std::string& ledger : *ledgers)
    out["ledgers"][ledger] = app.ok("get_ledger_report", {{"companyId", company_id}, {"ledgerId", ledger},
                                                          {"fromDate", "2000-01-01"}, {"toDate", "2099-12-31"}});
  return out;
}

// Works with two installations: the company lives in the fixture's own app, and target is the one
// that receives it. Uploads pass between them only as base64 text, as they would from one machine
// to another. The helpers log in on the installation they use, so a test that needs a different
// user must log in again after calling them.
class CompanyImport : public BooksTest {
 protected:
  void SetUp() override {
    BooksTest::SetUp();
    app.exec("UPDATE companies SET name = 'Acme', legal_name = 'Acme Pvt', state = 'Kerala' WHERE id = ?1",
             {company_id});
    app.exec("DELETE FROM financial_years WHERE company_id = ?1", {company_id});
    // One closed and one current year, so that a move that mixes up the flags or the dates of the
    // two is seen in the target's rows.
    app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, is_closed, created_at)"
             " VALUES ('fy-a', ?1, '2024-04-01', '2025-03-31', 0, 1, 'x'),"
             " ('fy-b', ?1, '2025-04-01', '2026-03-31', 1, 0, 'x')",
             {company_id});
    target_owner = target.add_user({.username = "ravi", .role = "OWNER"});
    target_clerk = target.add_user({.username = "meena", .role = "ACCOUNTANT"});
  }

  // The source company's package, as the export makes it.
  std::string package() {
    // Besides returning the text, this leaves the package in the source's exports folder. Tests
    // that alter a package call it first and then copy that file through package_file().
    app.log_in(owner_id);
    ok("export_company");
    return ok("read_company_export_file").get<std::string>();
  }
  fs::path package_file() const { return app.paths().exports_dir / (company_id + ".korvabackup"); }

  // The source company's own file, at rest, as an older installation keeps it.
  fs::path legacy_file() {
    // The app's own connection is closed first, so that it cannot hold back the checkpoint. The
    // checkpoint then moves the log into the main file and empties the log. After that the one
    // file whose path is returned holds all the books and can be copied alone. Changes made to the
    // company later need another call.
    app.state().companies.close(company_id);
    auto conn = company_db();
    EXPECT_TRUE(conn.exec_script("PRAGMA wal_checkpoint(TRUNCATE)").has_value());
    return app.company_file(company_id);
  }

  // A null name leaves the choice to the import, which then takes the package's own name and
  // settles a clash by itself.
  json import(const std::string& upload, json name = nullptr) {
    target.log_in(target_owner);
    return target.ok("commit_company_import", {{"fileBase64", upload}, {"companyName", name}});
  }
  json restore(const std::string& upload, json name = nullptr) {
    target.log_in(target_owner);
    return target.ok("restore_backup_file", {{"fileBase64", upload}, {"companyName", name}});
  }
  std::string target_err(std::string_view command, const std::string& upload, json name = nullptr) {
    target.log_in(target_owner);
    json args = {{"fileBase64", upload}};
    // The two previews take no name, so the argument is added just for the commands that register
    // a company.
    if (command == "commit_company_import" || command == "restore_backup_file") args["companyName"] = name;
    return target.err(command, args);
  }

  // What every command leaves: no staging file, and as many companies as before.
  void expect_nothing_left(int64_t companies_before) {
    for (const std::string& name : names_in(target.paths().exports_dir))
      EXPECT_FALSE(name.starts_with("import-staging-")) << name;
    EXPECT_EQ(target.count("SELECT COUNT(*) FROM companies"), companies_before);
    // A failure leaves no company file, nor a "-wal" or "-shm" of one.
    const auto files = names_in(target.paths().companies_dir);
    // Counts the files that belong to no registered company. The expected number is zero, and the
    // folder's listing is printed if it is not.
    EXPECT_EQ(std::count_if(files.begin(), files.end(),
                            [&](const std::string& name) {
                              // In SQL the joining of texts binds tighter than LIKE, so the
                              // pattern is the id followed by ".db" and anything. A registered
                              // company's "<id>.db-wal" therefore matches its row, while the same
                              // name under an id that was never registered matches none and is
                              // counted.
                              return !target.count("SELECT COUNT(*) FROM companies WHERE ?1 LIKE id || '.db%'", {name});
                            }),
              0)
        << ::testing::PrintToString(files);
  }

  TestApp target;
  std::string target_owner, target_clerk;
  TempDir scratch;
};

TEST_F(CompanyImport, AMovedCompanyHasTheSameBooksAndOpensAtOnce) {
  {
    auto conn = company_db();
    // The planted books give the reports something to compare: with empty books, a move that lost
    // rows could still look equal.
    ASSERT_TRUE(plant_stock_books(conn, company_id, {.seed = 5}).has_value());
  }
  // Taken before the export, so this is the state the package must carry over.
  const json source_books = books_of(app, company_id);
  const std::string upload = package();

  target.log_in(target_owner);
  // A company named "Acme" already exists in the target, so the import below has to step aside and
  // register "Acme (Imported)".
  target.add_company({.name = "Acme", .with_file = true, .owner = target_owner});
  const json result = import(upload);
  const std::string id = result["new_company_id"];
  // The entire answer is compared, so an additional or renamed member fails the test too. The new
  // id can only be read from the answer itself; that it differs from the source's is checked on
  // the next line.
  EXPECT_EQ(result, json({{"new_company_id", id}, {"company_name", "Acme (Imported)"}, {"financial_years_imported", 2}}));
  EXPECT_NE(id, company_id);

  // Through the gate at once, for the importer and for every other user.
  EXPECT_EQ(books_of(target, id), source_books);
  target.log_in(target_clerk);
  // The clerk existed before the import and had no part in it, yet gets the same trial balance
  // without anyone granting access.
  EXPECT_EQ(target.ok("get_trial_balance", {{"companyId", id}, {"asOfDate", nullptr}}), source_books["trial_balance"]);

  EXPECT_EQ(target.text("SELECT name || '|' || legal_name || '|' || state || '|' || country || '|' || is_active"
                        " FROM companies WHERE id = ?1", {id}),
            "Acme (Imported)|Acme Pvt|Kerala|India|1");
  EXPECT_EQ(target.count("SELECT COUNT(*) FROM financial_years WHERE company_id = ?1 AND"
                         " ((start_date = '2024-04-01' AND is_closed = 1 AND is_current = 0) OR"
                         "  (start_date = '2025-04-01' AND is_closed = 0 AND is_current = 1))", {id}),
            2);
  // The join requires each membership to be active and to carry the user's own role. A user
  // without a membership, or with a different role in it, makes the number fall short of the count
  // of users.
  EXPECT_EQ(target.count("SELECT COUNT(*) FROM user_company_roles r JOIN users u ON u.id = r.user_id"
                         " WHERE r.company_id = ?1 AND r.status = 'ACTIVE' AND r.role_id = u.role", {id}),
            target.count("SELECT COUNT(*) FROM users"));
  EXPECT_EQ(target.audit(id), std::vector<std::string>{"IMPORTED|Company 'Acme (Imported)' imported from a portable "
                                                       "export (source schema " +
                                                       std::to_string(db::company_migrations().back().version) +
                                                       ", app 0.1.13)"});
  // The file carries the new id everywhere and no manifest.
  auto conn = target.company_db(id);
  EXPECT_EQ(conn.query_i64("SELECT COUNT(*) FROM sqlite_schema WHERE name = 'export_manifest'").value_or(-1), 0);
  // Zero rows under the old id alone would also hold for an empty file, so the next line asks for
  // vouchers under the new id as well.
  EXPECT_EQ(conn.query_i64("SELECT COUNT(*) FROM vouchers WHERE company_id = ?1", {company_id}).value_or(-1), 0);
  EXPECT_GT(conn.query_i64("SELECT COUNT(*) FROM vouchers WHERE company_id = ?1", {id}).value_or(-1), 0);
  EXPECT_EQ(conn.query_i64("SELECT COUNT(*) FROM ledgers WHERE company_id = ?1", {company_id}).value_or(-1), 0);
  // Two companies are expected: the "Acme" added above and the imported one.
  expect_nothing_left(2);
  // It is no active company until the user picks it.
  EXPECT_EQ(target.count("SELECT COUNT(*) FROM app_settings WHERE key = 'active_company_id' AND value = ?1", {id}), 0);
}

// The kept figures are derived data: a package's are rebuilt from its rows
// when it is imported, whatever it carries.
TEST_F(CompanyImport, AnImportedFilesKeptFiguresAreRebuiltNotTrusted) {
  {
    auto conn = company_db();
    ASSERT_TRUE(plant_stock_books(conn, company_id, {.seed = 3}).has_value());
  }
  const json source_books = books_of(app, company_id);
  // Run for its effect: the valuation report fills the kept stock costs, which the check below
  // requires to be there. Otherwise there would be nothing of that kind to spoil.
  ok("get_stock_valuation_report", {{"method", "WEIGHTED_AVERAGE"}, {"asOfDate", "2026-03-31"}});
  {
    auto conn = company_db();
    ASSERT_GT(*conn.query_i64("SELECT COUNT(*) FROM kept_stock_costs"), 0);
    // Spoils each kind of kept data in its own way: ledger totals are off by 100 paise, stock
    // totals by 5 thousandths, the cost rows get a state that does not exist, the search texts are
    // gone, and one net belongs to a voucher that was never posted. The vouchers themselves stay
    // as they were.
    ASSERT_TRUE(conn.exec_script("UPDATE kept_ledger_totals SET debit_paise = debit_paise + 100;"
                                 "UPDATE kept_stock_totals SET quantity_milli = quantity_milli + 5;"
                                 "UPDATE kept_stock_costs SET state = 'not a state';"
                                 "DELETE FROM voucher_search_docs;"
                                 "INSERT INTO kept_voucher_nets (voucher_id, net_paise) VALUES ('ghost', 5);"));
    // Shows that the spoiled figures are detected in the source, so the zero found in the target
    // means something.
    ASSERT_GT(*count_kept_balance_differences(conn), 0);
  }
  const std::string upload = package();

  const std::string id = import(upload)["new_company_id"];
  auto conn = target.company_db(id);
  EXPECT_EQ(*count_kept_balance_differences(conn), 0);
  // The stock costs are not rebuilt but emptied, unlike the totals. This is read before the
  // reports run on the target.
  EXPECT_EQ(*conn.query_i64("SELECT COUNT(*) FROM kept_stock_costs"), 0);
  EXPECT_EQ(*conn.query_i64(db::migrations::kSearchDocsDiffering), 0);
  // Correcting the existing rows is not enough: a row with no voucher behind it has to go too.
  EXPECT_EQ(*conn.query_i64("SELECT COUNT(*) FROM kept_voucher_nets WHERE voucher_id = 'ghost'"), 0);
  EXPECT_EQ(books_of(target, id), source_books);
  // The integrity scan then finds no kept figure to rebuild (the planted
  // books' own unbalanced vouchers it reports, as it did before the export).
  for (const json& issue : target.ok("data_integrity_check", {{"companyId", id}}))
    EXPECT_FALSE(issue["reference"].get<std::string>().starts_with("kept ")) << issue.dump();
}

TEST_F(CompanyImport, TheNamingRules) {
  const std::string upload = package();
  std::vector<std::string> names;
  // The same package is imported three times. The first takes the free name, the second gets the
  // suffix, and so does the third: the suffixed name is not checked again or numbered, so two
  // companies may share it.
  for (int i = 0; i < 3; ++i) names.push_back(import(upload)["company_name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Acme", "Acme (Imported)", "Acme (Imported)"}));

  TestApp other;
  const std::string owner = other.add_user({.username = "o", .role = "OWNER"});
  // A second installation with one inactive company called "ACME". The calls that follow depend on
  // their order, because each of them adds an active company that the next one may clash with.
  other.add_company({.name = "ACME", .active = false, .with_file = true, .owner = owner});
  other.log_in(owner);
  auto call = [&](json name) {
    return other.ok("commit_company_import", {{"fileBase64", upload}, {"companyName", name}})["company_name"];
  };
  EXPECT_EQ(call(nullptr), "Acme");  // an inactive company of the name does not count
  // The clash is with the "Acme" registered by the line above, not with the inactive "ACME".
  EXPECT_EQ(call("   "), "Acme (Imported)");  // blank is no name; the case is ignored
  EXPECT_EQ(call("  Beta Co "), "  Beta Co ");  // a package's override is used as given
  EXPECT_EQ(call("acme"), "acme");  // and never checked

  // A legacy file's override is trimmed; its own name collides as "(Restored)".
  const std::string legacy = encode_file(legacy_file());
  // Added only now, so that the calls above were decided without it. Its name differs from the one
  // the legacy file gets below in case alone.
  other.add_company({.name = "Acme Pvt", .with_file = true, .owner = owner});
  auto restored = [&](json name) {
    return other.ok("restore_backup_file", {{"fileBase64", legacy}, {"companyName", name}})["company_name"];
  };
  EXPECT_EQ(restored("  Old Books  "), "Old Books");
  {
    auto conn = company_db();
    // A bare company file has no manifest to take a name from. The legal name in its tax profile
    // serves instead, and this row supplies it.
    ASSERT_TRUE(conn.execute("INSERT OR REPLACE INTO company_tax_profile (company_id, legal_name, updated_at)"
                             " VALUES (?1, 'acme pvt', 'x')", {company_id})
                    .has_value());
  }
  // The file is brought to rest and encoded again, because the row above may still be in the log
  // and the earlier text was made without it.
  const std::string named = encode_file(legacy_file());
  // A blank override counts as none, so the file's own "acme pvt" is used. It clashes with "Acme
  // Pvt" once case is ignored and gets the suffix of a restore.
  EXPECT_EQ(other.ok("restore_backup_file", {{"fileBase64", named}, {"companyName", " "}})["company_name"],
            "acme pvt (Restored)");
}

TEST_F(CompanyImport, RefusedPackagesWithTheirTexts) {
  package();
  const fs::path copy = scratch.path() / "p.db";
  // The expected text is taken from the parser itself. The import has to pass the parser's message
  // on behind its own prefix, and this test need not repeat the wording.
  const std::string profile_error = [] {
    auto r = parse_company_profile(R"({"name":"A"})");
    return r ? std::string() : r.error().text();
  }();
  const int64_t latest = db::company_migrations().back().version;
  // One above the newest migration known here, computed so that the case stays "newer" when
  // migrations are added.
  const std::string newer = std::to_string(latest + 1);
  // A database of one page and no table.
  const auto empty_database = [&] {
    const fs::path empty = scratch.path() / "empty.db";
    fs::remove(empty);
    {
      // A new database file stays at zero bytes until something is written. Setting the user
      // version forces out the first page, which sets this case apart from the empty file in the
      // list.
      auto conn = db::Connection::open(empty, db::kOpenReadWriteCreate);
      EXPECT_TRUE(conn && conn->exec_script("PRAGMA user_version = 1;"));
    }
    return encode_file(empty);
  };
  const std::string unsupported = "This backup was created by an unsupported KORVA version.";
  const std::string no_manifest = "This file has no export manifest — it is not a valid company export package";
  // The uploads are built from top to bottom while the array is filled, and each is text by the
  // time the next one overwrites the scratch copy. That is why all cases can share one path.
  struct Case {
    std::string label;
    std::string upload;
    std::string error;
  } cases[] = {
      // A package from a newer program used to pass whatever its schema: the
      // export wrote 44 and the import compared it with 44.
      {"newer schema", changed_upload(package_file(), copy, "UPDATE export_manifest SET schema_version = " + newer),
       unsupported},
      {"a newer file under an older manifest",
       changed_upload(package_file(), copy,
                      "INSERT INTO schema_migrations (version, name, applied_at) VALUES (" + newer + ", 'x', 'x')"),
       unsupported},
      {"format 2", changed_upload(package_file(), copy, "UPDATE export_manifest SET format_version = 2"),
       "Unsupported package format version 2 (this app supports version 1)"},
      {"no manifest row", changed_upload(package_file(), copy, "DELETE FROM export_manifest"),
       "This file has no export manifest — it is not a valid company export package"},
      {"corrupt profile",
       changed_upload(package_file(), copy, R"(UPDATE export_manifest SET company_profile_json = '{"name":"A"}')"),
       "Corrupt company profile in package: " + profile_error},
      {"corrupt years", changed_upload(package_file(), copy, "UPDATE export_manifest SET financial_years_json = '{}'"),
       "Corrupt financial year list in package: invalid type: map, expected a sequence at line 1 column 2"},
      {"a trigger", changed_upload(package_file(), copy,
                                   "CREATE TRIGGER t AFTER INSERT ON ledgers BEGIN DELETE FROM vouchers; END"),
       "Uploaded file failed its SQLite integrity check — it may be corrupted or tampered with"},
      {"a view", changed_upload(package_file(), copy, "CREATE VIEW v AS SELECT 1"),
       "Uploaded file failed its SQLite integrity check — it may be corrupted or tampered with"},
      {"not a database", base64_encode(std::vector<unsigned char>(4096, 'x')),
       "Uploaded file failed its SQLite integrity check — it may be corrupted or tampered with"},
      // These answered the generic database text.
      {"no manifest table", changed_upload(package_file(), copy, "DROP TABLE export_manifest"), no_manifest},
      {"an empty file", base64_encode(std::vector<unsigned char>{}), no_manifest},
      {"an empty database", empty_database(), no_manifest},
      {"not base64", "QUJD\n", "Could not decode uploaded file"},
  };
  const int64_t before = target.count("SELECT COUNT(*) FROM companies");
  for (const auto& c : cases) {
    // The preview must refuse with the same words as the import. A user then learns of the problem
    // before committing, and the import does not rely on a preview having been made.
    EXPECT_EQ(target_err("preview_company_import", c.upload), c.error) << c.label;
    EXPECT_EQ(target_err("commit_company_import", c.upload), c.error) << c.label;
    expect_nothing_left(before);
  }
  // A refused import writes no audit row either, so the log does not tell of companies that never
  // came to be.
  EXPECT_EQ(target.master_audit_rows({.entity_type = "COMPANY"}).size(), 0u);
}

// The years come as the package lists them: none is none, and two of the
// same dates break the registration, which then leaves nothing behind.
TEST_F(CompanyImport, ThePackagesYearsAreRegisteredAsListed) {
  package();
  const fs::path copy = scratch.path() / "p.db";
  // An empty list is a valid one: the company is registered without any year, and none is made up
  // from its vouchers as happens for a bare file.
  EXPECT_EQ(import(changed_upload(package_file(), copy, "UPDATE export_manifest SET financial_years_json = '[]'"))
                ["financial_years_imported"],
            0);
  // The years are given in the array form, as start, end, current and closed. Both have the same
  // dates and differ in the current flag alone. The package itself is well formed, so the failure
  // comes while the rows are being written.
  const std::string twice = changed_upload(
      package_file(), copy,
      R"(UPDATE export_manifest SET financial_years_json = '[["2024-04-01","2025-03-31",true,false],)"
      R"(["2024-04-01","2025-03-31",false,false]]')");
  EXPECT_EQ(target_err("commit_company_import", twice), "Something went wrong while accessing your data. Please try again.");
  // The one company is from the successful import above. The failed one must have taken back its
  // company row and its file, and the audit count below stays at 1 for the same reason.
  expect_nothing_left(1);
  EXPECT_EQ(target.master_audit_rows({.entity_type = "COMPANY"}).size(), 1u);
}

TEST_F(CompanyImport, APreviewShowsTheManifest) {
  const std::string upload = package();
  target.log_in(target_owner);
  const json preview = target.ok("preview_company_import", {{"fileBase64", upload}});
  // The preview names the source's id. A new id exists only once the company is imported.
  EXPECT_EQ(preview["company_id"], company_id);
  EXPECT_EQ(preview["company_name"], "Acme");
  // The package carries its file's own schema version.
  EXPECT_EQ(preview["schema_version"], db::company_migrations().back().version);
  EXPECT_EQ(preview["app_version"], "0.1.13");
  EXPECT_EQ(preview["needs_migration"], false);
  EXPECT_EQ(preview["financial_year_count"], 2);
  // The general preview recognises a package by itself and answers with the format "PORTABLE". A
  // page can thus send any file here without knowing beforehand which kind it is.
  const json file = target.ok("preview_backup_file", {{"fileBase64", upload}});
  EXPECT_EQ(file["format"], "PORTABLE");
  EXPECT_EQ(file["company_name"], "Acme");
  EXPECT_EQ(file["financial_year_count"], 2);
  EXPECT_EQ(file["exported_at"], preview["exported_at"]);
  EXPECT_FALSE(file["source_modified_at"].get<std::string>().empty());
  // Just the number in the manifest is lowered; the tables stay at the newest schema. The preview
  // still says that a migration is needed, so it goes by what the manifest states.
  const std::string older = changed_upload(package_file(), scratch.path() / "p.db",
                                           "UPDATE export_manifest SET schema_version = 40");
  EXPECT_EQ(target.ok("preview_company_import", {{"fileBase64", older}})["needs_migration"], true);
  // Three previews were made and no company came of them: a preview leaves neither a row nor a
  // staging file.
  expect_nothing_left(0);
}

// The Team Mode server is paused for each registration and resumed after,
// whether it succeeds or fails.
TEST_F(CompanyImport, TheTeamServerIsPausedWhileACompanyIsRegistered) {
  struct Recorder : PausableWriter {
    std::vector<std::string> events;
    void pause() override { events.push_back("pause"); }
    void resume() override { events.push_back("resume"); }
  } recorder;
  // The package is made before the recorder is registered, because an export pauses the writer too
  // and would add a pair of its own to the list.
  const std::string upload = package();
  register_team_writer(&recorder);
  import(upload);
  restore(encode_file(legacy_file()), "Old");
  // This restore fails for want of a name, since the file has none and none is given. It still has
  // to produce a pause and a resume, the third pair in the list below. A writer left paused after
  // a failure would stay that way.
  EXPECT_EQ(target_err("restore_backup_file", encode_file(legacy_file())),
            "Enter a name for the restored company — this backup does not include one");
  register_team_writer(nullptr);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"pause", "resume", "pause", "resume", "pause", "resume"}));
}

TEST_F(CompanyImport, OnlyAUserWithTheRestoreRight) {
  const std::string upload = package();
  target.log_in(target_clerk);
  // Previews need the same right as the commands that register a company, since they too open an
  // uploaded database and show what is in it.
  for (const char* command : {"preview_company_import", "commit_company_import", "preview_backup_file",
                              "restore_backup_file"})
    EXPECT_EQ(target.err(command, {{"fileBase64", upload}, {"companyName", nullptr}}),
              "You do not have permission to EDIT BACKUP_RESTORE.")
        << command;
  target.log_out();
  EXPECT_EQ(target.err("commit_company_import", {{"fileBase64", upload}, {"companyName", nullptr}}),
            "Authentication required.");
  expect_nothing_left(0);
}

// ---- bare company databases ----

TEST_F(CompanyImport, ALegacyFileGetsOneYearSpanningItsVouchersAndToday) {
  const std::string cash = ledger_id("Cash"), sales = ledger_id("Sales");
  auto conn = company_db();
  // The dates are deliberately out of order, so the earliest has to be searched for and is not
  // simply the first row.
  for (const char* date : {"2019-05-10", "2023-02-01", "2021-07-01"}) {
    const std::string v = new_uuid_v4();
    ASSERT_TRUE(conn.execute("INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                             " voucher_date, status, created_at, updated_at)"
                             " VALUES (?1, ?2, 'fy', 'JOURNAL', ?3, ?4, 'POSTED', 'x', 'x')",
                             {v, company_id, std::string("J/") + date, date})
                    .has_value());
    ASSERT_TRUE(conn.execute("INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise)"
                             " VALUES (?1, ?2, ?3, 500, 0), (?4, ?2, ?5, 0, 500)",
                             {new_uuid_v4(), v, cash, new_uuid_v4(), sales})
                    .has_value());
  }
  const json source_tb = ok("get_trial_balance", {{"asOfDate", nullptr}});
  const std::string with_vouchers = encode_file(legacy_file());
  // Entries go before the vouchers they refer to. The upload with vouchers was encoded above and
  // is not affected.
  ASSERT_TRUE(company_db().exec_script("DELETE FROM voucher_entries; DELETE FROM vouchers;").has_value());
  const std::string without = encode_file(legacy_file());

  auto year_of = [&](const std::string& upload, const char* today) {
    const auto day = Date::parse(today).value();
    using namespace std::chrono;
    // The clock stands still while this object lives, which covers the restore. Six hours after
    // midnight UTC is 11:30 in India, so the day is the same whether it is read in UTC or in
    // Indian time.
    FixedClock clock(UtcTime(sys_days(year(day.year()) / month(day.month()) / std::chrono::day(day.day()))) + hours(6));
    const std::string id = restore(upload, "Old")["new_company_id"];
    return target.text("SELECT start_date || '..' || end_date || '|' || is_current || is_closed FROM financial_years"
                       " WHERE company_id = ?1", {id});
  };
  // The earliest voucher, 2019-05-10, falls in the year that starts on 2019-04-01. Today,
  // 2025-01-15, falls in the one that ends on 2025-03-31. The single year runs from that start to
  // that end, beyond the last voucher of 2023. The digits after the bar are is_current 1 and
  // is_closed 0.
  EXPECT_EQ(year_of(with_vouchers, "2025-01-15"), "2019-04-01..2025-03-31|10");
  // Without vouchers today decides alone: 2025-06-01 lies in the year from April 2025 to March
  // 2026.
  EXPECT_EQ(year_of(without, "2025-06-01"), "2025-04-01..2026-03-31|10");

  const json result = restore(with_vouchers, "Old");
  EXPECT_EQ(result["financial_years_imported"], 1);
  const std::string id = result["new_company_id"];
  EXPECT_EQ(target.ok("get_trial_balance", {{"companyId", id}, {"asOfDate", nullptr}}), source_tb);
  // The four columns are joined into one text: India, INR, 4 for a year starting in April, and 1
  // for active. A bare file brings no profile, so these are the values the restore fills in.
  EXPECT_EQ(target.text("SELECT country || currency || fy_start_month || is_active FROM companies WHERE id = ?1", {id}),
            "IndiaINR41");
  const std::string schema = std::to_string(db::company_migrations().back().version);
  EXPECT_EQ(target.audit(id), std::vector<std::string>{"RESTORED_FROM_LEGACY_BACKUP|Company 'Old' restored from a "
                                                       "legacy KORVA backup database (schema " + schema + ")"});
}

TEST_F(CompanyImport, RefusedLegacyFilesWithTheirTexts) {
  const fs::path file = legacy_file();
  const fs::path copy = scratch.path() / "l.db";
  const std::string latest = std::to_string(db::company_migrations().back().version);
  const std::string newer = std::to_string(db::company_migrations().back().version + 1);
  // The master database is one of the uploads. Its log is emptied into the file first, because the
  // copy takes the main file alone.
  app.state().master.lock()->exec_script("PRAGMA wal_checkpoint(TRUNCATE)").value();
  const std::string other_company = new_uuid_v4();
  // The two commands are given separate texts because they do not refuse the same files. A file
  // without a name or with two companies in it can still be previewed, and the restore is what
  // turns it down. The case with two companies passes a name, so that the refusal for want of one
  // cannot come in its place.
  struct Case {
    std::string label;
    std::string upload;
    std::string preview_error;  // empty: the preview succeeds
    std::string restore_error;
    json name = nullptr;
  } cases[] = {
      {"master database", changed_upload(app.paths().master_db, copy, ""),
       "This is a KORVA application database, not a standalone company backup. Use Backup & Restore for a complete "
       "KORVA backup.",
       "This is a KORVA application database, not a standalone company backup. Use Backup & Restore for a complete "
       "KORVA backup."},
      {"no ledgers", changed_upload(file, copy, "PRAGMA foreign_keys = OFF; DROP TABLE ledgers"),
       "Not a valid KORVA backup", "Not a valid KORVA backup"},
      {"newer schema", changed_upload(file, copy, "INSERT INTO schema_migrations (version, name, applied_at) VALUES (" +
                                                      newer + ", 'x', 'x')"),
       "Backup version is not supported (schema " + newer + ", this app supports up to schema " + latest +
           ") — update KORVA ERP before restoring it",
       "Backup version is not supported (schema " + newer + ", this app supports up to schema " + latest +
           ") — update KORVA ERP before restoring it"},
      {"no name", changed_upload(file, copy, ""), "",
       "Enter a name for the restored company — this backup does not include one"},
      {"blank name", changed_upload(file, copy, "INSERT OR REPLACE INTO company_tax_profile (company_id, "
                                                "legal_name, updated_at) VALUES ('" + company_id + "', '  ', 'x')"),
       "", "Enter a name for the restored company — this backup does not include one"},
      {"two companies", changed_upload(file, copy, "UPDATE ledgers SET company_id = '" + other_company +
                                                       "' WHERE name = 'Cash'"),
       "", "This backup holds data of more than one company and cannot be restored as one company", "Two"},
      {"a trigger", changed_upload(file, copy, "CREATE TRIGGER t AFTER INSERT ON ledgers BEGIN SELECT 1; END"),
       "Backup database is corrupted", "Backup database is corrupted"},
      {"not a database", base64_encode(std::vector<unsigned char>(100, 'x')), "Backup database is corrupted",
       "Backup database is corrupted"},
      {"not base64", "QUJ=", "Could not decode uploaded file", "Could not decode uploaded file"},
  };
  for (const auto& c : cases) {
    if (c.preview_error.empty()) {
      target.log_in(target_owner);
      EXPECT_EQ(target.ok("preview_backup_file", {{"fileBase64", c.upload}})["format"], "RAW_LEGACY") << c.label;
    } else {
      EXPECT_EQ(target_err("preview_backup_file", c.upload), c.preview_error) << c.label;
    }
    EXPECT_EQ(target_err("restore_backup_file", c.upload, c.name), c.restore_error) << c.label;
    // Runs after each case and not once at the end, so a leftover is reported right after the file
    // that caused it.
    expect_nothing_left(0);
  }
}

TEST_F(CompanyImport, ALegacyPreviewTellsItsSchemaAndName) {
  const fs::path file = legacy_file();
  const fs::path copy = scratch.path() / "l.db";
  target.log_in(target_owner);
  const json current = target.ok("preview_backup_file", {{"fileBase64", encode_file(file)}});
  // The time of modification is copied from the answer, as it cannot be known beforehand. The null
  // members matter: a bare file has no manifest, so its name, year count and export time are
  // reported as unknown and not as empty or zero.
  EXPECT_EQ(current, json({{"format", "RAW_LEGACY"},
                           {"company_name", nullptr},
                           {"schema_version", db::company_migrations().back().version},
                           {"needs_migration", false},
                           {"financial_year_count", nullptr},
                           {"exported_at", nullptr},
                           {"source_modified_at", current["source_modified_at"]}}));
  // With its migration rows deleted the file reports schema 0, which calls for a migration. The
  // name is shown with its leading space, exactly as stored.
  const json empty = target.ok("preview_backup_file", {{"fileBase64", changed_upload(file, copy, "DELETE FROM schema_migrations; "
      "DELETE FROM company_tax_profile; INSERT INTO company_tax_profile (company_id, legal_name, updated_at) VALUES ('c', ' Kiran & Co', 'x')")}});
  EXPECT_EQ(empty["schema_version"], 0);
  EXPECT_EQ(empty["needs_migration"], true);
  EXPECT_EQ(empty["company_name"], " Kiran & Co");
}

// An old file: the first forty migrations only, its rows under an id of its
// own. The restore brings it up to date and moves every row to the new id.
TEST_F(CompanyImport, AnOlderLegacyFileIsMigratedAndReKeyed) {
  const fs::path old_file = scratch.path() / "old.db";
  {
    auto conn = db::Connection::open(old_file, db::kOpenReadWriteCreate);
    ASSERT_TRUE(conn.has_value());
    // Applies the first forty migrations in order. The last of them sits at index 39, which is the
    // version the preview has to report below.
    ASSERT_TRUE(db::run_migrations(*conn, db::company_migrations().first(40)).has_value());
    ASSERT_TRUE(db::seed_default_chart(*conn, "old-co").has_value());
    // These two rows have fixed ids of their own. After the restore the ledger can be looked up as
    // "l1" and must have kept that id while its company changed. The seeded chart supplies further
    // rows that have to move along.
    ASSERT_TRUE(conn->execute("INSERT INTO account_groups (id, company_id, name, nature, is_system, created_at)"
                              " VALUES ('g1', 'old-co', 'Old Assets', 'ASSET', 0, 'x')")
                    .has_value());
    ASSERT_TRUE(conn->execute("INSERT INTO ledgers (id, company_id, name, group_id, created_at, updated_at)"
                              " VALUES ('l1', 'old-co', 'Old Cash', 'g1', 'x', 'x')")
                    .has_value());
  }
  target.log_in(target_owner);
  const std::string upload = encode_file(old_file);
  EXPECT_EQ(target.ok("preview_backup_file", {{"fileBase64", upload}})["schema_version"],
            db::company_migrations()[39].version);
  const std::string id = restore(upload, "Old Co")["new_company_id"];
  // Opening the company through a report shows that the migrated file is accepted by the ordinary
  // commands, before its rows are looked at directly.
  target.ok("get_trial_balance", {{"companyId", id}, {"asOfDate", nullptr}});
  auto conn = target.company_db(id);
  EXPECT_EQ(conn.query_i64("SELECT MAX(version) FROM schema_migrations").value_or(-1),
            db::company_migrations().back().version);
  EXPECT_EQ(conn.query_i64("SELECT COUNT(*) FROM ledgers WHERE id = 'l1' AND company_id = ?1", {id}).value_or(-1), 1);
  // Counts over the whole table and not just the planted group, so the seeded groups must have
  // left the old id as well.
  EXPECT_EQ(conn.query_i64("SELECT COUNT(*) FROM account_groups WHERE company_id = 'old-co'").value_or(-1), 0);
}

// The core takes a company file out of a full backup folder as a bare
// company database; only the page refuses it by its path.
TEST_F(CompanyImport, ACompanyFileFromAFullBackupRestoresAsALegacyFile) {
  {
    auto conn = company_db();
    ASSERT_TRUE(plant_stock_books(conn, company_id, {.seed = 2, .vouchers = 40}).has_value());
  }
  const json source_books = books_of(app, company_id);
  // The backup command answers with the name of its folder. Each company's file lies in there
  // under its id, in the same layout as in the data folder.
  const std::string backup = app.ok("create_backup")["name"];
  const fs::path file = app.paths().backups_dir / backup / "companies" / (company_id + ".db");
  ASSERT_TRUE(fs::exists(file));
  const std::string id = restore(encode_file(file), "From Backup")["new_company_id"];
  EXPECT_EQ(books_of(target, id), source_books);
}

// ---- the fault harness ----

// A company file's trial balance as text, read straight from the file.
std::optional<std::string> trial_balance_text(const fs::path& file) {
  // Opened read-only and apart from the app, so that looking at a company after a fault does not
  // repair or migrate it. A file that does not open or cannot be summed gives no value, which
  // compares unequal to any expected text and is thus reported as changed books.
  auto conn = db::Connection::open(file, db::kOpenReadOnly);
  if (!conn) return std::nullopt;
  auto tb = trial_balance_rows(*conn, std::nullopt);
  if (!tb) return std::nullopt;
  JsonWriter w;
  codec::FieldCodec<TrialBalance>::encode(w, *tb);
  return w.take();
}

class CompanyImportFaults : public CompanyImport {
 protected:
  // The failing command or the process killed at every step: afterwards,
  // and after the next start, the company is either wholly there or not at
  // all, nothing of the upload is left, and the other company is unchanged.
  void run_matrix(const std::string& command) {
    {
      auto conn = company_db();
      ASSERT_TRUE(plant_stock_books(conn, company_id, {.seed = 9, .vouchers = 30}).has_value());
    }
    // The source is measured straight from its file, in the same way as each result later, so
    // equal books give equal text. A source that cannot be read stops the test here.
    const std::string source_tb = trial_balance_text(legacy_file()).value();
    const std::string source_id = company_id;
    // The two commands take different uploads of the same books: the package with its manifest, or
    // the bare company file.
    const std::string upload = command == "commit_company_import" ? package() : encode_file(legacy_file());

    // A second company with different books lives in the target from the start. It serves as the
    // witness that a failed registration does not touch what was already there.
    const std::string other = target.add_company({.name = "Other", .with_file = true, .owner = target_owner});
    {
      auto conn = target.company_db(other);
      ASSERT_TRUE(plant_stock_books(conn, other, {.seed = 4, .vouchers = 20}).has_value());
    }
    // The target is brought to rest before its folder is copied: the open connection is closed and
    // both logs are emptied into their files. Otherwise the fixture might depend on log files
    // caught in the middle of use.
    target.state().companies.close(other);
    ASSERT_TRUE(target.company_db(other).exec_script("PRAGMA wal_checkpoint(TRUNCATE)").has_value());
    ASSERT_TRUE(target.state().master.lock()->exec_script("PRAGMA wal_checkpoint(TRUNCATE)").has_value());
    const std::string other_tb = trial_balance_text(target.company_file(other)).value();
    const int64_t users = target.count("SELECT COUNT(*) FROM users");
    TempDir work;
    fs::copy(target.data_dir(), work.path() / "fixture", fs::copy_options::recursive);
    target.log_in(target_owner);

    // The flow calls the commands' own functions on a newly set up installation and not through
    // the dispatcher, so no login takes part in the steps. The restore is given a name because the
    // bare file has none and would be refused before it wrote anything.
    FaultFlow flow{
        [&](const fs::path& folder) -> Status {
          auto setup = TRY(setup_app(folder));
          if (!setup.app) return io_error("the master did not open");
          if (command == "commit_company_import") TRY(commit_company_import(*setup.app, upload, std::nullopt));
          else TRY(restore_backup_file(*setup.app, upload, std::string("Moved")));
          return {};
        },
        [](const fs::path& folder) { (void)setup_app(folder); },
        [&](const fs::path& folder, bool finished) -> std::optional<std::string> {
          if (trial_balance_text(folder / "companies" / (other + ".db")) != other_tb) return "the other company changed";
          for (const std::string& name : names_in(folder / "exports"))
            if (name.starts_with("import-staging-")) return "left behind: " + name;
          auto master = db::Connection::open(folder / "master.db", db::kOpenReadOnly);
          if (!master) return "the master does not open";
          // The company has a new id in each run, so it is found by leaving out the one that was
          // there before. More than one would mean that a run registered it twice.
          auto ids = master->query_all("SELECT id FROM companies WHERE id <> ?1", {other},
                                       [](const db::Row& r) { return r.text(0); });
          if (!ids || ids->size() > 1) return "not one company or none";
          // The other company's own file, with what SQLite keeps beside it.
          std::vector<std::string> expected_files = {other + ".db", other + ".db-wal", other + ".db-shm",
                                                     "unregistered"};
          if (ids->empty()) {
            if (finished) return "the command said done but no company is there";
            // Without a company row there may be no trace of one in the other tables: no audit row
            // about a company, and no year or membership that belongs to any but the first
            // company. The three counts are added up, and a failed query gives -1, which is
            // reported too.
            if (master->query_i64("SELECT (SELECT COUNT(*) FROM audit_log WHERE entity_type = 'COMPANY')"
                                  " + (SELECT COUNT(*) FROM financial_years WHERE company_id <> ?1)"
                                  " + (SELECT COUNT(*) FROM user_company_roles WHERE company_id <> ?1)",
                                  {other})
                    .value_or(-1) != 0)
              return "rows of a company that is not there";
          } else {
            const std::string id = ids->front();
            // The file found sound keeps that verdict beside it.
            for (const char* suffix : {".db", ".db-wal", ".db-shm", ".db-verdict"}) expected_files.push_back(id + suffix);
            // A company that is registered must be whole, even when the run was cut short. Its
            // books have to equal the source's, and the checks that follow ask for a membership
            // per user, exactly one audit row and no voucher under the old id.
            if (trial_balance_text(folder / "companies" / (id + ".db")) != source_tb) return "the books differ";
            if (master->query_i64("SELECT COUNT(*) FROM user_company_roles WHERE company_id = ?1", {id}).value_or(-1) !=
                users)
              return "not every user has access";
            if (master->query_i64("SELECT COUNT(*) FROM audit_log WHERE entity_id = ?1", {id}).value_or(-1) != 1)
              return "no audit row";
            auto file = db::Connection::open(folder / "companies" / (id + ".db"), db::kOpenReadOnly);
            if (!file || file->query_i64("SELECT COUNT(*) FROM vouchers WHERE company_id = ?1", {source_id})
                                 .value_or(-1) != 0)
              return "rows under the source's id";
          }
          // The list holds the files allowed in this state. If no company was registered, a
          // database file under any new id is a stray one, and so is a temporary file in either
          // state.
          for (const std::string& name : names_in(folder / "companies"))
            if (std::find(expected_files.begin(), expected_files.end(), name) == expected_files.end())
              return "a stray file in the companies folder: " + name;
          return std::nullopt;
        },
    };
    const FaultOutcome outcome = run_fault_matrix(work.path() / "fixture", work.path(), flow);
    // A lower bound on the steps tried, so the test cannot pass because hardly anything was
    // interrupted.
    EXPECT_GT(outcome.steps, 6u);
    EXPECT_TRUE(outcome.faults.empty()) << ::testing::PrintToString(outcome.faults);
  }
};

TEST_F(CompanyImportFaults, ImportingAPackage) { run_matrix("commit_company_import"); }

TEST_F(CompanyImportFaults, RestoringALegacyFile) { run_matrix("restore_backup_file"); }

}  // namespace
}  // namespace korva::testing
