// A bound on how deeply a request's JSON may nest, checked before it is
// parsed. Nothing the interface sends nests more than a few levels; a body
// nested thousands deep would only serve to exhaust the stack of whatever
// walks the value recursively afterwards.
#pragma once

#include <cstddef>
#include <string_view>

namespace korva::codec {

inline constexpr size_t kMaxJsonNesting = 64;

// Whether no array or object in `text` lies deeper than `max_depth` levels.
// Brackets inside strings (escapes included) do not count; the text need not
// be valid JSON, the parser judges that afterwards.
bool json_nesting_within(std::string_view text, size_t max_depth = kMaxJsonNesting);

}  // namespace korva::codec
