/*
 * Hashes a byte view with one OpenSSL call and spells the digest in hex; digest_hex itself takes
 * bytes of any length.
 */
#include "core/sha256.h"

#include <openssl/sha.h>

#include <array>

namespace korva {

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  ::SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  return digest_hex(digest);
}

std::string digest_hex(std::span<const unsigned char> digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (unsigned char b : digest) {
    // High nibble first, so 0x0a gives "0a".
    out += kHex[b >> 4];
    out += kHex[b & 0xf];
  }
  return out;
}

}  // namespace korva
