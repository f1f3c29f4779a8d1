// Money as text: the named formats every message, file and page uses.
//
// Values carry no display style (they travel as paise); where the core itself
// writes an amount as text (a PDF, a CSV, a Tally XML file, a message), it
// uses one of these, and nothing else divides paise by a hundred. The
// interface formats the same way (ui/src/shell/format/numbers.ts,
// ui/src/print/amountInWords.ts); both run the cases of
// ui/src/shared/money_text_cases.json and amount_in_words_cases.json.
//
// Every format takes any amount, the 64-bit ends included: the magnitude is
// taken unsigned, so the smallest value is written without overflow, and the
// sign is written apart from it.
#pragma once

#include <string>

#include "core/money.h"

namespace korva {

// "-1234.56": a minus sign for a negative amount, whole rupees, a point and
// always two digits of paise. Tally XML amounts, CSV cells and messages.
std::string format_paise_plain(Money amount);

// "-1234.5", "1180", "0.05": the plain form without the point when the paise
// are zero and without a trailing zero of the paise. Figures in exported CSV.
std::string format_paise_shortest(Money amount);

// "-₹1,23,456.78": the sign first, then the rupee sign, the whole rupees in
// Indian grouping (the last three digits, then pairs) and two digits of paise.
std::string format_rupees(Money amount);

// "Minus Twelve Lakh Thirty Four Thousand Five Hundred Sixty Seven Rupees and
// Eighty Nine Paise Only": crore, lakh, thousand; no "and" inside a number,
// no hyphens; "Rupee" for exactly one rupee; the paise part only when not
// zero. Printed under a document's total.
std::string amount_in_words(Money amount);

// "-1.250": thousandths with always three decimals. Tally XML quantities.
std::string format_milli_plain(Quantity quantity);

}  // namespace korva
