// The largest amount, either way, that any input may carry: ₹10,00,000
// crore. Far above any real business figure, and low enough that no
// realistic number of stored amounts can add up beyond 64 bits. Every
// amount is named for its unit, paise (`*_paise` fields of records,
// `*Paise` arguments of commands), and only they are held to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/app_error.h"

namespace korva::codec {

inline constexpr int64_t kMaxAmountPaise = 1'000'000'000'000'000;

inline bool beyond_amount_bound(int64_t paise) { return paise > kMaxAmountPaise || paise < -kMaxAmountPaise; }

// The refusal, naming the field or argument the amount came in.
inline std::string amount_too_large_text(std::string_view name) {
  return "Amount is too large: `" + std::string(name) + "` is beyond ₹10,00,000 crore";
}

// A command's own amount argument, which no record decoder sees: refused
// beyond the bound like any amount field.
inline Status check_amount_argument(std::string_view name, int64_t paise) {
  if (beyond_amount_bound(paise)) return validation_error(amount_too_large_text(name));
  return {};
}

}  // namespace korva::codec
