#include "exchange/text_decoder.h"

#include <algorithm>
#include <utility>

#include "core/text.h"

namespace korva {

namespace {

// Appends code point `c` (at most U+10FFFF, not a surrogate) as UTF-8 at `out`.
char* put_utf8(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

void TextBytesDecoder::expect_bytes(uint64_t total) { expected_ = total; }

Status TextBytesDecoder::refuse() {
  failed_ = true;
  text_ = {};
  return std::unexpected(AppError::validation(std::string(kUnsupportedEncodingText)));
}

Status TextBytesDecoder::feed(std::string_view block) {
  if (failed_) return refuse();
  if (form_ == Form::Undecided) {
    // Three bytes tell every mark apart.
    const size_t take = std::min(block.size(), 3 - head_.size());
    head_.append(block.substr(0, take));
    block.remove_prefix(take);
    if (head_.size() < 3) return {};
    TRY_OK(decide_form());
  }
  return feed_body(block);
}

Status TextBytesDecoder::decide_form() {
  const auto starts = [&](std::string_view mark) { return std::string_view(head_).starts_with(mark); };
  std::string_view rest = head_;
  if (starts("\xFF\xFE")) {
    form_ = Form::Utf16Le, encoding_ = "UTF-16 LE", rest.remove_prefix(2);
  } else if (starts("\xFE\xFF")) {
    form_ = Form::Utf16Be, encoding_ = "UTF-16 BE", rest.remove_prefix(2);
  } else if (starts("\xEF\xBB\xBF")) {
    form_ = Form::Utf8, encoding_ = "UTF-8 BOM", rest.remove_prefix(3);
  } else {
    form_ = Form::Utf8, encoding_ = "UTF-8";
  }
  const std::string rest_bytes(rest);
  head_.clear();
  return feed_body(rest_bytes);
}

Status TextBytesDecoder::feed_body(std::string_view bytes) {
  if (bytes.empty()) return {};
  TRY_OK(form_ == Form::Utf8 ? feed_utf8(bytes) : feed_utf16(bytes));
  fed_ += bytes.size();
  // The text's room is sized once, from what the first block decoded to
  // (UTF-16 shrinks to about half for ASCII, grows for other scripts): a
  // string doubling its way up would hold its old and new copy at once.
  if (!sized_ && fed_ >= std::min<uint64_t>(expected_, kTextBlockBytes)) {
    sized_ = true;
    const double ratio = static_cast<double>(text_.size()) / static_cast<double>(fed_);
    const auto estimate = static_cast<uint64_t>(ratio * static_cast<double>(expected_) * 1.02) + 64;
    text_.reserve(static_cast<size_t>(std::min<uint64_t>(estimate, 3 * kOpenFileLimit)));
  }
  return {};
}

Status TextBytesDecoder::feed_utf8(std::string_view bytes) {
  // The rest of a sequence that the last block cut, a byte at a time until
  // it is whole (four bytes at most) or cannot be.
  while (!carry_.empty() && !bytes.empty()) {
    carry_.push_back(bytes.front());
    bytes.remove_prefix(1);
    const auto good = valid_utf8_prefix(carry_);
    if (!good) return refuse();
    if (*good == carry_.size()) {
      text_ += carry_;
      carry_.clear();
    }
  }
  const auto good = valid_utf8_prefix(bytes);
  if (!good) return refuse();
  text_.append(bytes.substr(0, *good));
  carry_.append(bytes.substr(*good));
  return {};
}

Status TextBytesDecoder::feed_utf16(std::string_view bytes) {
  const bool little = form_ == Form::Utf16Le;
  size_t at = 0;
  scratch_.resize((bytes.size() / 2 + 1) * 3);
  char* out = scratch_.data();
  auto unit_of = [little](unsigned char a, unsigned char b) -> char32_t { return little ? (b << 8 | a) : (a << 8 | b); };
  auto put = [&](char32_t u) -> bool {
    if (high_) {
      if (u < 0xDC00 || u > 0xDFFF) return false;
      out = put_utf8(out, 0x10000 + ((high_ - 0xD800) << 10) + (u - 0xDC00));
      high_ = 0;
    } else if (u >= 0xD800 && u <= 0xDBFF) {
      high_ = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    } else {
      out = put_utf8(out, u);
    }
    return true;
  };
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  if (!carry_.empty()) {
    // A code unit that the last block cut in half.
    const auto first = static_cast<unsigned char>(carry_[0]);
    carry_.clear();
    at = 1;
    if (!put(unit_of(first, s[0]))) return refuse();
  }
  const size_t n = bytes.size();
  for (; at + 2 <= n; at += 2) {
    const char32_t u = unit_of(s[at], s[at + 1]);
    if (u < 0x80 && !high_) {
      *out++ = static_cast<char>(u);
      continue;
    }
    if (!put(u)) return refuse();
  }
  if (at < n) carry_.assign(1, static_cast<char>(s[at]));
  text_.append(scratch_.data(), static_cast<size_t>(out - scratch_.data()));
  return {};
}

Result<DecodedText> TextBytesDecoder::finish() {
  if (failed_) return std::unexpected(refuse().error());
  if (form_ == Form::Undecided) TRY_OK(decide_form());
  // An odd UTF-16 length, a high surrogate at the end, a cut UTF-8 sequence.
  if (!carry_.empty() || high_) return std::unexpected(refuse().error());
  return DecodedText{std::move(text_), encoding_};
}

Result<DecodedText> decode_text_bytes(std::string_view bytes) {
  TextBytesDecoder decoder;
  decoder.expect_bytes(bytes.size());
  TRY_OK(decoder.feed(bytes));
  return decoder.finish();
}

}  // namespace korva
