#include "team/body_reader.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "core/text.h"
#include "core/utf8.h"

namespace korva::team {

namespace {

using codec::FieldDesc;
using codec::json;
using codec::Presence;
using codec::RecordDesc;

// The record a list field holds, found by the name its type carries
// ("list:record:Name"); none for lists of plain values.
const RecordDesc* list_element_record(const FieldDesc& f) {
  constexpr std::string_view prefix = "list:record:";
  const std::string type = f.type();
  if (!std::string_view(type).starts_with(prefix)) return nullptr;
  const std::string_view name = std::string_view(type).substr(prefix.size());
  for (const RecordDesc* desc : codec::described_records())
    if (desc->name == name) return desc;
  return nullptr;
}

// One pass over the body. Values of known fields are built as a value tree
// holding only the fields a record knows, which the record's description
// then decodes; everything else is only scanned.
class Reader {
 public:
  explicit Reader(std::string_view text) : t_(text) {}

  bool fail(std::string what) {
    if (detail_.empty()) detail_ = what + " at byte " + std::to_string(pos_);
    return false;
  }
  const std::string& detail() const { return detail_; }

  void skip_space() {
    while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\t' || t_[pos_] == '\n' || t_[pos_] == '\r')) ++pos_;
  }
  bool at_end() const { return pos_ == t_.size(); }
  char peek() const { return pos_ < t_.size() ? t_[pos_] : '\0'; }
  bool take(char c) {
    if (pos_ < t_.size() && t_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool literal(std::string_view word) {
    if (t_.substr(pos_, word.size()) != word) return fail("expected " + std::string(word));
    pos_ += word.size();
    return true;
  }

  // A string at the position, escapes decoded into `out` (when given).
  bool string(std::string* out) {
    if (!take('"')) return fail("expected a string");
    if (out) out->clear();
    while (true) {
      if (at_end()) return fail("unterminated string");
      // The run up to the next quote, backslash or non-ASCII byte is copied as it is.
      const size_t start = pos_;
      while (pos_ < t_.size()) {
        const auto c = static_cast<unsigned char>(t_[pos_]);
        if (c == '"' || c == '\\' || c >= 0x80) break;
        if (c < 0x20) return fail("control character in a string");
        ++pos_;
      }
      if (out) out->append(t_.substr(start, pos_ - start));
      if (at_end()) return fail("unterminated string");
      const auto c = static_cast<unsigned char>(t_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        if (!escape(out)) return false;
      } else if (!utf8_sequence(out)) {
        return false;
      }
    }
  }

  // A number at the position, by JSON's grammar. `out` (when given) gets a
  // signed or unsigned integer for a plain integer within 64 bits, else a
  // floating-point value (fraction, exponent, -0, or beyond 64 bits), which
  // no integer field takes.
  bool number(json* out) {
    const size_t start = pos_;
    take('-');
    if (take('0')) {
      // a lone zero: no digit may follow
    } else if (peek() >= '1' && peek() <= '9') {
      while (peek() >= '0' && peek() <= '9') ++pos_;
    } else {
      return fail("expected a value");
    }
    bool integral = true;
    if (take('.')) {
      integral = false;
      if (!(peek() >= '0' && peek() <= '9')) return fail("expected a digit after the point");
      while (peek() >= '0' && peek() <= '9') ++pos_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      integral = false;
      if (!take('+')) take('-');
      if (!(peek() >= '0' && peek() <= '9')) return fail("expected a digit in the exponent");
      while (peek() >= '0' && peek() <= '9') ++pos_;
    }
    if (!out) return true;
    const std::string_view digits = t_.substr(start, pos_ - start);
    if (integral && digits != "-0") {
      if (digits.front() == '-') {
        int64_t v = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (ec == std::errc() && end == digits.data() + digits.size()) {
          *out = v;
          return true;
        }
      } else {
        uint64_t v = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (ec == std::errc() && end == digits.data() + digits.size()) {
          *out = v;
          return true;
        }
      }
    }
    // Only its kind matters: an integer field refuses it whatever its value.
    *out = -0.0;
    return true;
  }

  // Any value, only checked: a skipped member may nest as deep as the body
  // allows, so its containers are tracked on a stack of our own.
  bool skip_value() {
    std::vector<char> open;  // '{' or '['
    while (true) {
      skip_space();
      switch (peek()) {
        case '{':
          ++pos_;
          skip_space();
          if (take('}')) break;
          open.push_back('{');
          if (!member_key()) return false;
          continue;
        case '[':
          ++pos_;
          skip_space();
          if (take(']')) break;
          open.push_back('[');
          continue;
        case '"':
          if (!string(nullptr)) return false;
          break;
        case 't':
          if (!literal("true")) return false;
          break;
        case 'f':
          if (!literal("false")) return false;
          break;
        case 'n':
          if (!literal("null")) return false;
          break;
        default:
          if (!number(nullptr)) return false;
      }
      // A value ended: close what it ends, or go on to the next element.
      while (true) {
        if (open.empty()) return true;
        skip_space();
        if (take(',')) {
          if (open.back() == '{' && !member_key()) return false;
          break;
        }
        if (!take(open.back() == '{' ? '}' : ']')) return fail("expected a comma or a closing bracket");
        open.pop_back();
      }
    }
  }

  // A key and its colon, the key's text into `key` (when given).
  bool member_key(std::string* key = nullptr) {
    skip_space();
    if (!string(key)) return false;
    skip_space();
    if (!take(':')) return fail("expected a colon");
    return true;
  }

  // A record at the position, as an object or an array, `depth` being the
  // level of its own brackets. `out` gets the fields it holds.
  bool record(const RecordDesc& desc, size_t depth, json& out) {
    if (depth > kMaxBodyNesting) return fail("nested too deep");
    skip_space();
    if (take('{')) return object_record(desc, depth, out);
    if (take('[')) return array_record(desc, depth, out);
    return fail("expected struct " + std::string(codec::shown_name(desc)));
  }

 private:
  bool object_record(const RecordDesc& desc, size_t depth, json& out) {
    out = json::object();
    std::vector<bool> seen(desc.fields.size(), false);
    skip_space();
    if (take('}')) return true;
    std::string key;
    while (true) {
      if (!member_key(&key)) return false;
      const FieldDesc* field = nullptr;
      for (size_t i = 0; i < desc.fields.size(); ++i) {
        const FieldDesc& f = desc.fields[i];
        if (f.presence == Presence::Flatten || f.name != key) continue;
        if (seen[i]) return fail("duplicate field `" + key + "`");
        seen[i] = true;
        field = &f;
        break;
      }
      if (field) {
        if (!field_value(*field, depth, out[key])) return false;
      } else if (!skip_value()) {
        return false;
      }
      skip_space();
      if (take('}')) return true;
      if (!take(',')) return fail("expected a comma or a closing brace");
    }
  }

  bool array_record(const RecordDesc& desc, size_t depth, json& out) {
    out = json::array();
    skip_space();
    if (take(']')) return true;
    while (true) {
      if (out.size() == desc.fields.size()) return fail("more elements than struct " + std::string(desc.name));
      json value;
      if (!field_value(desc.fields[out.size()], depth, value)) return false;
      out.push_back(std::move(value));
      skip_space();
      if (take(']')) return true;
      if (!take(',')) return fail("expected a comma or a closing bracket");
    }
  }

  // The value of a known field, inside a container at `depth`. Records and
  // lists of records are read by their own descriptions; anything else is
  // built as it stands and left to the field's codec to judge.
  bool field_value(const FieldDesc& f, size_t depth, json& out) {
    skip_space();
    if (peek() == 'n') return literal("null") && (out = nullptr, true);
    if (f.inner) return record(*f.inner(), depth + 1, out);
    if (const RecordDesc* element = list_element_record(f)) {
      if (!take('[')) return any_value(depth, out);
      if (depth + 1 > kMaxBodyNesting) return fail("nested too deep");
      out = json::array();
      skip_space();
      if (take(']')) return true;
      while (true) {
        json value;
        if (!record(*element, depth + 2, value)) return false;
        out.push_back(std::move(value));
        skip_space();
        if (take(']')) return true;
        if (!take(',')) return fail("expected a comma or a closing bracket");
      }
    }
    return any_value(depth, out);
  }

  // A whole value built as it stands, its containers counted from `depth`.
  bool any_value(size_t depth, json& out) {
    skip_space();
    switch (peek()) {
      case '"': {
        std::string s;
        if (!string(&s)) return false;
        out = std::move(s);
        return true;
      }
      case 't': return literal("true") && (out = true, true);
      case 'f': return literal("false") && (out = false, true);
      case 'n': return literal("null") && (out = nullptr, true);
      case '[': {
        if (depth + 1 > kMaxBodyNesting) return fail("nested too deep");
        ++pos_;
        out = json::array();
        skip_space();
        if (take(']')) return true;
        while (true) {
          json value;
          if (!any_value(depth + 1, value)) return false;
          out.push_back(std::move(value));
          skip_space();
          if (take(']')) return true;
          if (!take(',')) return fail("expected a comma or a closing bracket");
        }
      }
      case '{': {
        // No field of the request records takes a free-form object: its
        // kind is all the field's codec needs to refuse it.
        if (depth + 1 > kMaxBodyNesting) return fail("nested too deep");
        if (!skip_value()) return false;
        out = json::object();
        return true;
      }
      default: return number(&out);
    }
  }

  bool hex4(uint32_t& v) {
    if (pos_ + 4 > t_.size()) return fail("short \\u escape");
    v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = t_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= c - '0';
      else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
      else return fail("bad \\u escape");
    }
    return true;
  }

  bool escape(std::string* out) {
    ++pos_;  // the backslash
    if (at_end()) return fail("unterminated string");
    const char c = t_[pos_++];
    char plain = 0;
    switch (c) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': {
        uint32_t cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("unpaired low surrogate");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          uint32_t low = 0;
          if (t_.substr(pos_, 2) != "\\u") return fail("unpaired high surrogate");
          pos_ += 2;
          if (!hex4(low)) return false;
          if (low < 0xDC00 || low > 0xDFFF) return fail("unpaired high surrogate");
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (out) append_utf8(*out, cp);
        return true;
      }
      default: return fail("unknown escape");
    }
    if (out) *out += plain;
    return true;
  }

