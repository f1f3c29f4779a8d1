// The reply writer: compact JSON in declaration order.
//
// Replies are written straight into one buffer, never through a value tree,
// so records keep their declared key order. Strings escape only what JSON
// requires (plus \b \f); everything else, non-ASCII included, is copied raw,
// so odd bytes never make the writer fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korva {

class JsonWriter {
 public:
  JsonWriter() { out_.reserve(128); }

  void null() { sep(); out_ += "null"; }
  void boolean(bool v) { sep(); out_ += v ? "true" : "false"; }
  void integer(int64_t v);
  void unsigned_integer(uint64_t v);
  void real(double v);
  void string(std::string_view v) { sep(); write_escaped(out_, v); }
  // Inserts already-encoded JSON as one value.
  void raw(std::string_view json) { sep(); out_ += json; }

  void begin_object() { sep(); out_ += '{'; first_ = true; }
  void key(std::string_view k) {
    if (!first_) out_ += ',';
    write_escaped(out_, k);
    out_ += ':';
    first_ = true;  // the value that follows takes no comma
    after_key_ = true;
  }
  void end_object() { out_ += '}'; first_ = false; }
  void begin_array() { sep(); out_ += '['; first_ = true; }
  void end_array() { out_ += ']'; first_ = false; }

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }
  // Drops the text written so far (once it has been sent on) but keeps the
  // place in the document, so a long reply is written through one buffer.
  void clear_written() { out_.clear(); }

  static void write_escaped(std::string& out, std::string_view v);

 private:
  void sep() {
    if (after_key_) {
      after_key_ = false;
    } else if (!first_) {
      out_ += ',';
    }
    first_ = false;
  }
  std::string out_;
  bool first_ = true;
  bool after_key_ = false;
};

// Float layout of replies: shortest round-trip digits; fixed notation for
// decimal exponents -5..15 (whole values keep ".0"), else d.ddde±x.
std::string format_reply_float(double v);

}  // namespace korva
