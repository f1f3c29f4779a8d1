// The few Unicode text rules that accounts and roles need, without a Unicode
// library: whether a character is a letter (the Alphabetic property), and
// full upper- and lower-casing (one character may become several: "ß"
// upper-cases to "SS", "İ" lower-cases to "i̇"; a capital sigma at the end of
// a word lower-cases to "ς").
//
// The tables come from the Unicode Character Database
// (tools/gen_unicode_tables.py). Text is UTF-8; a byte that does not start a
// valid sequence is kept as it is and is no letter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korva {

bool is_unicode_alphabetic(char32_t c);

// A LIKE pattern matching any text that contains `text`, with LIKE's wild
// cards and the escape character taken literally. Use with ESCAPE '\'.
std::string like_contains_pattern(std::string_view text);

// `text` without Unicode White_Space (UTF-8) at either end.
std::string_view trim_unicode_space(std::string_view text);

std::string to_unicode_upper(std::string_view text);
std::string to_unicode_lower(std::string_view text);

// Decodes the UTF-8 character at `text[pos]`; sets `length` to the bytes it
// takes. An invalid sequence yields U+FFFD with length 1.
char32_t decode_utf8_at(std::string_view text, size_t pos, size_t& length);

// Strict UTF-8 as the Unicode standard defines it: no byte C0, C1 or F5 to
// FF, no overlong form, no encoded surrogate, nothing above U+10FFFF.
// The length of the longest prefix of `bytes` made of whole valid
// sequences, a last sequence cut short by the end left out unchecked (the
// rest of it may follow); none when an invalid sequence comes before that.
std::optional<size_t> valid_utf8_prefix(std::string_view bytes);
// Whether `bytes` are valid UTF-8 as a whole.
bool is_valid_utf8(std::string_view bytes);

}  // namespace korva
