// The shared Tally sample files of tests/fixtures/tally/, read as the open
// dialog would hand them over. Text decoding has its own command and tests;
// this tiny test-only reader turns the UTF-16LE samples into UTF-8 (the
// byte-order mark kept as U+FEFF, as a decoder that leaves it would) so the
// reader's tests do not depend on it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace korva::testing {

inline std::string read_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

inline std::string utf16le_to_utf8(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    append_utf8(out, unit);
  }
  return out;
}

inline std::string tally_sample_path(const std::string& file) {
  return std::string(KORVA_SOURCE_DIR) + "/tests/fixtures/tally/" + file;
}

// "all_masters" or "day_book" in one of its encodings: "" (UTF-8), ".bom"
// (UTF-8 with a mark), ".utf16" (UTF-16LE with a mark, CR LF).
inline std::string tally_sample_text(const std::string& name, const std::string& encoding = "") {
  const std::string bytes = read_file_bytes(tally_sample_path(name + encoding + ".xml"));
  return encoding == ".utf16" ? utf16le_to_utf8(bytes) : bytes;
}

}  // namespace korva::testing
