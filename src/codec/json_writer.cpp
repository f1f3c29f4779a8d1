/*
 * Turns strings and numbers into JSON text for the reply buffer. The number methods call sep()
 * first, so any comma lands before the value, and then append their digits. Floats go through
 * format_reply_float, which lays out the digits and exponent that shortest_digits returns.
 */
#include "codec/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "codec/float_digits.h"

namespace korva {

namespace {

// For each byte: 0 = copy, 'u' = \u00xx, else the escape letter.
constexpr std::array<char, 256> make_escape_table() {
  std::array<char, 256> t{};
  for (int i = 0; i < 0x20; ++i) t[i] = 'u';
  t['"'] = '"';
  t['\\'] = '\\';
  t[0x08] = 'b';
  t[0x09] = 't';
  t[0x0A] = 'n';
  t[0x0C] = 'f';
  t[0x0D] = 'r';
  return t;
}
constexpr auto kEscape = make_escape_table();

}  // namespace

// Bytes that need no escape are gathered into a run starting at `run` and appended together when
// an escape or the end is reached. For a"b the run a goes out, then \", then the tail b.
void JsonWriter::write_escaped(std::string& out, std::string_view v) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  size_t run = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(v[i]);
    char e = kEscape[c];
    if (!e) continue;
    out.append(v.data() + run, i - run);
    run = i + 1;
    out += '\\';
    if (e == 'u') {
      out += "u00";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else {
      out += e;
    }
  }
  out.append(v.data() + run, v.size() - run);
  out += '"';
}

void JsonWriter::integer(int64_t v) {
  sep();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void JsonWriter::unsigned_integer(uint64_t v) {
  sep();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void JsonWriter::real(double v) {
  sep();
  out_ += format_reply_float(v);
}

std::string format_reply_float(double v) {
  // JSON has no infinity or NaN, so both become null.
  if (!std::isfinite(v)) return "null";
  FloatDigits d = shortest_digits(v);
  std::string out = d.negative ? "-" : "";
  if (d.digits == "0") return out + "0.0";
  const int e = d.exponent;  // value = d.ddd x 10^e
  const int n = static_cast<int>(d.digits.size());
  // With e = -2, "5" gives 0.05; with e = 3, "15" is padded to 1500.0; with e = 1, "125" is split
  // into 12.5.
  if (e >= -5 && e <= 15) {
    if (e < 0) {
      out += "0.";
      out.append(static_cast<size_t>(-e - 1), '0');
      out += d.digits;
    } else if (n <= e + 1) {
      out += d.digits;
      out.append(static_cast<size_t>(e + 1 - n), '0');
      out += ".0";
    } else {
      out += d.digits.substr(0, static_cast<size_t>(e + 1));
      out += '.';
      out += d.digits.substr(static_cast<size_t>(e + 1));
    }
    return out;
  }
  out += d.digits[0];
  // A single digit takes no point: 1e+16, but 1.5e-7.
  if (n > 1) {
    out += '.';
    out += d.digits.substr(1);
  }
  out += 'e';
  out += e < 0 ? '-' : '+';
  out += std::to_string(std::abs(e));
  return out;
}

}  // namespace korva
