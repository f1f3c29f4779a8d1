// Text files as they arrive in blocks, decoded strictly into UTF-8: the
// encoding is told by a leading byte-order mark alone (UTF-8 with or without
// one, UTF-16 of either byte order with one), never guessed, and nothing is
// replaced. The file dialogs' open command and the browser mode's hand-over
// feed it; the Tally import reads the text it gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/app_error.h"

namespace korva {

inline constexpr std::string_view kUnsupportedEncodingText = "Unsupported Tally XML encoding.";
// The largest file the open dialog reads: 150 MiB.
inline constexpr uint64_t kOpenFileLimit = 150ull * 1024 * 1024;
// The block a file is read and decoded in.
inline constexpr size_t kTextBlockBytes = 1 << 20;

struct DecodedText {
  std::string text;          // UTF-8, the byte-order mark removed
  std::string_view encoding;  // "UTF-8", "UTF-8 BOM", "UTF-16 LE" or "UTF-16 BE"
};

// Decodes text that arrives in blocks, as a file is read: only a leading
// byte-order mark decides the encoding (FF FE, FE FF, EF BB BF; without one
// the bytes must be UTF-8), and everything is decoded strictly: no overlong
// or surrogate UTF-8, no unpaired UTF-16 surrogate, no odd UTF-16 length,
// nothing replaced. A sequence split between two blocks is carried over.
// Any failure is the one Validation error kUnsupportedEncodingText.
class TextBytesDecoder {
 public:
  // A hint of the whole input's size, so the text grows once.
  void expect_bytes(uint64_t total);
  Status feed(std::string_view block);
  // The text once every block has been fed.
  Result<DecodedText> finish();

 private:
  enum class Form { Undecided, Utf8, Utf16Le, Utf16Be };
  Status decide_form();
  Status feed_body(std::string_view bytes);
  Status feed_utf8(std::string_view bytes);
  Status feed_utf16(std::string_view bytes);
  Status refuse();

  Form form_ = Form::Undecided;
  std::string_view encoding_;
  uint64_t fed_ = 0;
  bool sized_ = false;
  std::string head_;   // the first bytes, until the mark is known
  std::string carry_;  // an unfinished UTF-8 sequence, or the odd byte of a UTF-16 unit
  char32_t high_ = 0;  // a UTF-16 high surrogate waiting for its low half
  uint64_t expected_ = 0;
  bool failed_ = false;
  std::string text_;
  std::string scratch_;  // one block's UTF-16 text, appended whole
};

// The whole input at once: the text and the encoding's name, or the
// Validation error kUnsupportedEncodingText.
Result<DecodedText> decode_text_bytes(std::string_view bytes);

}  // namespace korva
