// The CSV splitter as one table of texts and what they become: the size and
// row limits at their boundaries, line ends, blank lines, trimming, the
// absence of quoting and the byte-order mark.
#include "exchange/csv_text.h"

#include <gtest/gtest.h>

namespace korva::testing {
namespace {

using Cells = std::vector<std::string>;

struct SplitCase {
  std::string name;
  std::string text;
  Cells header;
  std::vector<Cells> rows;
  std::string error;  // empty: the split succeeds
};

std::string lines(size_t count, std::string_view line) {
  std::string out;
  out.reserve(count * (line.size() + 1));
  for (size_t i = 0; i < count; ++i) (out += line) += '\n';
  return out;
}

std::vector<SplitCase> cases() {
  const std::string cap = "a\n" + std::string(kCsvMaxBytes - 2, ' ');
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
      {"a quoted comma splits, quotes kept", "h\n\"12, Main St\",x", {"h"}, {{"\"12", "Main St\"", "x"}}, ""},
      {"commas only are not blank", "h\n,,,", {"h"}, {{"", "", "", ""}}, ""},
      {"blank lines skipped anywhere", "\n \nh\n\n1\n  \n2\n\n", {"h"}, {{"1"}, {"2"}}, ""},
      {"rows of any length kept", "a,b\n1\n1,2,3", {"a", "b"}, {{"1"}, {"1", "2", "3"}}, ""},
      {"a byte-order mark stays in the first cell", "\xEF\xBB\xBFname,x\n1,2", {"\xEF\xBB\xBFname", "x"},
       {{"1", "2"}}, ""},
  };
}

TEST(CsvText, SplitsEachCaseAsTheDialectSays) {
  for (const SplitCase& c : cases()) {
    SCOPED_TRACE(c.name);
    auto table = split_csv_text(c.text);
    if (!c.error.empty()) {
      ASSERT_FALSE(table.has_value());
      EXPECT_EQ(table.error().message(), c.error);
      EXPECT_EQ(table.error().kind(), AppErrorKind::Validation);
      continue;
    }
    ASSERT_TRUE(table.has_value()) << table.error().debug();
    EXPECT_EQ(table->header, c.header);
    EXPECT_EQ(table->rows, c.rows);
  }
}

TEST(CsvText, TwentyThousandRowsPassAndTheNextNonBlankLineIsRefused) {
  const std::string full = "h\n" + lines(kCsvMaxRows, "x,1") + "\n\n  \n";
  auto table = split_csv_text(full);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->rows.size(), kCsvMaxRows);

  auto over = split_csv_text(full + "y\n");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message(), "Too many rows (limit 20000)");
}

}  // namespace
}  // namespace korva::testing
