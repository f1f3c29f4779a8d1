#include "core/decimal.h"

#include <limits>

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

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

struct Scale {
  int decimals;
  int64_t factor;
  const char* empty_message;
  const char* invalid_prefix;
};

std::expected<int64_t, std::string> parse_scaled(std::string_view raw, const Scale& scale) {
  const std::string_view text = trim_unicode_space(raw);
  if (text.empty()) return std::unexpected(std::string(scale.empty_message));
  auto invalid = [&] { return std::unexpected(std::string(scale.invalid_prefix) + std::string(text) + "'"); };

  // The first character alone decides the sign; every leading sign goes.
  const bool negative = text.front() == '-';
  std::string_view rest = text;
  while (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);

  const size_t dot = rest.find('.');
  const std::string_view int_part = rest.substr(0, dot);
  const std::string_view frac_part = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  if (int_part.empty() && frac_part.empty()) return invalid();
  for (std::string_view part : {int_part, frac_part})
    for (char c : part)
      if (c < '0' || c > '9') return invalid();

  int64_t int_value = 0;
  for (char c : int_part) {
    const int digit = c - '0';
    if (int_value > (kMax - digit) / 10) return invalid();
    int_value = int_value * 10 + digit;
  }
  int64_t frac_value = 0;
  for (int i = 0; i < scale.decimals; ++i)
    frac_value = frac_value * 10 + (static_cast<size_t>(i) < frac_part.size() ? frac_part[static_cast<size_t>(i)] - '0' : 0);

  if (int_value > (kMax - frac_value) / scale.factor) return invalid();
  const int64_t magnitude = int_value * scale.factor + frac_value;
  return negative ? -magnitude : magnitude;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  while (size_t n = leading_space(text)) text.remove_prefix(n);
  while (size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

std::expected<int64_t, std::string> parse_amount_paise(std::string_view text) {
  static constexpr Scale kAmount{2, 100, "amount is empty", "invalid decimal amount: '"};
  return parse_scaled(text, kAmount);
}

std::expected<int64_t, std::string> parse_quantity_milli(std::string_view text) {
  static constexpr Scale kQuantity{3, 1000, "quantity is empty", "invalid decimal quantity: '"};
  return parse_scaled(text, kQuantity);
}

}  // namespace korva
