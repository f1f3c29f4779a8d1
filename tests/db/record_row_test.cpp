// Reading rows into described records: every field by its column name, NULL
// as none only where the field is optional, and the Row reads' own Db errors
// for everything that does not fit.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/record.h"
#include "db/closed_sets.h"
#include "db/sqlite.h"

namespace korva::db {
namespace {

enum class Tone { Warm, Cool };
KORVA_ENUM_NAMES(Tone, {Tone::Warm, "WARM"}, {Tone::Cool, "COOL"})

struct Stamp {
  std::string created_at;
  std::optional<std::string> updated_at;
};
KORVA_RECORD(Stamp, FIELD(created_at), FIELD_OPTIONAL(updated_at))

struct Shade {
  std::string id;
  std::optional<int64_t> credit_days;
  bool active = false;
  Tone tone = Tone::Warm;
  uint16_t port = 0;
  Stamp stamp;
};
KORVA_RECORD(Shade, FIELD(id), FIELD_OPTIONAL(credit_days), FIELD(active), FIELD(tone), FIELD(port),
             FIELD_FLATTEN(stamp))

class RecordRows : public ::testing::Test {
 protected:
  void SetUp() override {
    conn_ = *Connection::open(":memory:", kOpenReadWriteCreate);
    // Columns in another order than the fields, one the record does not
    // name, and upper-case names: matching is by name, without case.
    ASSERT_TRUE(conn_.exec_script(
        "CREATE TABLE shades (extra TEXT, PORT INTEGER, id TEXT, tone TEXT, active INTEGER, credit_days INTEGER,"
        " created_at TEXT, updated_at TEXT);"
        "INSERT INTO shades VALUES ('x', 8080, 'a', 'COOL', 2, 30, '2024-04-01', '2024-05-01');"
        "INSERT INTO shades VALUES (NULL, 0, 'b', 'WARM', 0, NULL, '2024-04-02', NULL);"));
  }
  Connection conn_;
};

TEST_F(RecordRows, FieldsTakeTheirColumnsByNameWithNullAsNone) {
  auto rows = conn_.query_all<Shade>("SELECT * FROM shades ORDER BY id");
  ASSERT_TRUE(rows) << rows.error().debug();
  ASSERT_EQ(rows->size(), 2u);
  const Shade& a = (*rows)[0];
  EXPECT_EQ(a.id, "a");
  EXPECT_EQ(a.credit_days, 30);
  EXPECT_TRUE(a.active);  // 2: any non-zero integer is true, as Row::boolean reads it
  EXPECT_EQ(a.tone, Tone::Cool);
  EXPECT_EQ(a.port, 8080);
  EXPECT_EQ(a.stamp.created_at, "2024-04-01");
  EXPECT_EQ(a.stamp.updated_at, "2024-05-01");
  const Shade& b = (*rows)[1];
  EXPECT_EQ(b.credit_days, std::nullopt);
  EXPECT_FALSE(b.active);
  EXPECT_EQ(b.tone, Tone::Warm);
  EXPECT_EQ(b.stamp.updated_at, std::nullopt);

  auto one = conn_.query_one<Shade>("SELECT * FROM shades WHERE id = ?1", {"b"});
  ASSERT_TRUE(one) << one.error().debug();
  EXPECT_EQ(one->stamp.created_at, "2024-04-02");
  auto none = conn_.query_opt<Shade>("SELECT * FROM shades WHERE id = ?1", {"zz"});
  ASSERT_TRUE(none) << none.error().debug();
  EXPECT_FALSE(none->has_value());
  auto missing = conn_.query_one<Shade>("SELECT * FROM shades WHERE id = ?1", {"zz"});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is_no_rows());
}

// One good row, then one column changed (or left out) per case.
TEST_F(RecordRows, WhatDoesNotFitIsADbErrorNamingTheColumn) {
  const std::vector<std::pair<std::string, std::string>> good = {
      {"id", "'a'"},        {"credit_days", "30"},          {"active", "1"},          {"tone", "'COOL'"},
      {"port", "8080"},     {"created_at", "'2024-04-01'"}, {"updated_at", "NULL"},
  };
  struct Case {
    const char* name;
    std::string column;
    std::optional<std::string> value;  // none: the column is left out
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"null in a required text", "id", "NULL", "wrong column type: column 0 (id) holds NULL, read as text"},
      {"integer in a text", "id", "5", "wrong column type: column 0 (id) holds INTEGER, read as text"},
      {"text in an optional integer", "credit_days", "'30'",
       "wrong column type: column 1 (credit_days) holds TEXT, read as integer"},
      {"real in a flag", "active", "1.0", "wrong column type: column 2 (active) holds REAL, read as integer"},
      {"null in a flag", "active", "NULL", "wrong column type: column 2 (active) holds NULL, read as integer"},
      {"integer in an enum", "tone", "1", "wrong column type: column 3 (tone) holds INTEGER, read as text"},
      {"unknown enum name", "tone", "'cool'", "column 3 (tone): unknown Tone `cool`"},
      {"u16 out of range", "port", "65536", "column 4 (port): integer 65536 out of range for u16"},
      {"negative u16", "port", "-1", "column 4 (port): integer -1 out of range for u16"},
      {"text not UTF-8", "id", "CAST(x'ff' AS TEXT)", "text column is not valid UTF-8"},
      {"missing column", "port", std::nullopt, "no column named port"},
      {"null in a flattened required field", "created_at", "NULL",
       "wrong column type: column 5 (created_at) holds NULL, read as text"},
      {"missing flattened column", "updated_at", std::nullopt, "no column named updated_at"},
  };
  for (const auto& c : cases) {
    std::string sql = "SELECT ";
    const char* sep = "";
    for (const auto& [column, value] : good) {
      if (column == c.column && !c.value) continue;
      sql += sep + (column == c.column ? *c.value : value) + " AS " + column;
      sep = ", ";
    }
    auto r = conn_.query_one<Shade>(sql);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind(), AppErrorKind::Db) << c.name;
    EXPECT_FALSE(r.error().is_no_rows()) << c.name;
    EXPECT_EQ(r.error().source(), c.detail) << c.name;
  }
}

