#include "core/money_text.h"

#include <array>
#include <cstdint>

namespace korva {

namespace {

uint64_t magnitude(int64_t v) { return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// "-" when the value is negative, the magnitude's whole part, a point and
// `digits` fraction digits.
std::string fixed_point_text(int64_t value, uint64_t scale, size_t digits) {
  const uint64_t mag = magnitude(value);
  std::string fraction = std::to_string(mag % scale);
  fraction.insert(0, digits - fraction.size(), '0');
  return (value < 0 ? "-" : "") + std::to_string(mag / scale) + "." + fraction;
}

std::string group_indian(const std::string& digits) {
  if (digits.size() <= 3) return digits;
  const std::string head = digits.substr(0, digits.size() - 3);
  const size_t first = head.size() % 2 == 0 ? 2 : 1;
  std::string out = head.substr(0, first);
  for (size_t i = first; i < head.size(); i += 2) out += "," + head.substr(i, 2);
  return out + "," + digits.substr(digits.size() - 3);
}

// ---- words ----

constexpr std::array<const char*, 20> kOnes = {"",        "One",     "Two",       "Three",    "Four",
                                               "Five",    "Six",     "Seven",     "Eight",    "Nine",
                                               "Ten",     "Eleven",  "Twelve",    "Thirteen", "Fourteen",
                                               "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"};
constexpr std::array<const char*, 10> kTens = {"",      "",      "Twenty",  "Thirty", "Forty",
                                               "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};

std::string tens_words(int v) {
  if (v < 20) return kOnes[static_cast<size_t>(v)];
  std::string out = kTens[static_cast<size_t>(v / 10)];
  if (v % 10) out += std::string(" ") + kOnes[static_cast<size_t>(v % 10)];
  return out;
}

// Any count of hundreds below 2,000, so 1,234 is "Twelve Hundred Thirty
// Four": that is how crore counts up to 1,999 read. Larger counts never come
// here (the hundreds' word would lie past the table).
std::string hundreds_words(uint64_t v) {
  std::string out;
  if (v / 100) out = tens_words(static_cast<int>(v / 100)) + " Hundred";
  if (v % 100) out += (out.empty() ? "" : " ") + tens_words(static_cast<int>(v % 100));
  return out;
}

std::string number_words(uint64_t v);

// From 2,000 crore on the hundreds rule has no words ("Twenty Hundred" is not
// a number anyone writes), so the crore count reads as a number of its own:
// "Two Thousand Crore", "One Lakh Crore".
std::string crore_count_words(uint64_t v) { return v < 2000 ? hundreds_words(v) : number_words(v); }

std::string number_words(uint64_t v) {
  if (v == 0) return "Zero";
  std::string out;
  auto add = [&](const std::string& phrase) { out += (out.empty() ? "" : " ") + phrase; };
  if (v / 10'000'000) add(crore_count_words(v / 10'000'000) + " Crore");
  if ((v % 10'000'000) / 100'000) add(tens_words(static_cast<int>((v % 10'000'000) / 100'000)) + " Lakh");
  if ((v % 100'000) / 1000) add(tens_words(static_cast<int>((v % 100'000) / 1000)) + " Thousand");
  if (v % 1000) add(hundreds_words(v % 1000));
  return out;
}

}  // namespace

std::string format_paise_plain(Money amount) { return fixed_point_text(amount.paise(), 100, 2); }

std::string format_paise_shortest(Money amount) {
  const uint64_t paise = magnitude(amount.paise()) % 100;
  if (paise == 0) return (amount.paise() < 0 ? "-" : "") + std::to_string(magnitude(amount.paise()) / 100);
  std::string out = format_paise_plain(amount);
  if (out.back() == '0') out.pop_back();
  return out;
}

std::string format_rupees(Money amount) {
  const uint64_t mag = magnitude(amount.paise());
  const std::string cents = std::to_string(mag % 100);
  return (amount.paise() < 0 ? "-₹" : "₹") + group_indian(std::to_string(mag / 100)) + "." +
         (cents.size() < 2 ? "0" : "") + cents;
}

std::string amount_in_words(Money amount) {
  const uint64_t mag = magnitude(amount.paise());
  const uint64_t rupees = mag / 100;
  const uint64_t paise = mag % 100;
  std::string out = amount.paise() < 0 ? "Minus " : "";
  out += number_words(rupees) + (rupees == 1 ? " Rupee" : " Rupees");
  if (paise > 0) out += " and " + number_words(paise) + " Paise";
  return out + " Only";
}

std::string format_milli_plain(Quantity quantity) { return fixed_point_text(quantity.milli(), 1000, 3); }

}  // namespace korva
