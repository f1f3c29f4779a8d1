#include "core/base64.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

std::vector<unsigned char> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, RoundTripsTheStandardVectors) {
  struct Case {
    std::string_view plain, encoded;
  };
  const Case cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(bytes(c.plain)), c.encoded);
    EXPECT_EQ(base64_decode(c.encoded), bytes(c.plain)) << c.encoded;
  }
  const std::vector<unsigned char> all_high = {0xFF, 0xFE, 0xFB, 0xEF, 0x00};
  EXPECT_EQ(base64_encode(all_high), "//777wA=");
  EXPECT_EQ(base64_decode("//777wA="), all_high);
}

TEST(Base64, RefusesAnythingNotCanonical) {
  for (std::string_view bad : {
           "Zg",                       // padding missing
           "Zg=",                      // short padding
           "Zh==",                     // non-zero bits under the padding
           "Zm9=",                     // likewise for one pad
           "Zg==Zg==",                 // padding before the end
           "Z===",                     // three pads
           "====",                     // padding only
           "Zm9v\n",                   // line break
           "Zm 9v",                    // blank
           "Zm9v YmFy",                // blank between quanta
           "Zm-_",                     // URL-safe alphabet
           "data:image/png;base64,Zm9v",  // data-URL prefix
           "Zm9vY",                    // bad length
       })
    EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
}

// A text longer than one piece arrives whole and in order; a text refused by
// the whole-text rules hands nothing on, even when its fault is at the end.
TEST(Base64, PiecesGiveTheSameBytesAndNothingOfARefusedText) {
  std::vector<unsigned char> plain(200000);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<unsigned char>(i * 7 + i / 256);
  const std::string text = base64_encode(plain);
  std::vector<unsigned char> got;
  size_t pieces = 0;
  ASSERT_TRUE(base64_decode_pieces(text, [&](std::span<const unsigned char> piece) {
    ++pieces;
    got.insert(got.end(), piece.begin(), piece.end());
    return true;
  }));
  EXPECT_EQ(got, plain);
  EXPECT_GT(pieces, 1u);

  const std::string bad = text.substr(0, text.size() - 4) + "Zh==";
  bool called = false;
  EXPECT_FALSE(base64_decode_pieces(bad, [&](std::span<const unsigned char>) { return called = true; }));
  EXPECT_FALSE(called);
  // A sink that stops ends the decoding with false.
  EXPECT_FALSE(base64_decode_pieces(text, [](std::span<const unsigned char>) { return false; }));
}

}  // namespace
}  // namespace korva