  // One UTF-8 encoded character of two to four bytes: no overlong form, no
  // surrogate, nothing beyond U+10FFFF.
  bool utf8_sequence(std::string* out) {
    size_t length = 0;
    decode_utf8_at(t_, pos_, length);
    if (length == 1) return fail("not UTF-8");  // only an invalid sequence reads as one byte here
    if (out) out->append(t_.substr(pos_, length));
    pos_ += length;
    return true;
  }

  std::string_view t_;
  size_t pos_ = 0;
  std::string detail_;
};

}  // namespace

bool read_body(const RecordDesc& desc, void* record, std::string_view text, std::string& detail) {
  Reader reader(text);
  json fields;
  if (!reader.record(desc, 1, fields)) {
    detail = reader.detail();
    return false;
  }
  reader.skip_space();
  if (!reader.at_end()) {
    reader.fail("text after the value");
    detail = reader.detail();
    return false;
  }
  // The codec's own words may quote a value, and a body may hold a password:
  // only which record did not fit is kept.
  std::string codec_words;
  if (codec::decode_record(desc, record, fields, codec_words)) return true;
  detail = "the fields do not fit struct " + std::string(codec::shown_name(desc));
  return false;
}

Result<std::string> write_error_reply(std::string_view text) { return write_reply(TeamErrorBody{std::string(text)}); }

}  // namespace korva::team
