#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korva {

// Hashes a std::string and a std::string_view of the same text alike, so a
// map keyed by strings is searched with a view, without making a string of
// it for every look-up.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
};

template <class Value>
using TextHashMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

}  // namespace korva
