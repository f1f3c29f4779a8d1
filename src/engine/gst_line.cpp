/*
 * Works out one document line in whole paise: gross less discount, then the taxable value, its GST
 * and the split of that GST. compute_gst_line chains the steps, each using the rounded result of
 * the one before.
 */
#include "engine/gst_line.h"

#include <cstdint>

#include "core/ascii.h"
#include "core/text.h"

namespace korva {

Result<Money> line_gross(Quantity quantity, Money rate, std::string_view refusal) {
  return line_value(quantity, rate, refusal);
}

Money inclusive_taxable(Money amount, Rate rate) {
  const __int128 a = amount.paise();
  const __int128 r = rate.basis_points();
  if (a <= 0 || r <= 0) return amount;
  // Adding half the divisor rounds to the nearest paisa: 11800 at 1800 basis points gives
  // 118005900 / 11800, so 10000.
  return Money(static_cast<int64_t>((a * 10000 + (10000 + r) / 2) / (10000 + r)));
}

Result<Money> line_gst(Money taxable, Rate rate, std::string_view refusal) {
  const __int128 t = taxable.paise();
  const __int128 r = rate.basis_points();
  if (t <= 0 || r <= 0) return Money(0);
  const __int128 tax = (t * r + 5000) / 10000;
  // Reached only at rates above 100%, since otherwise the tax cannot exceed the taxable value.
  if (tax > INT64_MAX) return validation_error(std::string(refusal));
  return Money(static_cast<int64_t>(tax));
}

GstSplit split_gst(Money gst, bool inter_state) {
  if (inter_state) return {Money(0), Money(0), gst};
  // Halving drops an odd paisa and SGST takes the remainder, so the parts still add up to the tax:
  // 185 gives 92 and 93.
  const Money cgst(gst.paise() / 2);
  return {cgst, Money(gst.paise() - cgst.paise()), Money(0)};
}

bool is_inter_state(std::string_view company_state, std::string_view place_of_supply) {
  const std::string_view a = trim_unicode_space(company_state);
  const std::string_view b = trim_unicode_space(place_of_supply);
  // A state blank on one side only therefore counts as inter-state.
  if (a.size() != b.size()) return true;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return true;
  return false;
}

Money round_to_rupee(Money unrounded) {
  // Truncating division: for the non-negative totals of a document this is
  // the nearest rupee with 50 paise up. In 128 bits for the +50; the result
  // always fits, since the largest 64-bit value ends in 07 and rounds down.
  const __int128 rounded = (static_cast<__int128>(unrounded.paise()) + 50) / 100 * 100;
  return Money(static_cast<int64_t>(rounded));
}

Result<GstLineAmounts> compute_gst_line(Quantity quantity, Money rate, Money discount, bool rate_is_inclusive,
                                        Rate gst_rate, bool inter_state) {
  GstLineAmounts line;
  line.gross = TRY(line_gross(quantity, rate));
  // The discount comes off before tax is extracted, so with an inclusive rate it is tax-inclusive
  // too.
  line.amount = TRY(checked_sub(line.gross, discount, kLineAmountTooLarge));
  line.taxable = rate_is_inclusive ? inclusive_taxable(line.amount, gst_rate) : line.amount;
  line.gst = TRY(line_gst(line.taxable, gst_rate));
  line.split = split_gst(line.gst, inter_state);
  return line;
}

}  // namespace korva
