// The one pretty form of JSON we write into files people may open: two
// spaces per level, each member and element on its own line, "[]" and "{}"
// for empty ones, line feeds only and no final line break.
#pragma once

#include <string>
#include <string_view>

namespace korva::codec {

// Re-lays compact JSON (as JsonWriter writes it) in the pretty form; the
// strings and numbers are copied byte for byte, so their escapes stay the
// writer's.
std::string pretty_json(std::string_view compact);

}  // namespace korva::codec
