#include "core/text.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

TEST(UnicodeText, AlphabeticIsTheUnicodePropertyNotJustLetters) {
  const std::pair<char32_t, bool> cases[] = {
      {U'a', true},      {U'Z', true},      {U'é', true},  {U'ß', true},
      {U'\u0915', true},  // क
      {U'\u093E', true},  // the Devanagari vowel sign ा, a combining mark with the Alphabetic property
      {U'\u4E2D', true},  // 中
      {U'\u2160', true},  // Roman numeral one (Nl)
      {U'0', false},     {U'\u0967', false},  // Devanagari digit one
      {U'_', false},     {U' ', false},      {U'\u20B9', false},  // the rupee sign
      {U'\U0001F600', false},
  };
  for (auto [c, expected] : cases) EXPECT_EQ(is_unicode_alphabetic(c), expected) << static_cast<uint32_t>(c);
}

TEST(UnicodeText, UpperCasingIsFull) {
  const std::pair<std::string, std::string> cases[] = {
      {"store manager", "STORE MANAGER"},
      {"Straße", "STRASSE"},
      {"ﬁle", "FILE"},
      {"ǆ", "Ǆ"},
      {"\u0390", "\u0399\u0308\u0301"},  // one character becomes three
      {"éclair über", "ÉCLAIR ÜBER"},
      {"खाता 1", "खाता 1"},  // no case
      {"\xff" "a", "\xff" "A"},  // a stray byte is kept
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_unicode_upper(in), out) << in;
}

TEST(UnicodeText, LowerCasingIsFullWithTheFinalSigma) {
  const std::pair<std::string, std::string> cases[] = {
      {"ASHA@EXAMPLE.COM", "asha@example.com"},
      {"ÄRZTE", "ärzte"},
      {"İ", "i\u0307"},
      {"ΟΔΟΣ", "οδος"},
      {"ΟΔΟΣ ΟΔΟΣ", "οδος οδος"},
      {"ΣΑ", "σα"},      // not at the end of a word
      {"Σ", "σ"},        // no letter before it
      {"ΑΣ'", "ας'"},    // an apostrophe after it is skipped
      {"ΑΣ'Α", "ασ'α"},  // ... and a letter after that keeps σ
      {"\xffΣ", "\xffσ"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_unicode_lower(in), out) << in;
}

}  // namespace
}  // namespace korva

TEST(LikeContainsPattern, WildCardsAndTheEscapeAreTakenLiterally) {
  struct Case {
    std::string_view input, expected;
  };
  const Case cases[] = {
      {"tea", "%tea%"}, {"50%", "%50\\%%"}, {"a_b", "%a\\_b%"}, {"c:\\x", "%c:\\\\x%"}, {"", "%%"},
  };
  for (const Case& c : cases) EXPECT_EQ(korva::like_contains_pattern(c.input), c.expected) << c.input;
}
