/*
 * Holds the non-template part of the field codec: integer decoding from JSON and from stored
 * cells, the wording of enum errors, and the key-sorting rewrite of JSON text. The JSON integer
 * readers share one routine that sorts out the number tags, and each passes a callback that checks
 * its range and stores the result. On failure they fill the error and leave the output as it was.
 */
#include "codec/field_codec.h"

namespace korva::codec {

std::string variant_expectation(std::span<const std::string_view> names) {
  auto tick = [](std::string_view n) { return "`" + std::string(n) + "`"; };
  if (names.empty()) return "no variants";
  if (names.size() == 1) return tick(names[0]);
  if (names.size() == 2) return tick(names[0]) + " or " + tick(names[1]);
  std::string out = "one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += tick(names[i]);
  }
  return out;
}

namespace {

void write_tree(JsonWriter& w, const json& v) {
  using T = json::value_t;
  switch (v.type()) {
    case T::null: w.null(); break;
    case T::boolean: w.boolean(v.get<bool>()); break;
    case T::number_unsigned: w.unsigned_integer(v.get<uint64_t>()); break;
    case T::number_integer: w.integer(v.get<int64_t>()); break;
    case T::number_float: w.real(v.get<double>()); break;
    case T::string: w.string(v.get_ref<const std::string&>()); break;
    case T::array:
      w.begin_array();
      for (const auto& e : v) write_tree(w, e);
      w.end_array();
      break;
    case T::object:
      // nlohmann's object is a std::map: keys in ascending byte order.
      w.begin_object();
      for (const auto& [k, e] : v.items()) {
        w.key(k);
        write_tree(w, e);
      }
      w.end_object();
      break;
    // Binary and discarded values, which parsed JSON text does not yield inside a tree, would be
    // written as null.
    default: w.null(); break;
  }
}

// Integer kinds read nlohmann's three number tags: unsigned (non-negative
// integer), integer (negative), float (any fraction or exponent, 12.0 too).
template <class F>
bool decode_integer(const json& v, std::string_view expected, std::string& err, F&& accept) {
  using T = json::value_t;
  switch (v.type()) {
    case T::number_unsigned: {
      uint64_t u = v.get<uint64_t>();
      if (accept(false, u, 0)) return true;
      err = "invalid value: integer `" + std::to_string(u) + "`, expected " + std::string(expected);
      return false;
    }
    case T::number_integer: {
      int64_t i = v.get<int64_t>();
      // The callback gets the sign, the unsigned form and the signed form. For -1 the unsigned
      // form wraps to 18446744073709551615, so a callback must look at the sign before it trusts
      // that number.
      if (accept(i < 0, static_cast<uint64_t>(i), i)) return true;
      err = "invalid value: integer `" + std::to_string(i) + "`, expected " + std::string(expected);
      return false;
    }
    default: err = invalid_type(v, expected); return false;
  }
}

}  // namespace

std::optional<std::string> sort_json_keys(const std::string& json_text) {
  // With exceptions off, malformed text gives a discarded value instead of a throw. If an object
  // repeats a key, the last value wins.
  json tree = json::parse(json_text, nullptr, false);
  if (tree.is_discarded()) return std::nullopt;
  JsonWriter w;
  write_tree(w, tree);
  return w.take();
}

bool decode_i64(int64_t& out, const json& v, std::string& err) {
  return decode_integer(v, "i64", err, [&](bool negative, uint64_t u, int64_t i) {
    if (negative) {
      out = i;
      return true;
    }
    // 9223372036854775807 passes, while 9223372036854775808 is refused here, before the cast could
    // turn it negative.
    if (u > static_cast<uint64_t>(INT64_MAX)) return false;
    out = static_cast<int64_t>(u);
    return true;
  });
}

bool integer_from_cell(int64_t& out, const Cell& c, int64_t min, int64_t max, std::string_view kind,
                       CellError& err) {
  // NULL is refused here too; the optional codec handles it before calling down.
  if (c.kind != Cell::Kind::Integer) return wrong_cell(err, "integer");
  if (c.integer < min || c.integer > max) {
    err.message = "integer " + std::to_string(c.integer) + " out of range for " + std::string(kind);
    return false;
  }
  out = c.integer;
  return true;
}

bool decode_u16(uint16_t& out, const json& v, std::string& err) {
  return decode_integer(v, "u16", err, [&](bool negative, uint64_t u, int64_t) {
    if (negative || u > 65535) return false;
    out = static_cast<uint16_t>(u);
    return true;
  });
}

bool decode_usize(uint64_t& out, const json& v, std::string& err) {
  return decode_integer(v, "usize", err, [&](bool negative, uint64_t u, int64_t) {
    // Without this test -5 would be stored as its wrapped value, 18446744073709551611.
    if (negative) return false;
    out = u;
    return true;
  });
}

}  // namespace korva::codec
