// Request text read straight from the wire (the Team Mode server's bodies)
// must not name one key twice in an object: the parsed value keeps only the
// last of them, so a record decoded from it could differ from what a careful
// reader of the text would see. Command arguments arrive already parsed and
// never reach this check.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korva::codec {

// The first key that appears twice in one object of `text`, in text order;
// none when there is none or the text is not JSON (the parser judges that).
std::optional<std::string> first_duplicate_key(std::string_view text);

}  // namespace korva::codec
