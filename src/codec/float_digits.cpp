/*
 * Takes the sign apart, lets std::to_chars print the magnitude, then splits that text at the 'e';
 * -1200.0 prints as 1.2e+03 and gives digits "12" with exponent 3.
 */
#include "codec/float_digits.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace korva {

FloatDigits shortest_digits(double v) {
  FloatDigits d;
  d.negative = std::signbit(v);
  // The sign is already stored here, so -0.0 keeps it.
  if (v == 0) {
    d.digits = "0";
    return d;
  }
  char buf[64];
  // Scientific form of the shortest round-trip representation: "d.ddde±xx".
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string s(buf, r.ptr);
  auto epos = s.find('e');
  std::string mant = s.substr(0, epos);
  d.exponent = std::atoi(s.c_str() + epos + 1);
  for (char c : mant)
    if (c != '.') d.digits += c;
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

}  // namespace korva
