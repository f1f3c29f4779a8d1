// Decimal text from people and other programs (CSV imports, bank statements,
// Tally files, marketplace reports) to exact integers: money in paise,
// quantities in thousandths.
//
// No floating point and no strtoll (which skips spaces, takes "+" and follows
// the locale): the digits are read one by one with an overflow check, so a
// long run of leading zeros is fine and 0.1 is exactly 10 paise. Extra
// decimals are cut, never rounded. The error is a plain text; each caller puts
// it into its own message.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace korva {

// Two decimals: "12.349" -> 1234. Errors: "amount is empty",
// "invalid decimal amount: '<trimmed text>'".
std::expected<int64_t, std::string> parse_amount_paise(std::string_view text);

// Three decimals: "1.2345" -> 1234. Errors: "quantity is empty",
// "invalid decimal quantity: '<trimmed text>'".
std::expected<int64_t, std::string> parse_quantity_milli(std::string_view text);

}  // namespace korva
