// The strict reader of JSON that we keep in files and columns, where the
// text itself is the record: a key given twice is an error (the ordinary
// parser would keep the last), so is a byte-order mark, text after the
// value, a control character in a string or bytes that are not UTF-8. An
// error tells where reading stopped, by line and column (both from 1; the
// column counts bytes).
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "codec/record.h"

namespace korva::codec {

struct StrictJsonError {
  std::string message;
  size_t line = 1;
  size_t column = 0;
  // "message at line L column C"
  std::string text() const;
};

// The one JSON value of `text`. Integers stay integers (signed, or unsigned
// above the signed range; beyond 64 bits they are read as floating point so
// that an integer field refuses them); a fraction or an exponent makes a
// floating-point number.
std::expected<json, StrictJsonError> parse_strict_json(std::string_view text);

// A record's decoding error (from decode_record) placed where the value
// ended: after the last non-blank byte of the text.
StrictJsonError end_of_value_error(std::string_view text, std::string message);

}  // namespace korva::codec
