// Decoding and encoding of one value by its C++ type.
//
// The same codec serves command arguments (`companyId`, `ratePaise`), fields
// of input records and fields of result records, so each kind of value has
// exactly one reader with the fixed error texts and one JSON form:
//   std::string        text               "a string"
//   bool               flag               "a boolean"
//   int64_t            signed integer     "i64"
//   uint16_t           port-sized integer "u16"
//   uint64_t           unsigned integer   "usize"
//   std::vector<T>     list               "a sequence"
//   std::optional<T>   absent/null -> none
//   a record type      object or array    "struct Name" (see record.h)
//   an enum type       upper-case name    (see KORVA_ENUM_NAMES)
//
// The scalar kinds, enums and optionals are also read from a stored column
// (`from_cell`, see Cell below): text <- TEXT, integers <- INTEGER, a flag <-
// INTEGER (non-zero is true), an enum <- TEXT by name, an optional <- NULL or
// its inner kind. Lists and records have no column form.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "codec/json_writer.h"
#include "codec/value_text.h"
#include "core/money.h"

namespace korva::codec {

using json = nlohmann::json;

inline std::string invalid_type(const json& v, std::string_view expected) {
  return "invalid type: " + describe_found_value(v) + ", expected " + std::string(expected);
}

template <class T, class = void>
struct FieldCodec;

// One column value of a stored row, as the storage layer hands it over: one
// of SQLite's five storage classes, the text or blob bytes viewed in place
// (valid only while the row is current). The codec sits below the storage
// layer, so this is the neutral form both agree on.
struct Cell {
  enum class Kind { Null, Integer, Real, Text, Blob };
  Kind kind = Kind::Null;
  int64_t integer = 0;
  double real = 0;
  std::string_view bytes;  // Text and Blob
};

// Why a cell did not fit its field. `expected_form` names the storage form
// the field reads ("text", "integer", "real") when the storage class was
// wrong, so the storage layer words it as its own column reads do; otherwise
// `message` says what was wrong with the value itself.
struct CellError {
  std::string_view expected_form;
  std::string message;
};

inline bool wrong_cell(CellError& err, std::string_view form) {
  err.expected_form = form;
  return false;
}

// ---- enums: a table of (value, "NAME") pairs found by ADL ----

template <class E>
struct EnumName {
  E value;
  std::string_view name;
};

// Declares the stored names of an enum, in declaration order.
#define KORVA_ENUM_NAMES(Enum, ...)                                                   \
  inline std::span<const ::korva::codec::EnumName<Enum>> korva_enum_names(const Enum*) { \
    static const ::korva::codec::EnumName<Enum> names[] = {__VA_ARGS__};             \
    return names;                                                                   \
  }                                                                                 \
  inline constexpr std::string_view korva_enum_type_name(const Enum*) { return #Enum; }

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { korva_enum_names(static_cast<const E*>(nullptr)); };

template <NamedEnum E>
std::string_view enum_name(E value) {
  for (const auto& n : korva_enum_names(static_cast<const E*>(nullptr)))
    if (n.value == value) return n.name;
  return {};
}

template <NamedEnum E>
std::optional<E> enum_from_name(std::string_view name) {
  for (const auto& n : korva_enum_names(static_cast<const E*>(nullptr)))
    if (n.name == name) return n.value;
  return std::nullopt;
}

// Every stored name of the enum, in declaration order.
template <NamedEnum E>
std::vector<std::string_view> enum_names() {
  std::vector<std::string_view> names;
  for (const auto& n : korva_enum_names(static_cast<const E*>(nullptr))) names.push_back(n.name);
  return names;
}

// "`A`", "`A` or `B`", "one of `A`, `B`, `C`"
std::string variant_expectation(std::span<const std::string_view> names);

template <NamedEnum E>
struct FieldCodec<E> {
  static std::string kind() { return "string"; }
  static bool decode(E& out, const json& v, std::string& err) {
    if (!v.is_string()) {
      err = invalid_type(v, "variant identifier");
      return false;
    }
    const auto& s = v.get_ref<const std::string&>();
    if (auto e = enum_from_name<E>(s)) {
      out = *e;
      return true;
    }
    err = "unknown variant `" + s + "`, expected " + variant_expectation(enum_names<E>());
    return false;
  }
  static void encode(JsonWriter& w, const E& v) { w.string(enum_name(v)); }
  static bool from_cell(E& out, const Cell& c, CellError& err) {
    if (c.kind != Cell::Kind::Text) return wrong_cell(err, "text");
    if (auto e = enum_from_name<E>(c.bytes)) {
      out = *e;
      return true;
    }
    err.message = "unknown " + std::string(korva_enum_type_name(static_cast<const E*>(nullptr))) + " `" +
                  std::string(c.bytes) + "`";
    return false;
  }
};

// ---- scalars ----

template <>
struct FieldCodec<std::string> {
  static std::string kind() { return "string"; }
  static bool decode(std::string& out, const json& v, std::string& err) {
    if (!v.is_string()) {
      err = invalid_type(v, "a string");
      return false;
    }
    out = v.get_ref<const std::string&>();
    return true;
  }
  static void encode(JsonWriter& w, const std::string& v) { w.string(v); }
  static bool from_cell(std::string& out, const Cell& c, CellError& err) {
    if (c.kind != Cell::Kind::Text) return wrong_cell(err, "text");
    out.assign(c.bytes);
    return true;
  }
};

template <>
struct FieldCodec<bool> {
  static std::string kind() { return "bool"; }
  static bool decode(bool& out, const json& v, std::string& err) {
    if (!v.is_boolean()) {
      err = invalid_type(v, "a boolean");
      return false;
    }
    out = v.get<bool>();
    return true;
  }
  static void encode(JsonWriter& w, bool v) { w.boolean(v); }
  static bool from_cell(bool& out, const Cell& c, CellError& err) {
    if (c.kind != Cell::Kind::Integer) return wrong_cell(err, "integer");
    out = c.integer != 0;
    return true;
  }
};

bool decode_i64(int64_t& out, const json& v, std::string& err);
bool decode_u16(uint16_t& out, const json& v, std::string& err);
bool decode_usize(uint64_t& out, const json& v, std::string& err);
// An INTEGER cell within [min, max]; out of range names the kind ("u16").
bool integer_from_cell(int64_t& out, const Cell& c, int64_t min, int64_t max, std::string_view kind,
                       CellError& err);

template <>
struct FieldCodec<int64_t> {
  static std::string kind() { return "i64"; }
  static bool decode(int64_t& out, const json& v, std::string& err) { return decode_i64(out, v, err); }
  static void encode(JsonWriter& w, int64_t v) { w.integer(v); }
  static bool from_cell(int64_t& out, const Cell& c, CellError& err) {
    return integer_from_cell(out, c, INT64_MIN, INT64_MAX, "i64", err);
  }
};

template <>
struct FieldCodec<uint16_t> {
  static std::string kind() { return "u16"; }
  static bool decode(uint16_t& out, const json& v, std::string& err) { return decode_u16(out, v, err); }
  static void encode(JsonWriter& w, uint16_t v) { w.integer(v); }
  static bool from_cell(uint16_t& out, const Cell& c, CellError& err) {
    int64_t v = 0;
    if (!integer_from_cell(v, c, 0, 65535, "u16", err)) return false;
    out = static_cast<uint16_t>(v);
    return true;
  }
};

template <>
struct FieldCodec<uint64_t> {
  static std::string kind() { return "usize"; }
  static bool decode(uint64_t& out, const json& v, std::string& err) { return decode_usize(out, v, err); }
  static void encode(JsonWriter& w, uint64_t v) { w.unsigned_integer(v); }
  // A stored integer is at most INT64_MAX, so the non-negative ones all fit.
  static bool from_cell(uint64_t& out, const Cell& c, CellError& err) {
    int64_t v = 0;
    if (!integer_from_cell(v, c, 0, INT64_MAX, "usize", err)) return false;
    out = static_cast<uint64_t>(v);
    return true;
  }
};

// Result-only kinds.
template <>
struct FieldCodec<int32_t> {
  static std::string kind() { return "i32"; }
  static void encode(JsonWriter& w, int32_t v) { w.integer(v); }
};
template <>
struct FieldCodec<uint32_t> {
  static std::string kind() { return "u32"; }
  static void encode(JsonWriter& w, uint32_t v) { w.unsigned_integer(v); }
};
template <>
struct FieldCodec<double> {
  static std::string kind() { return "f64"; }
  static void encode(JsonWriter& w, double v) { w.real(v); }
  static bool from_cell(double& out, const Cell& c, CellError& err) {
    if (c.kind != Cell::Kind::Real) return wrong_cell(err, "real");
    out = c.real;
    return true;
  }
};

// A value already encoded as JSON text (a stored JSON document passed through).
struct RawJson {
  std::string text;
};
template <>
struct FieldCodec<RawJson> {
  static std::string kind() { return "json"; }
  static void encode(JsonWriter& w, const RawJson& v) { w.raw(v.text); }
};

// ---- containers ----

template <class T>
struct FieldCodec<std::optional<T>> {
  static std::string kind() { return FieldCodec<T>::kind(); }
  static bool decode(std::optional<T>& out, const json& v, std::string& err) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    T value{};
    if (!FieldCodec<T>::decode(value, v, err)) return false;
    out = std::move(value);
    return true;
  }
  static void encode(JsonWriter& w, const std::optional<T>& v) {
    if (v)
      FieldCodec<T>::encode(w, *v);
    else
      w.null();
  }
  static bool from_cell(std::optional<T>& out, const Cell& c, CellError& err)
    requires requires(T& t, CellError& e) { FieldCodec<T>::from_cell(t, c, e); }
  {
    if (c.kind == Cell::Kind::Null) {
      out.reset();
      return true;
    }
    T value{};
    if (!FieldCodec<T>::from_cell(value, c, err)) return false;
    out = std::move(value);
    return true;
  }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static std::string kind() { return "list:" + FieldCodec<T>::kind(); }
  static bool decode(std::vector<T>& out, const json& v, std::string& err) {
    if (!v.is_array()) {
      err = invalid_type(v, "a sequence");
      return false;
    }
    out.clear();
    out.reserve(v.size());
    for (const auto& element : v) {
      T value{};
      if (!FieldCodec<T>::decode(value, element, err)) return false;
      out.push_back(std::move(value));
    }
    return true;
  }
  static void encode(JsonWriter& w, const std::vector<T>& v) {
    w.begin_array();
    for (const auto& e : v) FieldCodec<T>::encode(w, e);
    w.end_array();
  }
};

template <class T>
std::string encode_json(const T& value) {
  JsonWriter w;
  FieldCodec<T>::encode(w, value);
  return w.take();
}

// The value-tree form: the same values with every object's keys in ascending
// byte order, at every level (Team Mode replies, stored tax workings).
// nullopt when the text cannot be formed (a string that is not UTF-8).
std::optional<std::string> sort_json_keys(const std::string& json_text);

template <class T>
std::optional<std::string> encode_value_tree(const T& value) {
  return sort_json_keys(encode_json(value));
}

// ---- money, quantities and rates ----

// On the wire each is its bare integer (paise, thousandths, basis points),
// read and written exactly as an int64_t field: same kind, same error texts,
// so a record that changes a field's type answers the same.
template <class Unit, int64_t (Unit::*Count)() const>
struct IntegerUnitCodec {
  static std::string kind() { return FieldCodec<int64_t>::kind(); }
  static bool decode(Unit& out, const json& v, std::string& err) {
    int64_t count = 0;
    if (!FieldCodec<int64_t>::decode(count, v, err)) return false;
    out = Unit(count);
    return true;
  }
  static void encode(JsonWriter& w, Unit v) { FieldCodec<int64_t>::encode(w, (v.*Count)()); }
  static bool from_cell(Unit& out, const Cell& c, CellError& err) {
    int64_t count = 0;
    if (!FieldCodec<int64_t>::from_cell(count, c, err)) return false;
    out = Unit(count);
    return true;
  }
};

template <>
struct FieldCodec<Money> : IntegerUnitCodec<Money, &Money::paise> {};
template <>
struct FieldCodec<Quantity> : IntegerUnitCodec<Quantity, &Quantity::milli> {};
template <>
struct FieldCodec<Rate> : IntegerUnitCodec<Rate, &Rate::basis_points> {};

}  // namespace korva::codec
