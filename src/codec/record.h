// Records: plain structs described once, decoded and encoded from that one
// description.
//
//   struct NewGodownInput {
//     std::string name;
//     std::optional<std::string> address;
//     bool is_active = true;          // a defaulted field's default lives here
//   };
//   KORVA_RECORD(NewGodownInput,
//     FIELD(name),                    // required
//     FIELD_OPTIONAL(address),        // absent/null -> none; needs its array element
//     FIELD_DEFAULT(is_active))       // absent -> the member's initial value
//
// FIELD_DEFAULT_NONE is an optional that may also be left off an array's end;
// FIELD_FLATTEN takes in every field of an inner record as if declared here
// (decoded from objects only; written in place, without braces). A text
// field given ONE_LINE (FIELD(name, ONE_LINE)) is held to the one-line bound
// of codec/text_bound.h.
//
// Decoding follows the fixed rules of the command bridge: object entries are
// walked in ascending key order (a wrong type anywhere wins over a missing
// field), a missing required field is reported in declaration order, the
// array form fills fields by position, and nested errors pass up unchanged.
//
// The same description reads a record from a stored row (the storage layer
// walks the fields, matching columns by name, through each field's
// `from_cell`) and tells the UI's type generator each field's type (`type`,
// see type_expr below). Every described record is listed in
// described_records() once its header is part of the program.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "codec/field_codec.h"
#include "codec/text_bound.h"

namespace korva::codec {

enum class Presence { Required, Optional, DefaultNone, Default, Flatten };

struct RecordDesc;

struct FieldDesc {
  std::string_view name;
  Presence presence;
  bool (*decode)(void* record, const json& value, std::string& err);
  void (*encode)(JsonWriter& w, const void* record);
  std::string (*kind)();
  const RecordDesc* (*inner)();  // the flattened record, for Presence::Flatten
  void* (*inner_ptr)(void* record);
  // Sets the field from a stored column; null for kinds with no column form.
  bool (*from_cell)(void* record, const Cell& cell, CellError& err);
  std::string (*type)();  // the field's type_expr
  // A ONE_LINE field's text, null when it holds none; the thunk itself is
  // null for every other field.
  const std::string* (*line_text)(const void* record);
};

struct RecordDesc {
  std::string_view name;  // "Type", or "scope::Type" (KORVA_RECORD_SCOPED)
  std::vector<FieldDesc> fields;
};

// The name a record's decoding errors show: the type without its scope.
inline std::string_view shown_name(const RecordDesc& desc) {
  const size_t scope = desc.name.rfind("::");
  return scope == std::string_view::npos ? desc.name : desc.name.substr(scope + 2);
}

// Non-template cores, so each record costs only its small field thunks.
bool decode_record(const RecordDesc& desc, void* record, const json& value, std::string& err);
void encode_record_fields(const RecordDesc& desc, JsonWriter& w, const void* record);

// The first ONE_LINE field (flattened records included) whose text is beyond
// the one-line bound, and that text.
struct LongLine {
  std::string_view field;
  const std::string* text = nullptr;
};
std::optional<LongLine> field_beyond_line_bound(const RecordDesc& desc, const void* record);

template <class R>
concept Record = requires { korva_record_desc(static_cast<const R*>(nullptr)); };

template <class R>
const RecordDesc& record_desc() {
  return korva_record_desc(static_cast<const R*>(nullptr));
}

// Every described record linked into the program, in no particular order.
std::span<const RecordDesc* const> described_records();
// Adds a description to that list (KORVA_RECORD does, at start-up).
bool register_record(const RecordDesc& desc);

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;
template <class T>
inline constexpr bool is_vector_v = false;
template <class T>
inline constexpr bool is_vector_v<std::vector<T>> = true;

// A field type as text for tools outside the program: "optional:<t>",
// "list:<t>", "record:<Name>", "enum:<Name>:<A>|<B>|..." (the stored names in
// declaration order), else the scalar kind ("string", "bool", "i64", ...).
template <class T>
std::string type_expr() {
  if constexpr (is_optional_v<T>) {
    return "optional:" + type_expr<typename T::value_type>();
  } else if constexpr (is_vector_v<T>) {
    return "list:" + type_expr<typename T::value_type>();
  } else if constexpr (Record<T>) {
    return "record:" + std::string(record_desc<T>().name);
  } else if constexpr (NamedEnum<T>) {
    std::string out = "enum:" + std::string(korva_enum_type_name(static_cast<const T*>(nullptr))) + ":";
    bool first = true;
    for (const auto& n : korva_enum_names(static_cast<const T*>(nullptr))) {
      if (!first) out += "|";
      out += n.name;
      first = false;
    }
    return out;
  } else {
    return FieldCodec<T>::kind();
  }
}

template <Record R>
struct FieldCodec<R> {
  static std::string kind() { return "record:" + std::string(record_desc<R>().name); }
  static bool decode(R& out, const json& v, std::string& err) { return decode_record(record_desc<R>(), &out, v, err); }
  static void encode(JsonWriter& w, const R& v) {
    w.begin_object();
    encode_record_fields(record_desc<R>(), w, &v);
    w.end_object();
  }
};

// The one-line bound of a record built without decoding it (an importer's),
// refused as its decoding would refuse it.
template <Record R>
Status check_line_fields(const R& record) {
  if (const auto long_line = field_beyond_line_bound(record_desc<R>(), &record))
    return validation_error(line_too_long_text("`" + std::string(long_line->field) + "`"));
  return {};
}

template <class M>
struct member_traits;
template <class C, class T>
struct member_traits<T C::*> {
  using record = C;
  using type = T;
};

template <auto M>
FieldDesc make_field(std::string_view name, Presence presence) {
  using C = typename member_traits<decltype(M)>::record;
  using T = typename member_traits<decltype(M)>::type;
  FieldDesc f{name, presence, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  if constexpr (requires(T& t, const json& j, std::string& e) { FieldCodec<T>::decode(t, j, e); }) {
    f.decode = [](void* r, const json& v, std::string& err) {
      return FieldCodec<T>::decode(static_cast<C*>(r)->*M, v, err);
    };
  }
  f.encode = [](JsonWriter& w, const void* r) { FieldCodec<T>::encode(w, static_cast<const C*>(r)->*M); };
  f.kind = [] { return FieldCodec<T>::kind(); };
  f.type = [] { return type_expr<T>(); };
  if constexpr (requires(T& t, const Cell& c, CellError& e) { FieldCodec<T>::from_cell(t, c, e); }) {
    f.from_cell = [](void* r, const Cell& c, CellError& err) {
      return FieldCodec<T>::from_cell(static_cast<C*>(r)->*M, c, err);
    };
  }
  if constexpr (Record<T>) {
    f.inner = [] { return &record_desc<T>(); };
    f.inner_ptr = [](void* r) -> void* { return &(static_cast<C*>(r)->*M); };
  }
  return f;
}

// Marks a text field as one line (see text_bound.h).
struct OneLine {};

template <auto M>
FieldDesc make_field(std::string_view name, Presence presence, OneLine) {
  using C = typename member_traits<decltype(M)>::record;
  using T = typename member_traits<decltype(M)>::type;
  static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>,
                "only a text field is one line");
  FieldDesc f = make_field<M>(name, presence);
  f.line_text = [](const void* r) -> const std::string* {
    const T& value = static_cast<const C*>(r)->*M;
    if constexpr (std::is_same_v<T, std::string>)
      return &value;
    else
      return value ? &*value : nullptr;
  };
  return f;
}

}  // namespace korva::codec

