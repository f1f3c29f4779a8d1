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

// The same, also taking the whole part in digit groups as spreadsheets write
// amounts and quantities into CSV files: "12,500.00", and in the Indian way
// "1,25,000.50". A comma stands only between digits of the whole part: the
// first group of 1 to 3 digits, each later one of 2 or 3, the last of 3.
// Any other comma keeps the text refused, with the same message quoting it.
std::expected<int64_t, std::string> parse_grouped_amount_paise(std::string_view text);
std::expected<int64_t, std::string> parse_grouped_quantity_milli(std::string_view text);

}  // namespace korva
