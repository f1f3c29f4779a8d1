#include "core/money.h"

#include <limits>
#include <string>

namespace korva {

namespace {

template <class Unit>
Result<Unit> fit_i64(__int128 value, std::string_view refusal) {
  if (value > std::numeric_limits<int64_t>::max() || value < std::numeric_limits<int64_t>::min())
    return validation_error(std::string(refusal));
  return Unit(static_cast<int64_t>(value));
}

}  // namespace

template <class Unit>
Result<Unit> CheckedSum<Unit>::total(std::string_view refusal) const {
  return fit_i64<Unit>(sum_, refusal);
}

template class CheckedSum<Money>;
template class CheckedSum<Quantity>;

Result<Money> checked_add(Money a, Money b, std::string_view refusal) {
  MoneySum sum;
  sum += a;
  sum += b;
  return sum.total(refusal);
}

Result<Money> checked_sub(Money a, Money b, std::string_view refusal) {
  MoneySum sum;
  sum += a;
  sum -= b;
  return sum.total(refusal);
}

Result<Money> checked_negate(Money a, std::string_view refusal) {
  MoneySum sum;
  sum -= a;
  return sum.total(refusal);
}

Result<Money> line_value(Quantity qty, Money rate_per_unit, std::string_view refusal) {
  // The product of two 64-bit values always fits in 128 bits, and so do its
  // magnitude and the +500; only the quotient can leave the 64-bit range.
  // Rounding the magnitude keeps a credit's value the negative of the debit's.
  const __int128 product = static_cast<__int128>(qty.milli()) * rate_per_unit.paise();
  const __int128 magnitude = (product < 0 ? -product : product);
  const __int128 rounded = (magnitude + 500) / 1000;
  return fit_i64<Money>(product < 0 ? -rounded : rounded, refusal);
}

}  // namespace korva
