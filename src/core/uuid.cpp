#include "core/uuid.h"

#include <openssl/rand.h>
#include <pthread.h>

#include <array>
#include <cstring>
#include <stdexcept>

namespace korva {

namespace {

// A posting takes a couple of dozen ids, and asking the generator for each
// one's 16 bytes cost more than all the rest of making it: the bytes are drawn
// for 256 ids at a time, per thread, and each byte is used once.
struct RandomBytes {
  std::array<unsigned char, 4096> bytes{};
  size_t used = bytes.size();

  void take(unsigned char* out, size_t n) {
    if (used + n > bytes.size()) {
      if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("the random number generator failed");
      used = 0;
    }
    std::memcpy(out, bytes.data() + used, n);
    // Given out once only: nothing is left to be read again.
    std::memset(bytes.data() + used, 0, n);
    used += n;
  }
};

thread_local RandomBytes random_bytes;

// A child process starts with a copy of its parent's unused bytes, which the
// parent goes on using: the child draws its own.
void draw_afresh_in_child() { random_bytes.used = random_bytes.bytes.size(); }
[[maybe_unused]] const int fork_guard = pthread_atfork(nullptr, nullptr, draw_afresh_in_child);

}  // namespace

std::string new_uuid_v4() {
  std::array<unsigned char, 16> b{};
  random_bytes.take(b.data(), b.size());
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 0x0F];
  }
  return out;
}

}  // namespace korva