// The inline variable lists the record in described_records() at start-up,
// once for the whole program, from whichever file includes the header.
#define KORVA_RECORD(Type, ...)                                                  \
  inline const ::korva::codec::RecordDesc& korva_record_desc(const Type*) {      \
    using Self = Type;                                                          \
    static const ::korva::codec::RecordDesc desc{#Type, {__VA_ARGS__}};         \
    return desc;                                                                \
  }                                                                             \
  inline const bool korva_record_listed_##Type =                                \
      ::korva::codec::register_record(korva_record_desc(static_cast<const Type*>(nullptr)));

// A record that shares its type's name with a record of another namespace:
// the errors still show the bare name ("struct NoteLineInput"), while the
// description is named "Scope::Type", so tools (the UI's type generator) can
// tell the two apart. Used inside namespace Scope.
#define KORVA_RECORD_SCOPED(Scope, Type, ...)                                   \
  inline const ::korva::codec::RecordDesc& korva_record_desc(const Type*) {      \
    using Self = Type;                                                          \
    static const ::korva::codec::RecordDesc desc{#Scope "::" #Type, {__VA_ARGS__}}; \
    return desc;                                                                \
  }                                                                             \
  inline const bool korva_record_listed_##Type =                                \
      ::korva::codec::register_record(korva_record_desc(static_cast<const Type*>(nullptr)));

#define FIELD(name, ...) \
  ::korva::codec::make_field<&Self::name>(#name, ::korva::codec::Presence::Required __VA_OPT__(, ) __VA_ARGS__)
#define FIELD_OPTIONAL(name, ...) \
  ::korva::codec::make_field<&Self::name>(#name, ::korva::codec::Presence::Optional __VA_OPT__(, ) __VA_ARGS__)
#define FIELD_DEFAULT_NONE(name, ...) \
  ::korva::codec::make_field<&Self::name>(#name, ::korva::codec::Presence::DefaultNone __VA_OPT__(, ) __VA_ARGS__)
#define FIELD_DEFAULT(name, ...) \
  ::korva::codec::make_field<&Self::name>(#name, ::korva::codec::Presence::Default __VA_OPT__(, ) __VA_ARGS__)
#define ONE_LINE ::korva::codec::OneLine{}
#define FIELD_FLATTEN(name) ::korva::codec::make_field<&Self::name>(#name, ::korva::codec::Presence::Flatten)
