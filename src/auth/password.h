// Passwords: the policy for new ones, Argon2id hashing into PHC strings, and
// verification.
//
// A stored hash is a PHC string, "$argon2id$v=19$m=19456,t=2,p=1$<salt>$<tag>"
// for every hash made here (97 characters: 16 random salt bytes, 32 tag
// bytes, unpadded standard Base64). Verification takes the algorithm,
// version, parameters and salt from the stored string, so hashes made with
// other parameters keep working, within bounds: master.db can come from a
// restored backup, and a planted hash asking for gigabytes of memory or
// thousands of passes must not stall the login. Anything out of bounds or
// unreadable simply does not match.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/app_error.h"

namespace korva {

// The policy for a password being set (never for one being checked): at
// least 8 bytes of UTF-8, at least one letter (any Unicode Alphabetic
// character) and one ASCII digit. Nothing is trimmed.
Status validate_password_policy(std::string_view password);

// A new PHC string with a fresh salt from the system's CSPRNG.
Result<std::string> hash_password(std::string_view password);

// True when `password` matches `stored`. Never fails: an unreadable or
// out-of-bounds hash, or any library error, is no match (and still costs one
// computation of our own parameters). The tag comparison takes constant time.
bool verify_password_hash(std::string_view password, std::string_view stored);

// Spends what one verification of a hash of ours costs, and matches nothing:
// a login for an unknown or inactive account calls it so that its reply
// time does not tell which accounts exist.
void verify_against_dummy_hash(std::string_view password);

// Limits on what a stored hash may ask for.
inline constexpr uint32_t kMaxHashMemoryKib = 256 * 1024;
inline constexpr uint32_t kMaxHashPasses = 10;
inline constexpr uint32_t kMaxHashLanes = 8;

}  // namespace korva
