/*
 * Hashes new passwords with Argon2id and checks typed ones against stored hashes. parse_phc turns
 * the stored text into a PhcHash only when every part is well formed and within bounds, and
 * verify_parsed recomputes the tag with the parameters found there. When there is no usable hash,
 * verify_against_dummy_hash runs the same computation on a fixed one, so the refusal still takes
 * its time.
 */
#include "auth/password.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/text.h"

namespace korva {

namespace {

// The cost of each new hash: 19456 KiB is 19 MiB of memory, passed over twice in one lane. Stored
// hashes carry their own parameters, so changing these does not invalidate them, but kDummyHash
// must change along with them or its running time drifts away from that of new hashes.
constexpr uint32_t kMemoryKib = 19456;
constexpr uint32_t kPasses = 2;
constexpr uint32_t kLanes = 1;
constexpr size_t kSaltBytes = 16;
constexpr size_t kTagBytes = 32;

// Limits for stored hashes, wider than the 16 and 32 bytes hash_password writes, so hashes made
// with other sizes still verify.
constexpr size_t kMinSaltBytes = 8, kMaxSaltBytes = 64;
constexpr size_t kMinTagBytes = 4, kMaxTagBytes = 64;
constexpr size_t kMaxStoredLength = 256;

// A hash of a password nobody has, with the parameters of every new hash.
constexpr std::string_view kDummyHash =
    "$argon2id$v=19$m=19456,t=2,p=1$a29ydmEtZHVtbXktc2FsdA$P7fcUz1bfNT/7koBwTwqQPqeVR4Hz1SYg0CMATx2NBo";

struct PhcHash {
  argon2_type type = Argon2_id;
  uint32_t version = ARGON2_VERSION_10;
  uint32_t memory_kib = 0, passes = 0, lanes = 0;
  std::vector<uint8_t> salt, tag;
};

int b64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Unpadded standard Base64, canonical only (unused low bits zero).
std::optional<std::vector<uint8_t>> decode_b64(std::string_view text) {
  // Each character carries 6 bits, so one character beyond a multiple of four cannot complete a
  // byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const int v = b64_value(c);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    // Two characters give 12 bits: the top 8 go out as a byte and 4 wait for the next character.
    // The mask drops the bits already written, so the accumulator stays small however long the
    // text is.
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
      bits &= (1u << count) - 1;
    }
  }
  // "QQ" yields 0x41 with four zero bits left over and passes; "QR" yields the same byte but
  // leaves a 1 and is refused. Each byte string therefore has a single accepted spelling.
  if (bits != 0) return std::nullopt;
  return out;
}

// Decimal digits without sign or leading zero, within uint32.
std::optional<uint32_t> parse_u32(std::string_view text) {
  // UINT32_MAX has ten digits, so longer text cannot fit. Ten digits reach at most 9999999999,
  // which the 64-bit sum holds without overflow until the range test below.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(v);
}

// Empty pieces are kept, so n separators always give n + 1 parts and a doubled separator upsets
// the part count or fails as an empty field. The views point into the text, which must outlive
// them.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// "m=..,t=..,p=.." with each of the three exactly once, in any order.
bool parse_params(std::string_view text, PhcHash& out) {
  bool seen_m = false, seen_t = false, seen_p = false;
  for (std::string_view pair : split(text, ',')) {
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view name = pair.substr(0, eq);
    const auto value = parse_u32(pair.substr(eq + 1));
    if (!value) return false;
    auto take = [&](bool& seen, uint32_t& field) {
      if (seen) return false;
      seen = true;
      field = *value;
      return true;
    };
    // Stays false for an unknown name, so an extra parameter refuses the whole hash instead of
    // being skipped.
    bool ok = false;
    if (name == "m") ok = take(seen_m, out.memory_kib);
    else if (name == "t") ok = take(seen_t, out.passes);
    else if (name == "p") ok = take(seen_p, out.lanes);
    if (!ok) return false;
  }
  return seen_m && seen_t && seen_p;
}

