// Money, quantities and rates as value types over exact integers.
//
// Money counts paise, a Quantity thousandths of a unit, a Rate basis points
// (1/100 of a percent). Each is built only explicitly from its integer, never
// from a double and never from another kind, and gives its integer back only
// through its named accessor, so paise cannot be added to thousandths by
// accident and a float cannot creep into a figure.
//
// Arithmetic never wraps: sums are formed in 128 bits and a total outside the
// 64-bit range is refused with the caller's own text. Where two kinds meet
// (quantity × rate), the result is rounded by a named function below, and
// nowhere else.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <string_view>

#include "core/app_error.h"

namespace korva {

template <class Unit>
class CheckedSum;

// The shared body of the three kinds: one int64_t, compared only with its own
// kind. Each kind names its accessor after its unit.
template <class Self>
class IntegerUnits {
 public:
  constexpr IntegerUnits() = default;
  explicit constexpr IntegerUnits(int64_t count) : count_(count) {}
  // Spelled out so that Money(12.5) is an error, not a silent truncation.
  template <std::floating_point F>
  IntegerUnits(F) = delete;

  friend constexpr std::strong_ordering operator<=>(const Self& a, const Self& b) { return a.count_ <=> b.count_; }
  friend constexpr bool operator==(const Self& a, const Self& b) { return a.count_ == b.count_; }

 protected:
  int64_t count_ = 0;

 private:
  friend class CheckedSum<Self>;
};

class Money : public IntegerUnits<Money> {
 public:
  using IntegerUnits::IntegerUnits;
  constexpr int64_t paise() const { return count_; }
};

class Quantity : public IntegerUnits<Quantity> {
 public:
  using IntegerUnits::IntegerUnits;
  constexpr int64_t milli() const { return count_; }
};

class Rate : public IntegerUnits<Rate> {
 public:
  using IntegerUnits::IntegerUnits;
  constexpr int64_t basis_points() const { return count_; }
};

// A running total in 128 bits: any number of 64-bit terms can be added and
// taken away without wrapping; only the total must fit 64 bits again, and
// `total` refuses it with `refusal` (a Validation error) when it does not.
template <class Unit>
class CheckedSum {
 public:
  CheckedSum& operator+=(Unit v) {
    sum_ += v.count_;
    return *this;
  }
  CheckedSum& operator-=(Unit v) {
    sum_ -= v.count_;
    return *this;
  }
  Result<Unit> total(std::string_view refusal) const;

 private:
  __int128 sum_ = 0;
};

using MoneySum = CheckedSum<Money>;
using QuantitySum = CheckedSum<Quantity>;

extern template class CheckedSum<Money>;
extern template class CheckedSum<Quantity>;

// a + b, a - b and -a, refused with `refusal` when outside the 64-bit range.
Result<Money> checked_add(Money a, Money b, std::string_view refusal);
Result<Money> checked_sub(Money a, Money b, std::string_view refusal);
Result<Money> checked_negate(Money a, std::string_view refusal);

// ---- named rounding points ----

// qty_milli × rate_paise / 1000 to the nearest paisa in 128 bits, half a paisa
// away from zero, so that a value and its negative differ only in sign
// (2.5 -> 3, -2.5 -> -3, -1.499 -> -1). Refused with `refusal` outside 64 bits.
Result<Money> line_value(Quantity qty, Money rate_per_unit, std::string_view refusal);

}  // namespace korva
