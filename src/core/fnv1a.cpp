/*
 * Folds each byte into a 64-bit value, XOR before multiplication, and returns it as sixteen
 * zero-padded hex digits.
 */
#include "core/fnv1a.h"

#include <cstdint>
#include <cstdio>

namespace korva {

std::string fnv1a64_hex(std::string_view bytes, uint64_t start) {
  uint64_t hash = start;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(out, 16);
}

}  // namespace korva
