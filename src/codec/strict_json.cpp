/*
 * Parses JSON text by recursive descent into a json value, refusing duplicate keys, nesting past
 * kMaxJsonNesting and malformed UTF-8 inside strings. document() reads one value and value() picks
 * the method for it by its first byte, with object() and array() calling value() again for their
 * contents. All of them share one cursor, pos_, and the first failure is passed straight up with
 * the line and column where the cursor stood.
 */
#include "codec/strict_json.h"

#include <cerrno>
#include <cstdlib>
#include <set>

#include "codec/json_depth.h"
#include "core/text.h"
#include "core/utf8.h"

namespace korva::codec {

std::string StrictJsonError::text() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace {

StrictJsonError error_at(std::string_view text, size_t pos, std::string message) {
  StrictJsonError e{std::move(message), 1, 0};
  const size_t end = std::min(pos, text.size());
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++e.line;
      e.column = 0;
    } else {
      ++e.column;
    }
  }
  if (pos < text.size()) ++e.column;  // the byte where reading stopped
  return e;
}

// Like TRY, for this reader's own error type.
#define TRY_JSON(expr)                                                            \
  ({                                                                              \
    auto&& strict_json_result_ = (expr);                                          \
    if (!strict_json_result_) return std::unexpected(std::move(strict_json_result_).error()); \
    std::move(*strict_json_result_);                                              \
  })

