#include "codec/record.h"

#include <algorithm>

#include "codec/amount_bound.h"

namespace korva::codec {

namespace {

bool json_beyond_amount_bound(const json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>() > static_cast<uint64_t>(kMaxAmountPaise);
  if (v.is_number_integer()) return beyond_amount_bound(v.get<int64_t>());
  if (v.is_array()) return std::any_of(v.begin(), v.end(), json_beyond_amount_bound);
  return false;
}

// Null is accepted exactly where the field's type is optional (optional and
// default-none fields); for any other field the type's own codec refuses it
// as a wrong type ("invalid type: null, expected a string"). An amount
// beyond the bound is told with the field it came in, so the user can find
// it among a voucher's many amounts.
bool decode_field(const FieldDesc& f, void* record, const json& v, std::string& err) {
  if (!f.decode(record, v, err)) return false;
  if (f.name.ends_with("_paise") && json_beyond_amount_bound(v)) {
    err = amount_too_large_text(f.name);
    return false;
  }
  if (f.line_text) {
    if (const std::string* text = f.line_text(record); text && beyond_line_bound(*text)) {
      err = line_too_long_text("`" + std::string(f.name) + "`");
      return false;
    }
  }
  return true;
}

struct Walk {
  std::vector<bool> set;
};

// Object form over one record's own fields; entries whose key names no field
// are handed to `leftover` (when given) in key order, else skipped unread.
bool decode_object(const RecordDesc& desc, void* record, const json& obj, std::string& err,
                   std::vector<const json::object_t::value_type*>* leftover, Walk& walk) {
  walk.set.assign(desc.fields.size(), false);
  for (const auto& entry : obj.get_ref<const json::object_t&>()) {
    bool matched = false;
    for (size_t i = 0; i < desc.fields.size(); ++i) {
      const FieldDesc& f = desc.fields[i];
      if (f.presence == Presence::Flatten || f.name != entry.first) continue;
      matched = true;
      if (walk.set[i]) {
        err = "duplicate field `" + std::string(f.name) + "`";
        return false;
      }
      if (!decode_field(f, record, entry.second, err)) return false;
      walk.set[i] = true;
      break;
    }
    if (!matched && leftover) leftover->push_back(&entry);
  }
  for (size_t i = 0; i < desc.fields.size(); ++i) {
    const FieldDesc& f = desc.fields[i];
    if (!walk.set[i] && f.presence == Presence::Required) {
      err = "missing field `" + std::string(f.name) + "`";
      return false;
    }
  }
  return true;
}

bool has_flatten(const RecordDesc& desc) {
  for (const auto& f : desc.fields)
    if (f.presence == Presence::Flatten) return true;
  return false;
}

bool decode_flattened(const RecordDesc& desc, void* record, const json& v, std::string& err) {
  if (!v.is_object()) {
    err = invalid_type(v, "struct " + std::string(shown_name(desc)));
    return false;
  }
  std::vector<const json::object_t::value_type*> leftover;
  Walk walk;
  if (!decode_object(desc, record, v, err, &leftover, walk)) return false;
  for (const auto& f : desc.fields) {
    if (f.presence != Presence::Flatten) continue;
    // The inner record sees only the entries the outer fields did not take,
    // still in key order.
    json inner_obj = json::object();
    for (const auto* e : leftover) inner_obj[e->first] = e->second;
    if (!decode_record(*f.inner(), f.inner_ptr(record), inner_obj, err)) return false;
  }
  return true;
}

bool decode_array(const RecordDesc& desc, void* record, const json& arr, std::string& err) {
  const size_t n = arr.size();
  size_t next = 0;
  for (size_t i = 0; i < desc.fields.size(); ++i) {
    const FieldDesc& f = desc.fields[i];
    if (next < n) {
      if (!decode_field(f, record, arr[next], err)) return false;
      ++next;
      continue;
    }
    if (f.presence == Presence::Default || f.presence == Presence::DefaultNone) continue;
    err = "invalid length " + std::to_string(i) + ", expected struct " + std::string(shown_name(desc)) + " with " +
          std::to_string(desc.fields.size()) + " elements";
    return false;
  }
  if (next < n) {
    err = "invalid length " + std::to_string(n) + ", expected fewer elements in array";
    return false;
  }
  return true;
}

}  // namespace

bool decode_record(const RecordDesc& desc, void* record, const json& v, std::string& err) {
  if (has_flatten(desc)) return decode_flattened(desc, record, v, err);
  if (v.is_object()) {
    Walk walk;
    return decode_object(desc, record, v, err, nullptr, walk);
  }
  if (v.is_array()) return decode_array(desc, record, v, err);
  err = invalid_type(v, "struct " + std::string(shown_name(desc)));
  return false;
}

namespace {
std::vector<const RecordDesc*>& record_list() {
  static std::vector<const RecordDesc*> list;
  return list;
}
}  // namespace

std::span<const RecordDesc* const> described_records() { return record_list(); }

bool register_record(const RecordDesc& desc) {
  record_list().push_back(&desc);
  return true;
}

std::optional<LongLine> field_beyond_line_bound(const RecordDesc& desc, const void* record) {
  for (const FieldDesc& f : desc.fields) {
    if (f.presence == Presence::Flatten) {
      if (auto inner = field_beyond_line_bound(*f.inner(), f.inner_ptr(const_cast<void*>(record)))) return inner;
      continue;
    }
    if (!f.line_text) continue;
    if (const std::string* text = f.line_text(record); text && beyond_line_bound(*text)) return LongLine{f.name, text};
  }
  return std::nullopt;
}

void encode_record_fields(const RecordDesc& desc, JsonWriter& w, const void* record) {
  for (const auto& f : desc.fields) {
    if (f.presence == Presence::Flatten) {
      encode_record_fields(*f.inner(), w, const_cast<const void*>(f.inner_ptr(const_cast<void*>(record))));
      continue;
    }
    w.key(f.name);
    f.encode(w, record);
  }
}

}  // namespace korva::codec
