/*
 * Encodes bytes as padded Base64 and decodes the canonical form only. Decoding makes two passes:
 * is_canonical checks the whole text, then decode_quantum converts four characters at a time and
 * relies on that check. base64_decode runs base64_decode_pieces with a sink that appends, so both
 * accept exactly the same texts.
 */
#include "core/base64.h"

#include <array>
#include <cstdint>

namespace korva {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int kInvalid = -1;

// Maps each byte value to its place in the alphabet, or to kInvalid. "=" is not in the alphabet,
// so padding has to be recognised before a lookup. The index goes through unsigned char because a
// plain char may be negative.
constexpr std::array<int, 256> make_reverse() {
  std::array<int, 256> table{};
  for (auto& v : table) v = kInvalid;
  for (size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return table;
}

constexpr std::array<int, 256> kReverse = make_reverse();

}  // namespace

std::string base64_encode(std::span<const unsigned char> bytes) {
  std::string out;
  // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest == 1) {
    // The four bits below the byte stay zero, as is_canonical demands: "M" becomes "TQ==".
    const uint32_t v = uint32_t{bytes[i]} << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

namespace {

// Whether the text is the one canonical form of some bytes: a length that is
// a multiple of four, padding only closing the last quantum, and the bits the
// padding leaves over all zero.
bool is_canonical(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    size_t pad = 0;
    // Padding is looked for in the last quantum alone; elsewhere pad stays 0 and a "=" fails the
    // table lookup below.
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    for (size_t k = 0; k < 4 - pad; ++k)
      if (kReverse[static_cast<unsigned char>(text[i + k])] == kInvalid) return false;
    // With two pads the second character carries two data bits and four spare ones. "TQ==" passes
    // (Q is 16), while "TR==" is refused (R is 17).
    if (pad == 2 && (kReverse[static_cast<unsigned char>(text[i + 1])] & 0x0F) != 0) return false;
    if (pad == 1 && (kReverse[static_cast<unsigned char>(text[i + 2])] & 0x03) != 0) return false;
  }
  return true;
}

// Appends the bytes of one quantum of a text known to be canonical.
void decode_quantum(std::string_view q, std::vector<unsigned char>& out) {
  const size_t pad = q[3] != '=' ? 0 : q[2] == '=' ? 2 : 1;
  uint32_t v = 0;
  // Padding is shifted in as zero bits, so v holds 24 bits whatever the padding and the byte
  // positions below stay fixed.
  for (size_t k = 0; k < 4; ++k) v = (v << 6) | uint32_t(k < 4 - pad ? kReverse[static_cast<unsigned char>(q[k])] : 0);
  out.push_back(static_cast<unsigned char>(v >> 16));
  if (pad < 2) out.push_back(static_cast<unsigned char>(v >> 8));
  if (pad < 1) out.push_back(static_cast<unsigned char>(v));
}

constexpr size_t kPieceQuanta = 16384;  // 48 KiB of bytes a piece

}  // namespace

bool base64_decode_pieces(std::string_view text, const std::function<bool(std::span<const unsigned char>)>& sink) {
  if (!is_canonical(text)) return false;
  std::vector<unsigned char> piece;
  piece.reserve(kPieceQuanta * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    decode_quantum(text.substr(i, 4), piece);
    // Full quanta add three bytes each, so a piece reaches 49152 bytes exactly and the reserved
    // buffer does not grow.
    if (piece.size() >= kPieceQuanta * 3) {
      if (!sink(piece)) return false;
      piece.clear();
    }
  }
  // Empty text is valid: the sink is not called and the result is true, so base64_decode returns
  // an empty vector and not none.
  return piece.empty() || sink(piece);
}

std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
  std::vector<unsigned char> out;
  out.reserve(text.size() / 4 * 3);
  const bool ok = base64_decode_pieces(text, [&](std::span<const unsigned char> piece) {
    out.insert(out.end(), piece.begin(), piece.end());
    return true;
  });
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace korva