// Parses and bounds-checks a stored hash. None for anything this system will
// not compute.
std::optional<PhcHash> parse_phc(std::string_view stored) {
  if (stored.size() > kMaxStoredLength || stored.empty() || stored[0] != '$') return std::nullopt;
  // Without the leading "$" the parts are type, version, parameters, salt and tag: five with a
  // version, four without.
  std::vector<std::string_view> parts = split(stored.substr(1), '$');
  PhcHash h;
  if (parts.size() == 5) {
    // The version part is optional; without it the hash is Argon2 1.0.
    if (!parts[1].starts_with("v=")) return std::nullopt;
    const auto version = parse_u32(parts[1].substr(2));
    if (!version || (*version != ARGON2_VERSION_10 && *version != ARGON2_VERSION_13)) return std::nullopt;
    h.version = *version;
    // Dropping the version puts the parameters, salt and tag at indexes 1 to 3 in both forms.
    parts.erase(parts.begin() + 1);
  }
  if (parts.size() != 4) return std::nullopt;
  if (parts[0] == "argon2id") h.type = Argon2_id;
  else if (parts[0] == "argon2i") h.type = Argon2_i;
  else if (parts[0] == "argon2d") h.type = Argon2_d;
  else return std::nullopt;
  if (!parse_params(parts[1], h)) return std::nullopt;
  auto salt = decode_b64(parts[2]);
  auto tag = decode_b64(parts[3]);
  if (!salt || !tag) return std::nullopt;
  h.salt = std::move(*salt);
  h.tag = std::move(*tag);

  // The stored text sets the cost of the computation, so these caps bound the time and memory one
  // hash can demand before any is spent.
  if (h.lanes < 1 || h.lanes > kMaxHashLanes) return std::nullopt;
  if (h.passes < 1 || h.passes > kMaxHashPasses) return std::nullopt;
  // Argon2 needs at least 8 KiB per lane: with p=4, m must be 32 or more. The lanes are bounded
  // first, since they are multiplied here.
  if (h.memory_kib < 8 * h.lanes || h.memory_kib > kMaxHashMemoryKib) return std::nullopt;
  if (h.salt.size() < kMinSaltBytes || h.salt.size() > kMaxSaltBytes) return std::nullopt;
  if (h.tag.size() < kMinTagBytes || h.tag.size() > kMaxTagBytes) return std::nullopt;
  return h;
}

bool verify_parsed(std::string_view password, const PhcHash& h) {
  // Keeps the cast of the length to 32 bits below from cutting it short.
  if (password.size() > ARGON2_MAX_PWD_LENGTH) return false;
  std::vector<uint8_t> computed(h.tag.size());
  std::vector<uint8_t> salt = h.salt;
  argon2_context ctx{};
  ctx.out = computed.data();
  ctx.outlen = static_cast<uint32_t>(computed.size());
  // The context takes non-const pointers. The cast is sound because the default flags do not ask
  // Argon2 to wipe the password, so the caller's text is only read.
  ctx.pwd = reinterpret_cast<uint8_t*>(const_cast<char*>(password.data()));
  ctx.pwdlen = static_cast<uint32_t>(password.size());
  ctx.salt = salt.data();
  ctx.saltlen = static_cast<uint32_t>(salt.size());
  ctx.t_cost = h.passes;
  ctx.m_cost = h.memory_kib;
  ctx.lanes = h.lanes;
  ctx.threads = 1;  // the result depends on the lanes only; no threads of our own on the command thread
  ctx.version = h.version;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  if (argon2_ctx(&ctx, h.type) != ARGON2_OK) return false;
  // Compares every byte whatever the outcome, so the time does not tell how much of the tag
  // matched.
  return CRYPTO_memcmp(computed.data(), h.tag.data(), computed.size()) == 0;
}

}  // namespace

Status validate_password_policy(std::string_view password) {
  if (password.size() < 8) return validation_error("Password must be at least 8 characters");
  bool letter = false, digit = false;
  // Walks whole code points, so a letter of any script counts as a letter, while only 0 to 9 count
  // as a number.
  for (size_t pos = 0; pos < password.size();) {
    size_t length = 0;
    const char32_t c = decode_utf8_at(password, pos, length);
    if (c >= '0' && c <= '9') digit = true;
    else if (is_unicode_alphabetic(c)) letter = true;
    pos += length;
  }
  if (!letter || !digit) return validation_error("Password must include at least one letter and one number");
  return {};
}

Result<std::string> hash_password(std::string_view password) {
  std::array<unsigned char, kSaltBytes> salt{};
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
    return std::unexpected(AppError::db("the system random source failed"));
  std::string encoded(argon2_encodedlen(kPasses, kMemoryKib, kLanes, kSaltBytes, kTagBytes, Argon2_id), '\0');
  const int rc = argon2id_hash_encoded(kPasses, kMemoryKib, kLanes, password.data(), password.size(), salt.data(),
                                       salt.size(), kTagBytes, encoded.data(), encoded.size());
  if (rc != ARGON2_OK) return validation_error(std::string("Could not hash password: ") + argon2_error_message(rc));
  // The buffer length includes room for the terminator, so the text is cut at the first NUL;
  // otherwise NUL bytes would be stored with the hash.
  encoded.resize(encoded.find('\0'));
  return encoded;
}

void verify_against_dummy_hash(std::string_view password) {
  // Parsed once, at the first call. The dereference relies on kDummyHash passing parse_phc, so a
  // replacement must stay within the limits checked there.
  static const PhcHash dummy = *parse_phc(kDummyHash);
  (void)verify_parsed(password, dummy);
}

bool verify_password_hash(std::string_view password, std::string_view stored) {
  const auto parsed = parse_phc(stored);
  if (!parsed) {
    verify_against_dummy_hash(password);  // a refused hash costs what any other does
    return false;
  }
  return verify_parsed(password, *parsed);
}

}  // namespace korva
