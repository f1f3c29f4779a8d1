// How a JSON value found in an argument is described in decoding errors:
// `integer `5``, `floating point `1.5``, `string "12"`, `sequence`, `map`.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace korva {

std::string describe_found_value(const nlohmann::json& v);

// Float layout of decoding texts: "0.0", "12.0", "1.5", "0.00001", "1e16",
// "1.5e-7" (no "+" in the exponent).
std::string format_found_float(double v);

// `"..."` with \" \\ \t \r \n escaped; other control characters as \u{xx}.
std::string quote_found_string(const std::string& s);

}  // namespace korva