// The record read and the single-column read word a mismatch alike.
TEST_F(RecordRows, MismatchReadsAsTheRowReadsDo) {
  const char* sql =
      "SELECT 'a' AS id, 30 AS credit_days, 1 AS active, 'COOL' AS tone, 8080 AS port, 7 AS created_at,"
      " NULL AS updated_at";
  auto by_row = conn_.query_one(sql, {}, [](const Row& r) { return r.text("created_at"); });
  auto by_record = conn_.query_one<Shade>(sql);
  ASSERT_FALSE(by_row);
  ASSERT_FALSE(by_record);
  EXPECT_EQ(by_record.error(), by_row.error());
}

// A closed set read leniently, as the reports read the masters' columns.
struct Shading {
  StoredEnum<Tone> tone;
  std::optional<StoredEnum<Tone>> second;
};
KORVA_RECORD(Shading, FIELD(tone), FIELD_OPTIONAL(second))

// No constraint guards these columns, so a file brought in from elsewhere may
// hold a text outside the set. It reads as no member, is written out again as
// it was read, and only a cell that is no text at all is the text read's error.
TEST_F(RecordRows, AStoredEnumKeepsATextOutsideItsSet) {
  struct Case {
    const char* name;
    std::string tone;  // SQL
    std::optional<Tone> member;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"a member", "'COOL'", Tone::Cool, R"({"tone":"COOL","second":null})"},
      {"another case", "'cool'", std::nullopt, R"({"tone":"cool","second":null})"},
      {"empty", "''", std::nullopt, R"({"tone":"","second":null})"},
      {"a name of no member", "'LUKEWARM'", std::nullopt, R"({"tone":"LUKEWARM","second":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = conn_.query_one<Shading>("SELECT " + c.tone + " AS tone, NULL AS second");
    ASSERT_TRUE(r) << r.error().debug();
    EXPECT_EQ(r->tone.known(), c.member);
    EXPECT_EQ(r->tone == Tone::Cool, c.member == Tone::Cool);
    EXPECT_FALSE(r->tone == Tone::Warm);
    EXPECT_EQ(codec::encode_json(*r), c.written);
  }
  auto second = conn_.query_one<Shading>("SELECT 'WARM' AS tone, 'x' AS second");
  ASSERT_TRUE(second) << second.error().debug();
  ASSERT_TRUE(second->second.has_value());
  EXPECT_EQ(second->second->name(), "x");

  for (const auto& [cell, detail] : std::vector<std::pair<std::string, std::string>>{
           {"NULL", "wrong column type: column 0 (tone) holds NULL, read as text"},
           {"1", "wrong column type: column 0 (tone) holds INTEGER, read as text"}}) {
    auto r = conn_.query_one<Shading>("SELECT " + cell + " AS tone, NULL AS second");
    ASSERT_FALSE(r) << cell;
    EXPECT_EQ(r.error().source(), detail);
  }
}

}  // namespace
}  // namespace korva::db
