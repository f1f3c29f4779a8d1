// The 64-bit FNV-1a hash: a quick, stable fingerprint of bytes (not a
// security hash). Test numbers of the mock providers, request fingerprints
// and the content test that refuses a marketplace file imported before all
// use it, so a given text always gives the same digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korva {

inline constexpr uint64_t kFnv1a64OffsetBasis = 0xcbf29ce484222325ULL;

// The hash of exactly these bytes (a byte-order mark or CR included) as 16
// lower-case hex digits, zero padded: "" -> cbf29ce484222325. A feature whose
// digits must not coincide with another's folds from its own `start`.
std::string fnv1a64_hex(std::string_view bytes, uint64_t start = kFnv1a64OffsetBasis);

}  // namespace korva
