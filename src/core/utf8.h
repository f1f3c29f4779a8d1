// UTF-8 byte forms: writing one character, and telling whether bytes are
// well-formed text. (Reading one character is decode_utf8_at, core/text.h.)
#pragma once

#include <string>
#include <string_view>

namespace korva {

void append_utf8(std::string& out, char32_t c);

// Whether every byte belongs to a well-formed UTF-8 sequence.
bool is_utf8(std::string_view text);

}  // namespace korva
