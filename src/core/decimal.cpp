/*
 * Converts decimal text to scaled 64-bit integers with integer arithmetic alone. parse_scaled does
 * the conversion under a Scale, which sets the number of decimals and the error texts.
 * parse_grouped first has without_group_commas take out well-placed commas and then uses the same
 * conversion. The public functions only pair one of these two readers with the amount or the
 * quantity scale.
 */
#include "core/decimal.h"

#include <limits>
#include <optional>

#include "core/text.h"

namespace korva {

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// factor must be 10 to the power of decimals: decimals sets how many fraction digits are read, and
// factor moves the whole part up by as many places.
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

  // Without a dot the whole rest is the integer part. A second dot falls into frac_part and fails
  // the digit test. "5." and ".5" are accepted, but a lone "." or "-" is not.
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
    // Tests before multiplying, because signed overflow is undefined: the new value fits only
    // while int_value <= (kMax - digit) / 10.
    if (int_value > (kMax - digit) / 10) return invalid();
    int_value = int_value * 10 + digit;
  }
  int64_t frac_value = 0;
  // Missing decimals count as zero and surplus ones are dropped: at two decimals ".5" gives 50 and
  // ".349" gives 34. Dropped characters have still been checked to be digits.
  for (int i = 0; i < scale.decimals; ++i)
    frac_value = frac_value * 10 + (static_cast<size_t>(i) < frac_part.size() ? frac_part[static_cast<size_t>(i)] - '0' : 0);

  // The same test for the final sum. As the magnitude never exceeds kMax, negating it cannot
  // overflow.
  if (int_value > (kMax - frac_value) / scale.factor) return invalid();
  const int64_t magnitude = int_value * scale.factor + frac_value;
  return negative ? -magnitude : magnitude;
}

bool all_digits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The text without the commas of its digit groups; none when a comma stands
// anywhere else.
std::optional<std::string> without_group_commas(std::string_view text) {
  // The signs are skipped for the grouping check but copied to the output, so parse_scaled still
  // decides the sign.
  size_t start = 0;
  while (start < text.size() && (text[start] == '+' || text[start] == '-')) ++start;
  const size_t dot = text.find('.', start);
  const size_t whole_end = dot == std::string_view::npos ? text.size() : dot;
  if (text.find(',', whole_end) != std::string_view::npos) return std::nullopt;
  std::string out(text.substr(0, start));
  std::string_view whole = text.substr(start, whole_end - start);
  // "1,25,000.50" gives the groups "1", "25" and "000" and comes out as "125000.50", which is
  // 12500050 paise. "12,50" is refused because its last group has two digits.
  for (bool first = true;; first = false) {
    const size_t comma = whole.find(',');
    const std::string_view group = whole.substr(0, comma);
    const bool last = comma == std::string_view::npos;
    const bool fits = first  ? !group.empty() && group.size() <= 3
                      : last ? group.size() == 3
                             : group.size() >= 2 && group.size() <= 3;
    if (!fits || !all_digits(group)) return std::nullopt;
    out += group;
    if (last) break;
    whole.remove_prefix(comma + 1);
  }
  out += text.substr(whole_end);
  return out;
}

std::expected<int64_t, std::string> parse_grouped(std::string_view raw, const Scale& scale) {
  const std::string_view text = trim_unicode_space(raw);
  // Empty text also goes this way, so it gets the scale's own message for empty input.
  if (text.find(',') == std::string_view::npos) return parse_scaled(text, scale);
  const auto plain = without_group_commas(text);
  // When a comma is misplaced, the unchanged text is parsed, which is bound to fail because a
  // comma is not a digit.
  auto parsed = plain ? parse_scaled(*plain, scale) : parse_scaled(text, scale);
  // The message is built anew so that it quotes the text with its commas, even when the stripped
  // copy was the one that failed, for instance by overflow.
  if (!parsed) return std::unexpected(std::string(scale.invalid_prefix) + std::string(text) + "'");
  return parsed;
}

constexpr Scale kAmount{2, 100, "amount is empty", "invalid decimal amount: '"};
constexpr Scale kQuantity{3, 1000, "quantity is empty", "invalid decimal quantity: '"};

}  // namespace

std::expected<int64_t, std::string> parse_amount_paise(std::string_view text) { return parse_scaled(text, kAmount); }

std::expected<int64_t, std::string> parse_quantity_milli(std::string_view text) {
  return parse_scaled(text, kQuantity);
}

std::expected<int64_t, std::string> parse_grouped_amount_paise(std::string_view text) {
  return parse_grouped(text, kAmount);
}

std::expected<int64_t, std::string> parse_grouped_quantity_milli(std::string_view text) {
  return parse_grouped(text, kQuantity);
}

}  // namespace korva
