/*
 * Each check trims a view of the text, tests its length and only then the character at each
 * position, so no index runs past the end. Lengths count bytes, and a non-ASCII byte fails every
 * character class.
 */
#include "core/tax_ids.h"

#include "core/text.h"

namespace korva {

namespace {

// Plain ASCII ranges, so the locale has no say.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_alnum(char c) { return is_digit(c) || is_letter(c); }

}  // namespace

bool is_valid_gstin(std::string_view text) {
  const std::string_view s = trim_unicode_space(text);
  if (s.size() != 15) return false;
  for (size_t i = 0; i < 2; ++i)
    if (!is_digit(s[i])) return false;
  for (size_t i = 2; i < 7; ++i)
    if (!is_letter(s[i])) return false;
  for (size_t i = 7; i < 11; ++i)
    if (!is_digit(s[i])) return false;
  return is_letter(s[11]) && is_alnum(s[12]) && (s[13] == 'Z' || s[13] == 'z') && is_alnum(s[14]);
}

bool is_valid_pan(std::string_view text) {
  const std::string_view s = trim_unicode_space(text);
  if (s.size() != 10) return false;
  for (size_t i = 0; i < 5; ++i)
    if (!is_letter(s[i])) return false;
  for (size_t i = 5; i < 9; ++i)
    if (!is_digit(s[i])) return false;
  return is_letter(s[9]);
}

bool is_valid_hsn_sac(std::string_view text) {
  const std::string_view s = trim_unicode_space(text);
  // Every length from 4 to 8 passes, 5 and 7 included.
  if (s.size() < 4 || s.size() > 8) return false;
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

}  // namespace korva
