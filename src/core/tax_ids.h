// Format checks of Indian tax identifiers: the GSTIN (GST identification
// number), the PAN (permanent account number) and the HSN/SAC code of goods
// and services.
//
// Both checks trim Unicode white space at either end and accept letters in
// either case; they check the shape only (no check digit, no state-code
// range). Callers store the text as they received it, so a GSTIN typed with
// spaces around it passes and is kept with them.
#pragma once

#include <string_view>

namespace korva {

// 15 ASCII characters: 2 digits, 5 letters, 4 digits, a letter, a digit or
// letter, the letter Z, a digit or letter.
bool is_valid_gstin(std::string_view text);

// 10 ASCII characters: 5 letters, 4 digits, a letter.
bool is_valid_pan(std::string_view text);

// 4 to 8 ASCII digits.
bool is_valid_hsn_sac(std::string_view text);

}  // namespace korva
