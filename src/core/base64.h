// Base64 for file contents that cross the command bridge (company images now,
// uploads and downloads later): the standard alphabet of RFC 4648 with "="
// padding, and nothing else.
//
// Decoding is strict and canonical: the length must be a multiple of four,
// padding must be present and only at the end, the bits that padding leaves
// over must be zero, and white space, line breaks, a "data:" prefix or the
// URL-safe alphabet make the text undecodable. So each byte string has
// exactly one accepted text, the one encode() writes.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korva {

std::string base64_encode(std::span<const unsigned char> bytes);

// None when the text is not canonical standard Base64.
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text);

// The same decoding by the same rules, handed on piece by piece (each at most
// 48 KiB) as it goes, so a large file never needs a second whole copy in
// memory. The whole text is checked first: a text that is not canonical
// reaches `sink` not at all. False for such a text, or as soon as `sink`
// returns false.
bool base64_decode_pieces(std::string_view text, const std::function<bool(std::span<const unsigned char>)>& sink);

}  // namespace korva
