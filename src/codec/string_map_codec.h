// A JSON object of texts by text key (kind "map:string"), for arguments and
// result fields such as a CSV column mapping. Kept out of field_codec.h so
// only its few users include it.
#pragma once

#include <map>
#include <string>

#include "codec/field_codec.h"

namespace korva::codec {

template <>
struct FieldCodec<std::map<std::string, std::string>> {
  static std::string kind() { return "map:string"; }
  static bool decode(std::map<std::string, std::string>& out, const json& v, std::string& err) {
    if (!v.is_object()) {
      err = invalid_type(v, "a map");
      return false;
    }
    out.clear();
    for (const auto& [key, value] : v.items()) {
      std::string text;
      if (!FieldCodec<std::string>::decode(text, value, err)) return false;
      out.emplace(key, std::move(text));
    }
    return true;
  }
  static void encode(JsonWriter& w, const std::map<std::string, std::string>& v) {
    w.begin_object();
    for (const auto& [key, value] : v) {
      w.key(key);
      w.string(value);
    }
    w.end_object();
  }
};

}  // namespace korva::codec
