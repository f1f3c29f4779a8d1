// ASCII-only letter case. Names the system compares "ignoring case" (Tally
// names, seeded groups, CSV headers, document codes) fold A-Z alone, so a
// non-ASCII look-alike never matches and the result never depends on a locale.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace korva {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

inline std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

// Equal once A-Z are folded to a-z; other bytes compare as they are.
inline bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace korva
