// The CSV splitter as one table of texts and what they become: the size and
// row limits at their boundaries, line ends, blank lines, trimming, quoting
// as spreadsheets write it and the byte-order mark.
#include "exchange/csv_text.h"

#include <gtest/gtest.h>

namespace korva::testing {
namespace {

using Cells = std::vector<std::string>;

// When error is set, header and rows are not compared, so refused cases leave them empty.
struct SplitCase {
  std::string name;
  std::string text;
  Cells header;
  std::vector<Cells> rows;
  std::string error;  // empty: the split succeeds
};

// The inner += returns out itself, so each pass appends the line and then its LF: lines(2, "x,1")
// is "x,1\nx,1\n". The last line is terminated too.
std::string lines(size_t count, std::string_view line) {
  std::string out;
  out.reserve(count * (line.size() + 1));
  for (size_t i = 0; i < count; ++i) (out += line) += '\n';
  return out;
}

std::vector<SplitCase> cases() {
  // Two bytes of header plus the padding come to exactly kCsvMaxBytes. The padding is one blank
  // line, so it yields no row, yet its bytes count towards the limit: one more space is refused.
  const std::string cap = "a\n" + std::string(kCsvMaxBytes - 2, ' ');
  // Trimming comes after unquoting, so white space inside quotes goes as well. A line of white
  // space is skipped, but "" is a row with one empty cell and three commas make four. An unclosed
  // quote is reported at the row where it opens: in "a\n1\n\"2,3\n4\n" that is row 3, with the
  // header as row 1, though the text runs on to a fourth line. When adding cases, note that a \x
  // escape swallows every hex digit after it, so text starting with a to f needs a separate
  // literal.
  return {
      {"exactly 5 MiB is read", cap, {"a"}, {}, ""},
      {"one byte more is refused, even blank", cap + " ", {}, {}, "Import file is too large (5MB limit)"},
      {"empty text", "", {}, {}, "File is empty"},
      {"only white space", " \t\r\n\n\xC2\xA0\n\xE3\x80\x80", {}, {}, "File is empty"},
      {"header only, with LF", "a,b\n", {"a", "b"}, {}, ""},
      {"header only, without LF", "a,b,", {"a", "b", ""}, {}, ""},
      {"CR LF and LF alike, last line unterminated", "a,b\r\n1,2\n3,4", {"a", "b"}, {{"1", "2"}, {"3", "4"}}, ""},
      {"a lone CR stays in its cell", "a\rb,c\rd", {"a\rb", "c\rd"}, {}, ""},
      {"Unicode white space trimmed at the ends only",
       "  Widget \t,\xE2\x80\x83x y\xC2\xA0\n1,2",
       {"Widget", "x y"},
       {{"1", "2"}},
       ""},
      {"a quoted comma stays in its cell", "h\n\"12, Main St\",x", {"h"}, {{"12, Main St", "x"}}, ""},
      {"a quoted amount", "a,b\n\"12,500.00\",\"1,25,000\"", {"a", "b"}, {{"12,500.00", "1,25,000"}}, ""},
      {"a doubled quote is one quote", "h\n\"say \"\"hi\"\", ok\",\"\"\"\"", {"h"}, {{"say \"hi\", ok", "\""}}, ""},
      {"line breaks inside quotes are text, the record one row",
       "a,b\r\n\"12 Main St\r\nPune\n\n411001\",x\r\n2,y",
       {"a", "b"},
       {{"12 Main St\r\nPune\n\n411001", "x"}, {"2", "y"}},
       ""},
      {"a quoted header cell", "\"name\",\"a,b\"\nx,y", {"name", "a,b"}, {{"x", "y"}}, ""},
      {"a quote inside an unquoted value is text", "h\nTV 32\" screen,a\"\"b", {"h"}, {{"TV 32\" screen", "a\"\"b"}},
       ""},
      {"spaces before the opening quote are dropped", "a,b\n1,  \"2, 3\"", {"a", "b"}, {{"1", "2, 3"}}, ""},
      {"what follows the closing quote is kept", "h\n\"ab\"cd,\"x\" ", {"h"}, {{"abcd", "x"}}, ""},
      {"white space inside quotes is trimmed too", "h\n\" \xC2\xA0SKU-2 \",\"\"", {"h"}, {{"SKU-2", ""}}, ""},
      {"an empty quoted field is an empty cell, not a blank line", "h\n\"\"", {"h"}, {{""}}, ""},
      {"a quote never closed refuses the text", "a\n1\n\"2,3\n4\n", {}, {}, "Row 3 has a quoted value with no closing quote"},
      {"a header quote never closed", "\"a,b\n1,2", {}, {}, "Row 1 has a quoted value with no closing quote"},
      {"commas only are not blank", "h\n,,,", {"h"}, {{"", "", "", ""}}, ""},
      {"blank lines skipped anywhere", "\n \nh\n\n1\n  \n2\n\n", {"h"}, {{"1"}, {"2"}}, ""},
      {"rows of any length kept", "a,b\n1\n1,2,3", {"a", "b"}, {{"1"}, {"1", "2", "3"}}, ""},
      // A spreadsheet's "CSV UTF-8" starts with a byte-order mark; left on the
      // first header cell it made that column unknown to every reader.
      {"a leading byte-order mark is dropped", "\xEF\xBB\xBFname,x\r\n1,2", {"name", "x"}, {{"1", "2"}}, ""},
      {"a mark before a quoted header cell", "\xEF\xBB\xBF\"name\",x\n1,2", {"name", "x"}, {{"1", "2"}}, ""},
      {"a mark and blank lines only", "\xEF\xBB\xBF\r\n \n", {}, {}, "File is empty"},
      {"a second mark is text", "\xEF\xBB\xBF\xEF\xBB\xBFname\n1", {"\xEF\xBB\xBFname"}, {{"1"}}, ""},
  };
}

TEST(CsvText, SplitsEachCaseAsTheDialectSays) {
  for (const SplitCase& c : cases()) {
    // Adds the case name to any failure below, as the checks themselves do not say which text was
    // split.
    SCOPED_TRACE(c.name);
    auto table = split_csv_text(c.text);
    if (!c.error.empty()) {
      // A fatal check ends the whole test, so the cases after a failing one do not run.
      ASSERT_FALSE(table.has_value());
      EXPECT_EQ(table.error().message(), c.error);
      EXPECT_EQ(table.error().kind(), AppErrorKind::Validation);
      // A refused text has no table to compare.
      continue;
    }
    ASSERT_TRUE(table.has_value()) << table.error().debug();
    EXPECT_EQ(table->header, c.header);
    EXPECT_EQ(table->rows, c.rows);
  }
}

TEST(CsvText, RecordsOfEveryReaderAreSplitAlikeWithoutLimits) {
  // Here the header is just the first record. Blank lines are dropped and cells trimmed as in
  // split_csv_text.
  auto records = split_csv_records("\n a \nh1,h2\n\n\"x\ny\",2\n");
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(*records, (std::vector<Cells>{{"a"}, {"h1", "h2"}, {"x\ny", "2"}}));
  EXPECT_EQ(*split_csv_records("\xEF\xBB\xBFh\n1"), (std::vector<Cells>{{"h"}, {"1"}}));
  // Empty or blank text gives an empty list here, where split_csv_text answers "File is empty".
  EXPECT_EQ(split_csv_records("")->size(), 0u);
  EXPECT_EQ(split_csv_records(" \n\t\n")->size(), 0u);
  // An unclosed quote is still an error, with rows counted from 1 in the same way.
  auto unclosed = split_csv_records("h\n1\n\"open");
  ASSERT_FALSE(unclosed.has_value());
  EXPECT_EQ(unclosed.error().message(), "Row 3 has a quoted value with no closing quote");
}

TEST(CsvText, TwentyThousandRowsPassAndTheNextNonBlankLineIsRefused) {
  // Neither the header nor the trailing blank lines count towards the row limit, so this text sits
  // exactly on it.
  const std::string full = "h\n" + lines(kCsvMaxRows, "x,1") + "\n\n  \n";
  auto table = split_csv_text(full);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->rows.size(), kCsvMaxRows);

  // The "y" is the first non-blank line past the limit, row 20001, and the whole text is refused
  // rather than cut short.
  auto over = split_csv_text(full + "y\n");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message(), "Too many rows (limit 20000)");

  // A record's line breaks inside quotes do not make it more rows.
  const std::string multi_line = "h\n" + lines(kCsvMaxRows, "\"x\n1\"");
  auto quoted = split_csv_text(multi_line);
  ASSERT_TRUE(quoted.has_value());
  EXPECT_EQ(quoted->rows.size(), kCsvMaxRows);
  // The last record is still whole, with its line break kept inside a single cell.
  EXPECT_EQ(quoted->rows.back(), Cells{"x\n1"});
}

}  // namespace
}  // namespace korva::testing