// Each reading method expects the cursor on the first byte of its item and leaves it just past the
// last. Since fail() reports pos_, a method that has moved beyond the offending byte must step
// back before failing.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::expected<json, StrictJsonError> document() {
    // The local variable hides the method of the same name, hence this->.
    auto value = TRY_JSON(this->value(0));
    skip_space();
    if (pos_ < text_.size()) return fail("trailing characters");
    return value;
  }

 private:
  std::unexpected<StrictJsonError> fail(std::string message) const {
    return std::unexpected(error_at(text_, pos_, std::move(message)));
  }

  void skip_space() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  // Moves the cursor only on a full match, so value() can try one word after another. It does not
  // look at what follows: "truex" matches here and fails at the x in the caller.
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  std::expected<json, StrictJsonError> value(size_t depth) {
    skip_space();
    if (pos_ >= text_.size()) return fail("EOF while parsing a value");
    const char c = text_[pos_];
    if (c == '{' || c == '[') {
      // The outermost container arrives with depth 0, so 64 levels are accepted and the 65th is
      // refused before recursing, which bounds the stack used.
      if (depth >= kMaxJsonNesting) return fail("recursion limit exceeded");
      return c == '{' ? object(depth + 1) : array(depth + 1);
    }
    if (c == '"') return json(TRY_JSON(string()));
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    if (literal("true")) return json(true);
    if (literal("false")) return json(false);
    if (literal("null")) return json(nullptr);
    return fail("expected value");
  }

  std::expected<json, StrictJsonError> object(size_t depth) {
    ++pos_;  // {
    json out = json::object();
    std::set<std::string, std::less<>> keys;
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return out;
    }
    while (true) {
      skip_space();
      if (pos_ >= text_.size()) return fail("EOF while parsing an object");
      if (text_[pos_] != '"') return fail("key must be a string");
      const size_t key_at = pos_;
      std::string key = TRY_JSON(string());
      if (!keys.insert(key).second) {
        // Back to the key's opening quote, so that the error points at the repeated key and not
        // after it.
        pos_ = key_at;
        return fail("duplicate field `" + key + "`");
      }
      skip_space();
      if (pos_ >= text_.size()) return fail("EOF while parsing an object");
      if (text_[pos_] != ':') return fail("expected `:`");
      ++pos_;
      out[key] = TRY_JSON(value(depth));
      skip_space();
      if (pos_ >= text_.size()) return fail("EOF while parsing an object");
      if (text_[pos_] == '}') {
        ++pos_;
        return out;
      }
      if (text_[pos_] != ',') return fail("expected `,` or `}`");
      // The next round demands a quote, so a trailing comma before } fails with "key must be a
      // string".
      ++pos_;
    }
  }

  std::expected<json, StrictJsonError> array(size_t depth) {
    ++pos_;  // [
    json out = json::array();
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return out;
    }
    while (true) {
      // Reading a value right after the comma makes "[1,]" fail at the bracket with "expected
      // value".
      out.push_back(TRY_JSON(value(depth)));
      skip_space();
      if (pos_ >= text_.size()) return fail("EOF while parsing a list");
      if (text_[pos_] == ']') {
        ++pos_;
        return out;
      }
      if (text_[pos_] != ',') return fail("expected `,` or `]`");
      ++pos_;
    }
  }

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads exactly four hex digits, most significant first: 00e9 gives 0xE9. On a bad digit the
  // cursor stays on it for the error.
  std::expected<char32_t, StrictJsonError> hex4() {
    char32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= text_.size()) return fail("EOF while parsing a string");
      const int d = hex_digit(text_[pos_]);
      if (d < 0) return fail("invalid escape");
      v = v * 16 + static_cast<char32_t>(d);
      ++pos_;
    }
    return v;
  }

  // Returns the decoded text: escapes are resolved and multi-byte characters copied as they stand.
  std::expected<std::string, StrictJsonError> string() {
    ++pos_;  // "
    std::string out;
    while (true) {
      if (pos_ >= text_.size()) return fail("EOF while parsing a string");
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c >= 0x80) {
        size_t length = 0;
        const char32_t decoded = decode_utf8_at(text_, pos_, length);
        // A genuine U+FFFD takes three bytes in UTF-8, so that value with a length of 1 marks a
        // malformed sequence.
        if (decoded == U'\uFFFD' && length == 1) return fail("invalid unicode code point");
        out.append(text_.substr(pos_, length));
        pos_ += length;
        continue;
      }
      ++pos_;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (pos_ >= text_.size()) return fail("EOF while parsing a string");
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          char32_t code = TRY_JSON(hex4());
          if (code >= 0xDC00 && code <= 0xDFFF) return fail("lone leading surrogate in hex escape");
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (!literal("\\u")) return fail("unexpected end of hex escape");
            const char32_t low = TRY_JSON(hex4());
            if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, code);
          break;
        }
        // The cursor is already past the escape letter; stepping back makes the error point at it.
        default: --pos_; return fail("invalid escape");
      }
    }
  }

  // Checks the JSON number grammar first, then converts the accepted slice. A fraction or an
  // exponent makes the result a double, even for 1.0 or 1e2.
  std::expected<json, StrictJsonError> number() {
    const size_t start = pos_;
    auto digits = [&] {
      const size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ - from;
    };
    const bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    if (pos_ >= text_.size()) return fail("EOF while parsing a value");
    if (text_[pos_] == '0') {
      ++pos_;
      // A leading zero must stand alone before the point or exponent: 0.5 passes, 01 does not.
      if (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') return fail("invalid number");
    } else if (digits() == 0) {
      return fail("invalid number");
    }
    bool integer = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      integer = false;
      if (digits() == 0) return fail(pos_ >= text_.size() ? "EOF while parsing a value" : "invalid number");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      integer = false;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (digits() == 0) return fail(pos_ >= text_.size() ? "EOF while parsing a value" : "invalid number");
    }
    // The strto functions need a terminated string, which a string_view does not promise.
    const std::string literal_text(text_.substr(start, pos_ - start));
    if (integer) {
      // These functions set errno on overflow but never clear it, so an old value would look like
      // a failure.
      errno = 0;
      if (negative) {
        const long long v = std::strtoll(literal_text.c_str(), nullptr, 10);
        if (errno == 0) return json(static_cast<int64_t>(v));
      } else {
        const unsigned long long v = std::strtoull(literal_text.c_str(), nullptr, 10);
        if (errno == 0) {
          // Values up to INT64_MAX are stored signed; 9223372036854775808 is the first stored
          // unsigned.
          if (v <= static_cast<unsigned long long>(INT64_MAX)) return json(static_cast<int64_t>(v));
          return json(static_cast<uint64_t>(v));
        }
      }
    }
    // Integers beyond 64 bits also end here, so 18446744073709551616 becomes a double and may lose
    // digits.
    return json(std::strtod(literal_text.c_str(), nullptr));
  }

#undef TRY_JSON

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::expected<json, StrictJsonError> parse_strict_json(std::string_view text) { return Reader(text).document(); }

StrictJsonError end_of_value_error(std::string_view text, std::string message) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' || text[end - 1] == '\r'))
    --end;
  auto e = error_at(text, end, std::move(message));
  return e;
}

}  // namespace korva::codec
