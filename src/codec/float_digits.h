// The shortest decimal digits that read back as the same double.
#pragma once

#include <string>

namespace korva {

struct FloatDigits {
  bool negative = false;
  std::string digits;  // no leading zeros; "0" for zero
  int exponent = 0;    // value = d.ddd x 10^exponent
};

FloatDigits shortest_digits(double v);

}  // namespace korva
