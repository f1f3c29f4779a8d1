// The longest one-line text a master may hold: a name, a code or number, a
// contact line (a ledger's, item's, godown's, group's name, an item code,
// a GSTIN, a phone number, an e-mail address). 255 characters is far above
// any real one (the e-Invoice and e-Way Bill forms allow a trade or legal
// name 100, a GSTIN is 15, an e-mail address at most 254), and it keeps a
// search for a name as cheap as any other: the lists' trigram index pays
// with the square of a search's length. Counted in characters (UTF-8 code
// points), so a name in an Indian script is allowed as many as one in Latin
// letters.
//
// Fields are held to it where their record is described (ONE_LINE in
// KORVA_RECORD, see record.h): decoding refuses a longer text naming the
// field, as it refuses an amount beyond its bound. Importers that build a
// record without decoding it ask the same description (check_line_fields),
// and a command's own text argument asks check_line_argument. Stored texts
// are never checked: a longer name kept from before still reads and lists.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/app_error.h"

namespace korva::codec {

inline constexpr size_t kMaxLineCharacters = 255;

inline bool beyond_line_bound(std::string_view text) {
  if (text.size() <= kMaxLineCharacters) return false;
  size_t characters = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++characters > kMaxLineCharacters) return true;
  return false;
}

// The refusal; `what` names the text: "`name`" for a field or argument.
inline std::string line_too_long_text(std::string_view what) {
  return "Text is too long: " + std::string(what) + " holds more than 255 characters";
}

// The start of a long text for a message that must show which one it was:
// its first 40 characters and an ellipsis.
inline std::string abbreviated(std::string_view text) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == 40)
      return std::string(text.substr(0, i)) + "…";
  return std::string(text);
}

// A command's own text argument, which no record decoder sees.
inline Status check_line_argument(std::string_view name, std::string_view text) {
  if (beyond_line_bound(text)) return validation_error(line_too_long_text("`" + std::string(name) + "`"));
  return {};
}

}  // namespace korva::codec
