// The schema of fresh and upgraded master and company files, compared with
// the golden description in schema_golden_*.cpp: every table's columns in
// physical order (declared type, NOT NULL, default text, primary key,
// collation), foreign keys with their delete rules, indexes with their
// uniqueness, collations and partial conditions, and the exact versions and
// names recorded.
#include "db/schema_golden.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/migrate.h"
#include "db/migration.h"
#include "db/sqlite.h"
#include "support/temp_dir.h"

namespace korva::db {
namespace {

using korva::testing::GoldenMigration;
using korva::testing::GoldenTable;
using korva::testing::TempDir;

// A fresh file opened the way the program opens files, with double-quoted
// string literals refused, so a default written "like this" cannot slip in.
Connection open_strict(const std::filesystem::path& path) {
  auto conn = Connection::open_configured(path, kOpenReadWriteCreate);
  EXPECT_TRUE(conn) << conn.error().debug();
  // Both switches belong to this connection, not to the file, so they have to be set before
  // migrate runs. DDL covers CREATE statements and DML the others. Double-quoted names such as
  // "notnull" or "from" in the queries below still work, because they resolve to real columns.
  // Only a quoted word that matches no column becomes an error instead of a string.
  sqlite3_db_config(conn->raw(), SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  sqlite3_db_config(conn->raw(), SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  return std::move(*conn);
}

// The upgrade tests call this more than once on one connection, first with the head of a list and
// then with the whole of it, so run_migrations has to pass over the versions the file already
// records. ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper,
// not the calling test.
void migrate(const Connection& conn, std::span<const Migration> list) {
  auto st = run_migrations(conn, list);
  ASSERT_TRUE(st) << st.error().debug();
}

std::string or_none(const std::optional<std::string>& s) { return s ? *s : "<none>"; }
std::string or_none(const char* s) { return s ? s : "<none>"; }

// ---- what a file holds, as comparable text ----

struct TableShape {
  std::vector<std::string> columns;       // in physical order
  // Sorted, because the order in which SQLite lists keys and indexes is not part of what the
  // golden tables promise. Both shape functions must sort, or equal schemas would compare as
  // different.
  std::vector<std::string> foreign_keys;  // sorted
  std::vector<std::string> indexes;       // sorted
  bool operator==(const TableShape&) const = default;
};

// Both actual_shape and golden_shape build their column lines here, so the format can change
// without upsetting the comparison. The currency column of companies becomes "currency TEXT NOT
// NULL DEFAULT='INR' pk=0 BINARY".
std::string column_text(const std::string& name, const std::string& type, int64_t notnull, const std::string& dflt,
                        int64_t pk, const std::string& coll) {
  return name + " " + type + (notnull ? " NOT NULL" : "") + " DEFAULT=" + dflt + " pk=" + std::to_string(pk) + " " +
         coll;
}

// Makes an index condition independent of how the migration breaks its lines. Newlines and tabs
// count as spaces, and a space is dropped at the start or after another space, so "email\n   IS
// NOT NULL " becomes "email IS NOT NULL". Letter case is kept and has to agree with the golden
// text.
std::string squeeze(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\n' || c == '\t') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// An underscore is a wildcard in LIKE, so it is escaped to hide only names that really begin with
// sqlite_, such as sqlite_sequence. ORDER BY compares bytes here, which agrees with the std::sort
// applied to the expected names.
std::vector<std::string> table_names(const Connection& conn) {
  return *conn.query_all(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name",
      {}, [](const Row& r) { return r.text(0); });
}

TableShape actual_shape(const Connection& conn, const std::string& table) {
  TableShape shape;
  struct Col {
    std::string name, type;
    int64_t notnull, pk;
    std::optional<std::string> dflt;
  };
  // table_xinfo also lists generated and hidden columns, which table_info leaves out. Ordering by
  // cid gives the physical order.
  auto cols =
      *conn.query_all("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_xinfo(?1) ORDER BY cid",
                      {table}, [](const Row& r) -> Result<Col> {
                        // The values follow the order of Col's members, not of the SELECT: pk (4)
                        // is read before dflt_value (3), because dflt is declared last.
                        return Col{TRY(r.text(0)), TRY(r.text(1)), TRY(r.i64(2)), TRY(r.i64(4)), TRY(r.opt_text(3))};
                      });
  for (const auto& c : cols) {
    const char* coll = nullptr;
    int rc = sqlite3_table_column_metadata(conn.raw(), "main", table.c_str(), c.name.c_str(), nullptr, &coll, nullptr,
                                           nullptr, nullptr);
    EXPECT_EQ(rc, SQLITE_OK) << table << "." << c.name;
    shape.columns.push_back(column_text(c.name, c.type, c.notnull, or_none(c.dflt), c.pk, coll ? coll : "?"));
  }

  // The parent column is read as optional because SQLite reports NULL when a REFERENCES clause
  // names only the table. The key of user_sessions reads "user_id -> users(id) ON DELETE NO ACTION
  // ON UPDATE NO ACTION MATCH NONE".
  shape.foreign_keys = *conn.query_all(
      "SELECT \"from\", \"table\", \"to\", on_update, on_delete, match FROM pragma_foreign_key_list(?1)", {table},
      [](const Row& r) -> Result<std::string> {
        return TRY(r.text(0)) + " -> " + TRY(r.text(1)) + "(" + or_none(TRY(r.opt_text(2))) + ") ON DELETE " +
               TRY(r.text(4)) + " ON UPDATE " + TRY(r.text(3)) + " MATCH " + TRY(r.text(5));
      });
  std::sort(shape.foreign_keys.begin(), shape.foreign_keys.end());

  struct Idx {
    std::string name, origin;
    int64_t unique, partial;
  };
  auto idxs = *conn.query_all("SELECT name, \"unique\", origin, partial FROM pragma_index_list(?1)", {table},
                              [](const Row& r) -> Result<Idx> {
                                return Idx{TRY(r.text(0)), TRY(r.text(2)), TRY(r.i64(1)), TRY(r.i64(3))};
                              });
  for (const auto& i : idxs) {
    // index_xinfo also returns the rowid or key columns that SQLite appends to each index entry.
    // Those have key = 0 and are left out, so only the declared columns remain, in index order.
    auto cols_text =
        *conn.query_all("SELECT name, coll FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno", {i.name},
                        [](const Row& r) -> Result<std::string> { return TRY(r.text(0)) + " " + TRY(r.text(1)); });
    std::string where;
    if (i.partial) {
      auto sql = *conn.query_text("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?1", {i.name});
      auto at = sql.find(" WHERE ");
      where = at == std::string::npos ? "?" : squeeze(sql.substr(at + 7));
    }
    // Origin is c for CREATE INDEX, u for a UNIQUE constraint and pk for a primary key. The last
    // two get names made up by SQLite with a running number, so they are replaced by one fixed
    // word. A named index reads "idx_users_phone_unique origin=c UNIQUE (phone BINARY) WHERE phone
    // IS NOT NULL".
    std::string text =
        (i.origin == "c" ? i.name : "<automatic>") + " origin=" + i.origin + (i.unique ? " UNIQUE" : "") + " (";
    for (size_t k = 0; k < cols_text.size(); ++k) text += (k ? ", " : "") + cols_text[k];
    text += ")";
    if (i.partial) text += " WHERE " + where;
    shape.indexes.push_back(text);
  }
  std::sort(shape.indexes.begin(), shape.indexes.end());
  return shape;
}

// Writes a golden entry in exactly the words actual_shape uses for the file. A change to the text
// of keys or indexes in one of the two functions must be made in the other.
TableShape golden_shape(const GoldenTable& t) {
  TableShape shape;
  std::vector<std::pair<int, std::string>> pk;
  for (const auto& c : t.columns) {
    shape.columns.push_back(column_text(c.name, c.type, c.notnull, or_none(c.dflt), c.pk, c.coll));
    // The key position comes first in the pair, so sorting puts the columns in key order even if
    // the table declares them in another.
    if (c.pk) pk.emplace_back(c.pk, std::string(c.name) + " " + c.coll);
  }
  // GoldenTable has no place for an update rule or a match clause. A migration that declares ON
  // UPDATE CASCADE, say, fails here until the golden type can express it.
  for (const auto& f : t.foreign_keys)
    shape.foreign_keys.push_back(std::string(f.from) + " -> " + f.table + "(" + f.to + ") ON DELETE " + f.on_delete +
                                 " ON UPDATE NO ACTION MATCH NONE");
  std::sort(shape.foreign_keys.begin(), shape.foreign_keys.end());

  // A primary key other than a single INTEGER column (a rowid alias) has an
  // automatic unique index of its own.
  std::sort(pk.begin(), pk.end());
  // The version column of schema_migrations passes this test and gets no index line. The TEXT id
  // of companies does not, and gets "<automatic> origin=pk UNIQUE (id BINARY)".
  bool rowid_alias = pk.size() == 1 && std::any_of(t.columns.begin(), t.columns.end(), [](const auto& c) {
                       return c.pk == 1 && std::string_view(c.type) == "INTEGER";
                     });
  if (!pk.empty() && !rowid_alias) {
    std::string text = "<automatic> origin=pk UNIQUE (";
    for (size_t k = 0; k < pk.size(); ++k) text += (k ? ", " : "") + pk[k].second;
    shape.indexes.push_back(text + ")");
  }
  for (const auto& i : t.indexes) {
    std::string text = std::string(i.name ? i.name : "<automatic>") + " origin=" + (i.name ? "c" : "u") +
                       (i.unique ? " UNIQUE" : "") + " (";
    for (size_t k = 0; k < i.columns.size(); ++k)
      text += std::string(k ? ", " : "") + i.columns[k].name + " " + i.columns[k].coll;
    text += ")";
    if (i.where) text += std::string(" WHERE ") + i.where;
    shape.indexes.push_back(text);
  }
  std::sort(shape.indexes.begin(), shape.indexes.end());
  return shape;
}

// Item by item when the lengths agree, so a failure names the one entry.
void expect_same_list(const std::vector<std::string>& got, const std::vector<std::string>& want, const char* what) {
  // Leaving early also keeps the loop below from reading past the end of the shorter list.
  if (got.size() != want.size()) {
    EXPECT_EQ(got, want) << what << " lists differ in length";
    return;
  }
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << what << " " << i;
}

void expect_matches_golden(const Connection& conn, const std::vector<GoldenTable>& golden) {
  std::vector<std::string> expected_names;
  for (const auto& t : golden) expected_names.emplace_back(t.name);
  std::sort(expected_names.begin(), expected_names.end());
  // The complete name lists are compared, so a table that a migration creates but the golden list
  // lacks is reported too. The loop below visits golden tables only and would not notice it.
  EXPECT_EQ(table_names(conn), expected_names);

  for (const auto& t : golden) {
    SCOPED_TRACE(t.name);
    TableShape want = golden_shape(t);
    TableShape got = actual_shape(conn, t.name);
    expect_same_list(got.columns, want.columns, "column");
    expect_same_list(got.foreign_keys, want.foreign_keys, "foreign key");
    expect_same_list(got.indexes, want.indexes, "index");
  }
}

// Both checks are needed, because integrity_check does not look at foreign keys. foreign_key_check
// returns a row for each violation, so an empty result means none.
void expect_clean(const Connection& conn) {
  EXPECT_EQ(*conn.query_text("PRAGMA integrity_check"), "ok");
  auto violations = *conn.query_all("PRAGMA foreign_key_check", {}, [](const Row& r) { return r.text(0); });
  EXPECT_TRUE(violations.empty());
}

std::vector<std::string> recorded(const Connection& conn) {
  return *conn.query_all("SELECT version, name, applied_at FROM schema_migrations ORDER BY version", {},
                         [](const Row& r) -> Result<std::string> {
                           // every record carries an RFC 3339 UTC time
                           std::string at = TRY(r.text(2));
                           // The odd time takes the place of the whole entry, so the comparison
                           // with as_text fails and prints the value. A time ending in Z is
                           // refused as well.
                           if (!at.ends_with("+00:00")) return std::string("bad applied_at " + at);
                           return std::to_string(TRY(r.i64(0))) + " " + TRY(r.text(1));
                         });
}

std::vector<std::string> as_text(const std::vector<GoldenMigration>& list) {
  std::vector<std::string> out;
  for (const auto& m : list) out.push_back(std::to_string(m.version) + " " + m.name);
  return out;
}

std::vector<std::string> as_text(std::span<const Migration> list) {
  std::vector<std::string> out;
  for (const auto& m : list) out.push_back(std::to_string(m.version) + " " + std::string(m.name));
  return out;
}

// ---- the tests ----

TEST(SchemaGolden, MigrationListsHaveTheReleasedVersionsAndNames) {
  // Needs no file: it compares the lists the program carries, while the tests using recorded()
  // check what was actually written.
  EXPECT_EQ(as_text(master_migrations()), as_text(korva::testing::golden_master_migrations()));
  EXPECT_EQ(as_text(company_migrations()), as_text(korva::testing::golden_company_migrations()));
}

TEST(SchemaGolden, AuditLogIsOneStatementInBothFiles) {
  auto master = master_migrations();
  auto company = company_migrations();
  // Found by version, not by position, since the master list has gaps. The ASSERT_NE lines must
  // come before the iterators are dereferenced.
  auto m3 = std::find_if(master.begin(), master.end(), [](const Migration& m) { return m.version == 3; });
  auto c10 = std::find_if(company.begin(), company.end(), [](const Migration& m) { return m.version == 10; });
  ASSERT_NE(m3, master.end());
  ASSERT_NE(c10, company.end());
  EXPECT_EQ(m3->sql, c10->sql);
}

TEST(SchemaGolden, FreshMasterFileMatches) {
  // Declared before the connection so that it outlives it: locals are destroyed in reverse order,
  // and the file is closed before its directory goes.
  TempDir dir;
  Connection conn = open_strict(dir / "master.db");
  migrate(conn, master_migrations());
  expect_matches_golden(conn, korva::testing::golden_master_tables());
  EXPECT_EQ(recorded(conn), as_text(korva::testing::golden_master_migrations()));
  expect_clean(conn);
}

TEST(SchemaGolden, FreshCompanyFileMatches) {
  TempDir dir;
  Connection conn = open_strict(dir / "company.db");
  migrate(conn, company_migrations());
  expect_matches_golden(conn, korva::testing::golden_company_tables());
  EXPECT_EQ(recorded(conn), as_text(korva::testing::golden_company_migrations()));
  expect_clean(conn);
}

// What the column lists cannot show: the one CHECK, and where NOCASE sits.
TEST(SchemaGolden, ConstraintsBehaveAsDescribed) {
  TempDir dir;
  Connection company = open_strict(dir / "company.db");
  migrate(company, company_migrations());
  Connection master = open_strict(dir / "master.db");
  migrate(master, master_migrations());

  // The two groups named Assets have no parent. A UNIQUE constraint treats NULLs as distinct, so
  // both are accepted, while the same name twice under parent g1 is refused in a case below.
  ASSERT_TRUE(company.exec_script(
      "INSERT INTO account_groups (id, company_id, name, nature, created_at) VALUES "
      "('g1', 'c', 'Assets', 'ASSET', 't'), ('g2', 'c', 'Assets', 'ASSET', 't');"
      "INSERT INTO ledgers (id, company_id, name, group_id, created_at, updated_at) "
      "VALUES ('l1', 'c', 'Cash', 'g1', 't', 't');"
      "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, "
      "created_at, updated_at) VALUES ('v1', 'c', 'fy', 'SALES', 's/1', '2024-04-01', 't', 't');"));
  ASSERT_TRUE(master.exec_script(
      "INSERT INTO users (id, username, display_name, role, password_hash, created_at, updated_at, email, phone) "
      "VALUES ('u1', 'Asha', 'Asha', 'OWNER', 'h', 't', 't', 'asha@example.com', '+919800000000');"));

  struct Case {
    const char* what;
    const Connection* conn;
    const char* sql;
    bool accepted;
  };
  // The cases run in order on the same two files, and accepted rows stay. The row with id 2 is
  // tried before any other, so only the CHECK can refuse it. An INSERT of two rows that fails
  // leaves neither behind. Phones are compared as plain text, so 9800000000 does not clash with
  // +919800000000, and the partial indexes pass over users whose e-mail or phone is NULL.
  const Case cases[] = {
      {"a second lock-date row", &company, "INSERT INTO accounting_settings (id, lock_date) VALUES (2, NULL)", false},
      {"the lock-date row", &company, "INSERT INTO accounting_settings (id, lock_date) VALUES (1, NULL)", true},
      {"two primary groups of one name", &company,
       "INSERT INTO account_groups (id, company_id, name, nature, created_at) VALUES ('g3', 'c', 'Assets', 'ASSET', "
       "'t')",
       true},
      {"group names differing in case under one parent", &company,
       "INSERT INTO account_groups (id, company_id, name, nature, parent_id, created_at) VALUES "
       "('g4', 'c', 'Loans', 'LIABILITY', 'g1', 't'), ('g5', 'c', 'loans', 'LIABILITY', 'g1', 't')",
       false},
      {"ledger names differing in case", &company,
       "INSERT INTO ledgers (id, company_id, name, group_id, created_at, updated_at) VALUES ('l2', 'c', 'CASH', 'g1', "
       "'t', 't')",
       false},
      {"voucher numbers differing in case", &company,
       "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, "
       "created_at, updated_at) VALUES ('v2', 'c', 'fy', 'SALES', 'S/1', '2024-04-01', 't', 't')",
       true},
      {"user names differing in case", &master,
       "INSERT INTO users (id, username, display_name, role, password_hash, created_at, updated_at) "
       "VALUES ('u2', 'ASHA', 'A', 'VIEWER', 'h', 't', 't')",
       false},
      {"e-mail addresses differing in case", &master,
       "INSERT INTO users (id, username, display_name, role, password_hash, created_at, updated_at, email) "
       "VALUES ('u3', 'b', 'B', 'VIEWER', 'h', 't', 't', 'ASHA@example.com')",
       false},
      {"one phone written two ways", &master,
       "INSERT INTO users (id, username, display_name, role, password_hash, created_at, updated_at, phone) "
       "VALUES ('u4', 'c', 'C', 'VIEWER', 'h', 't', 't', '9800000000')",
       true},
      {"many users without e-mail or phone", &master,
       "INSERT INTO users (id, username, display_name, role, password_hash, created_at, updated_at) "
       "VALUES ('u5', 'd', 'D', 'VIEWER', 'h', 't', 't'), ('u6', 'e', 'E', 'VIEWER', 'h', 't', 't')",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = c.conn->exec_script(c.sql);
    EXPECT_EQ(r.has_value(), c.accepted) << (r ? "" : r.error().debug());
  }
  // A ledger lookup by plain equality compares exactly: NOCASE sits only in
  // the UNIQUE constraint, not on the column.
  EXPECT_EQ(*company.query_i64("SELECT COUNT(*) FROM ledgers WHERE name = 'cash'"), 0);
  // Here NOCASE is on the column itself, so 'asha' finds the stored 'Asha'. The count is 1 because
  // the ASHA row was refused above.
  EXPECT_EQ(*master.query_i64("SELECT COUNT(*) FROM users WHERE username = 'asha'"), 1);
}

// A company file written by an older release: rows made before a column
// existed read that column's default once the file is brought forward, and
// the upgraded file ends with exactly the schema of a fresh one.
TEST(SchemaUpgrade, OldCompanyFileGainsLaterVersionsAndDefaults) {
  TempDir dir;
  Connection conn = open_strict(dir / "old.db");
  auto all = company_migrations();

  migrate(conn, all.first(7));  // before banking (8)
  ASSERT_TRUE(conn.exec_script(
      "INSERT INTO account_groups (id, company_id, name, nature, created_at) VALUES ('g', 'c', 'Assets', 'ASSET', "
      "'t');"
      "INSERT INTO ledgers (id, company_id, name, group_id, created_at, updated_at) VALUES ('l', 'c', 'Cash', 'g', "
      "'t', 't');"
      "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, "
      "created_at, updated_at) VALUES ('v1', 'c', 'fy', 'JOURNAL', 'J/1', '2024-04-01', 't', 't');"
      "INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise) VALUES ('e1', 'v1', 'l', 100);"));

  // Entry e1 was written under version 7 and e2 is written under version 20, so the checks below
  // cover rows from two different ages of the file.
  migrate(conn, all.first(20));  // the file stops at version 20
  ASSERT_TRUE(conn.exec_script(
      "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, "
      "created_at, updated_at) VALUES ('v2', 'c', 'fy', 'JOURNAL', 'J/2', '2024-04-02', 't', 't');"
      "INSERT INTO voucher_entries (id, voucher_id, ledger_id, credit_paise) VALUES ('e2', 'v2', 'l', 100);"));
  EXPECT_EQ(*conn.query_i64("SELECT MAX(version) FROM schema_migrations"), 20);

  migrate(conn, all);

  EXPECT_EQ(*conn.query_text("SELECT reconciliation_status FROM voucher_entries WHERE id = 'e1'"), "UNRECONCILED");
  EXPECT_EQ(*conn.query_text("SELECT reconciliation_status FROM voucher_entries WHERE id = 'e2'"), "UNRECONCILED");
  // Entries written before version 47 carry their voucher's status and date.
  EXPECT_EQ(*conn.query_text("SELECT voucher_status || ' ' || voucher_date FROM voucher_entries WHERE id = 'e2'"),
            "DRAFT 2024-04-02");
  auto flags = *conn.query_one(
      "SELECT whatsapp_notifications_enabled, email_notifications_enabled, payment_reminder_enabled, "
      "tds_applicable, tcs_applicable FROM ledgers WHERE id = 'l'",
      {}, [](const Row& r) -> Result<std::vector<int64_t>> {
        return std::vector<int64_t>{TRY(r.i64(0)), TRY(r.i64(1)), TRY(r.i64(2)), TRY(r.i64(3)), TRY(r.i64(4))};
      });
  // The three notification and reminder flags start switched on and the two tax flags off, for a
  // ledger that was saved before the upgrade.
  EXPECT_EQ(flags, (std::vector<int64_t>{1, 1, 1, 0, 0}));
  EXPECT_EQ(*conn.query_i64("SELECT COUNT(*) FROM vouchers WHERE version = 1"), 2);
  EXPECT_EQ(*conn.query_i64("SELECT COUNT(*) FROM voucher_inventory_lines"), 0);

  expect_matches_golden(conn, korva::testing::golden_company_tables());
  EXPECT_EQ(recorded(conn), as_text(korva::testing::golden_company_migrations()));
  expect_clean(conn);
}

TEST(SchemaUpgrade, OldMasterFileGainsVersions11To14) {
  TempDir dir;
  Connection conn = open_strict(dir / "master.db");
  auto all = master_migrations();
  // The first entry above 9 is version 11, so the range before it holds the eight migrations 1 to
  // 5 and 7 to 9. Counting off nine entries would have taken in version 11.
  auto upto9 = std::find_if(all.begin(), all.end(), [](const Migration& m) { return m.version > 9; });
  migrate(conn, {all.begin(), upto9});
  ASSERT_TRUE(
      conn.exec_script("INSERT INTO users (id, username, display_name, role, password_hash, created_at, updated_at) "
                       "VALUES ('u', 'asha', 'Asha', 'OWNER', 'h', 't', 't');"
                       "INSERT INTO user_sessions (id, user_id, started_at) VALUES ('s', 'u', 't');"));

  migrate(conn, all);

  // device_id arrives with version 11 and has no default, so a session saved earlier reads NULL,
  // not an empty text.
  EXPECT_EQ(*conn.query_opt_text("SELECT device_id FROM user_sessions WHERE id = 's'"), std::nullopt);
  expect_matches_golden(conn, korva::testing::golden_master_tables());
  EXPECT_EQ(recorded(conn), as_text(korva::testing::golden_master_migrations()));
  expect_clean(conn);
}

}  // namespace
}  // namespace korva::db
