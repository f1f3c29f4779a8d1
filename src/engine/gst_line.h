// The GST arithmetic of one document line, and the invoice round-off: the
// only place where an invoice, a note, a quotation or an order rounds.
//
// Every step is integer and rounds a half up; products are formed in 128
// bits, and divisions truncate:
//   gross     (quantity × rate + 500) / 1000                     line_gross
//   inclusive (a × 10000 + (10000 + r) / 2) / (10000 + r),       inclusive_taxable
//             only when the amount and the rate are both above 0
//   tax       (taxable × r + 5000) / 10000, 0 unless both above 0 line_gst
//   split     CGST = tax / 2 rounded down, the odd paisa to SGST;  split_gst
//             all IGST between states
//   rupee     ((unrounded + 50) / 100) × 100                      round_to_rupee
// GST is computed per line and the rounded amounts are summed; there is no
// invoice-level tax. The engine stores a line's amount through the same
// functions (voucher_checks.h), so the stored amount is the taxable value a
// builder computed. The worked cases live in ui/src/shared/gst_line_cases.json,
// which the screens' line preview runs as well.
#pragma once

#include <string_view>

#include "core/app_error.h"
#include "core/money.h"

namespace korva {

inline constexpr std::string_view kLineAmountTooLarge = "Line amount is too large";

// The line value to the nearest paisa: core's line_value, named here so that
// a line's gross has one definition.
Result<Money> line_gross(Quantity quantity, Money rate, std::string_view refusal = kLineAmountTooLarge);

// The taxable value inside a GST-inclusive amount; the amount unchanged when
// it or the rate is 0 or less. Never larger than the amount.
Money inclusive_taxable(Money amount, Rate rate);

// The tax on a taxable value; refused with `refusal` outside 64 bits (only a
// rate far above 100% can get there).
Result<Money> line_gst(Money taxable, Rate rate, std::string_view refusal = kLineAmountTooLarge);

struct GstSplit {
  Money cgst, sgst, igst;
};
GstSplit split_gst(Money gst, bool inter_state);

// Whether a supply crosses states: the two texts, trimmed of Unicode white
// space, differ when ASCII letters are compared without case (any other
// character exactly). Two empty texts are one state; an empty company state
// with a place of supply is another.
bool is_inter_state(std::string_view company_state, std::string_view place_of_supply);

// The nearest rupee, exactly 50 paise up.
Money round_to_rupee(Money unrounded);

// One line through every step. The caller has checked the quantity, rate and
// discount signs and that the discount does not exceed the gross.
struct GstLineAmounts {
  Money gross;
  Money amount;  // gross less the discount
  Money taxable;
  Money gst;
  GstSplit split;
};
Result<GstLineAmounts> compute_gst_line(Quantity quantity, Money rate, Money discount, bool rate_is_inclusive,
                                        Rate gst_rate, bool inter_state);

}  // namespace korva
