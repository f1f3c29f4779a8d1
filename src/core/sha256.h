// SHA-256 of bytes in memory, as 64 lower-case hexadecimal characters.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace korva {

// "" -> e3b0c442...b855. Never fails: OpenSSL's digest of memory cannot,
// short of running out of it (then std::bad_alloc).
std::string sha256_hex(std::string_view bytes);

// A digest's bytes as lower-case hexadecimal, two characters a byte.
std::string digest_hex(std::span<const unsigned char> digest);

}  // namespace korva
