#include "core/text.h"
#include "core/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

namespace korva {

namespace {

// Unicode White_Space. U+200B and U+FEFF are not in it, so a leading byte
// order mark makes the text invalid rather than disappearing.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 sequence of exactly `s.size()` bytes; 0xFFFFFFFF when it
// is not a valid one.
char32_t decode_exact(std::string_view s) {
  constexpr char32_t kBad = 0xFFFFFFFF;
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) return kBad;
  const unsigned char c = b(0);
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || len != s.size()) return kBad;
  char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return kBad;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kBad;
  return cp;
}

// Byte length of the white-space character that starts `s`, else 0.
size_t leading_space(std::string_view s) {
  for (size_t len = 1; len <= 3 && len <= s.size(); ++len)  // White_Space needs at most 3 bytes
    if (char32_t cp = decode_exact(s.substr(0, len)); cp != 0xFFFFFFFF) return is_white_space(cp) ? len : 0;
  return 0;
}

// Byte length of the white-space character that ends `s`, else 0.
size_t trailing_space(std::string_view s) {
  for (size_t len = 1; len <= 3 && len <= s.size(); ++len)
    if (char32_t cp = decode_exact(s.substr(s.size() - len)); cp != 0xFFFFFFFF) return is_white_space(cp) ? len : 0;
  return 0;
}


struct CodeRange {
  char32_t first, last;
};

// Code points first..last, every `stride`-th one, map to themselves + delta.
struct CaseRun {
  char32_t first, last;
  int32_t delta;
  uint8_t stride;
};

// A mapping to up to three characters (unused places are 0).
struct SpecialCase {
  char32_t from;
  char32_t to[3];
};

#include "core/unicode_tables.inc"

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kCapitalSigma = 0x3A3;

bool in_ranges(std::span<const CodeRange> ranges, char32_t c) {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                             [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != ranges.begin() && c <= std::prev(it)->last;
}

char32_t simple_map(std::span<const CaseRun> runs, char32_t c) {
  auto it = std::upper_bound(runs.begin(), runs.end(), c, [](char32_t v, const CaseRun& r) { return v < r.first; });
  if (it == runs.begin()) return c;
  const CaseRun& run = *std::prev(it);
  if (c > run.last || (c - run.first) % run.stride != 0) return c;
  return static_cast<char32_t>(static_cast<int64_t>(c) + run.delta);
}

const SpecialCase* special_map(std::span<const SpecialCase> table, char32_t c) {
  auto it = std::lower_bound(table.begin(), table.end(), c, [](const SpecialCase& s, char32_t v) { return s.from < v; });
  return it != table.end() && it->from == c ? &*it : nullptr;
}

bool is_cased(char32_t c) { return in_ranges(kCased, c); }
bool is_case_ignorable(char32_t c) { return in_ranges(kCaseIgnorable, c); }

// The start of the character that ends just before `end`.
size_t previous_start(std::string_view text, size_t end) {
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  size_t length = 0;
  decode_utf8_at(text, start, length);
  return start + length == end ? start : end - 1;
}

// A capital sigma is word-final when a cased letter comes before it and none
// after it, case-ignorable characters (apostrophes, combining marks) skipped
// on both sides.
bool sigma_is_final(std::string_view text, size_t at, size_t length) {
  bool cased_before = false;
  for (size_t end = at; end > 0;) {
    const size_t start = previous_start(text, end);
    size_t n = 0;
    const char32_t c = decode_utf8_at(text, start, n);
    if (!is_case_ignorable(c)) {
      cased_before = is_cased(c);
      break;
    }
    end = start;
  }
  if (!cased_before) return false;
  for (size_t pos = at + length; pos < text.size();) {
    size_t n = 0;
    const char32_t c = decode_utf8_at(text, pos, n);
    if (!is_case_ignorable(c)) return !is_cased(c);
    pos += n;
  }
  return true;
}

template <class Map>
std::string convert(std::string_view text, Map&& map) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    size_t length = 0;
    const char32_t c = decode_utf8_at(text, pos, length);
    if (c == kReplacement && length == 1 && static_cast<unsigned char>(text[pos]) >= 0x80) {
      out += text[pos];  // not UTF-8: kept as it is
    } else {
      map(out, c, pos, length);
    }
    pos += length;
  }
  return out;
}

void append_mapped(std::string& out, char32_t c, std::span<const SpecialCase> special, std::span<const CaseRun> runs) {
  if (const SpecialCase* s = special_map(special, c)) {
    for (char32_t t : s->to)
      if (t) append_utf8(out, t);
    return;
  }
  append_utf8(out, simple_map(runs, c));
}

// The bytes of a UTF-8 sequence that starts with `b`; 0 when `b` cannot
// start one (a continuation byte, C0, C1, F5 to FF).
size_t utf8_length(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Whether the `n` bytes at `s` (n == utf8_length(s[0])) are one valid
// sequence: the second byte's range rules out overlongs, surrogates and
// code points above U+10FFFF.
bool valid_utf8_sequence(const unsigned char* s, size_t n) {
  const auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  unsigned char lo = 0x80, hi = 0xBF;
  switch (s[0]) {
    case 0xE0: lo = 0xA0; break;
    case 0xED: hi = 0x9F; break;
    case 0xF0: lo = 0x90; break;
    case 0xF4: hi = 0x8F; break;
    default: break;
  }
  if (n >= 2 && (s[1] < lo || s[1] > hi)) return false;
  for (size_t i = 2; i < n; ++i)
    if (!cont(s[i])) return false;
  return true;
}

}  // namespace

std::optional<size_t> valid_utf8_prefix(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: most text is ASCII.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, s + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const size_t len = utf8_length(s[i]);
    if (len == 0) return std::nullopt;
    if (i + len > n) break;
    if (!valid_utf8_sequence(s + i, len)) return std::nullopt;
    i += len;
  }
  return i;
}

bool is_valid_utf8(std::string_view bytes) { return valid_utf8_prefix(bytes) == bytes.size(); }

char32_t decode_utf8_at(std::string_view text, size_t pos, size_t& length) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  length = 1;
  if (b0 < 0x80) return b0;
  size_t n = 0;
  char32_t c = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  if (pos + n > text.size()) return kReplacement;
  for (size_t i = 1; i < n; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return kReplacement;
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  length = n;
  return c;
}

bool is_unicode_alphabetic(char32_t c) { return in_ranges(kAlphabetic, c); }

std::string to_unicode_upper(std::string_view text) {
  return convert(text, [](std::string& out, char32_t c, size_t, size_t) {
    append_mapped(out, c, kSpecialUpper, kUpperRuns);
  });
}

std::string to_unicode_lower(std::string_view text) {
  return convert(text, [&](std::string& out, char32_t c, size_t pos, size_t length) {
    if (c == kCapitalSigma && sigma_is_final(text, pos, length)) {
      append_utf8(out, 0x3C2);
      return;
    }
    append_mapped(out, c, kSpecialLower, kLowerRuns);
  });
}

std::string_view trim_unicode_space(std::string_view text) {
  while (size_t n = leading_space(text)) text.remove_prefix(n);
  while (size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

std::string like_contains_pattern(std::string_view text) {
  std::string out = "%";
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('%');
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_utf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    size_t length = 0;
    if (decode_utf8_at(text, pos, length) == kReplacement && length == 1) return false;
    pos += length;
  }
  return true;
}

}  // namespace korva
