/*
 * Turns a parsed JSON value into the words a decoding error shows for it. describe_found_value
 * picks the wording by the value's type and leaves floats to format_found_float and strings to
 * quote_found_string; arrays and objects are named by kind alone, without their contents.
 */
#include "codec/value_text.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "codec/float_digits.h"

namespace korva {

std::string format_found_float(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  FloatDigits d = shortest_digits(v);
  std::string out = d.negative ? "-" : "";
  if (d.digits == "0") return out + "0.0";
  const int n = static_cast<int>(d.digits.size());
  // kk counts the digits before the decimal point and picks the layout: 1.5 (digits 15, kk 1) is
  // split after the 1; 12 (kk 2) gets ".0", so it still reads as a float; 0.00001 (kk -4) gets
  // four zeros after the point; 1e16 (kk 17) takes the exponent form.
  const int kk = d.exponent + 1;  // value = 0.ddd x 10^kk
  if (n <= kk && kk <= 16) {
    out += d.digits;
    out.append(static_cast<size_t>(kk - n), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += d.digits.substr(0, static_cast<size_t>(kk));
    out += '.';
    out += d.digits.substr(static_cast<size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out += d.digits;
  } else {
    out += d.digits[0];
    if (n > 1) {
      out += '.';
      out += d.digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

std::string quote_found_string(const std::string& s) {
  std::string out = "\"";
  // Unsigned, so that the bytes of multi-byte UTF-8 characters (0x80 and up) do not compare below
  // 0x20 and pass through unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string describe_found_value(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null: return "null";
    case T::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case T::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case T::number_integer: return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case T::number_float: return "floating point `" + format_found_float(v.get<double>()) + "`";
    case T::string: return "string " + quote_found_string(v.get_ref<const std::string&>());
    case T::array: return "sequence";
    case T::object: return "map";
    case T::binary: return "byte array";
    case T::discarded: return "unit";
  }
  return "unit";
}

}  // namespace korva
